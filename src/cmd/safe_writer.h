// Puts archive members and copied files into the extraction folder: makes
// their folders (inside it only, never through a link), asks before an
// existing file is replaced, and hands out a pending file that becomes
// visible under its name only when the caller commits it after checking
// the data. A refused or failed member leaves nothing behind and the old
// file as it was.
#ifndef DISKMENU_CMD_SAFE_WRITER_H_
#define DISKMENU_CMD_SAFE_WRITER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "cmd/member_name.h"
#include "host/output_dir.h"

namespace cmd {

// Where the answers to "Overwrite (y/n/a)?" come from.
class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  // One typed line, or nullopt at the end of the input.
  virtual std::optional<std::string> ReadLine() = 0;
};

// Answers read from the user's terminal; none without a terminal.
class TerminalAnswers : public AnswerSource {
 public:
  std::optional<std::string> ReadLine() override;
};

// A DOS error number as a short message: "disk full", "access denied".
std::string DosErrorText(int error);

// Unix time of a DOS date and time (local time), or -1 when the fields make
// no date.
std::int64_t UnixTimeFromDos(std::uint16_t dos_date, std::uint16_t dos_time);

class SafeWriter {
 public:
  enum class Start { kWrite, kSkipped, kRefused };

  SafeWriter(const host::OutputDirectory& dir, std::ostream& out,
             AnswerSource& answers);

  // Prepares a file member. kWrite: *pending receives the file to write.
  // kSkipped: the user kept the existing file. kRefused: *reason says why
  // (a folder or link has the name, a folder could not be made).
  Start Begin(const MemberName& name, std::unique_ptr<host::PendingFile>* pending,
              std::string* reason);
  // Makes the folders of a folder entry (its dirs); "" or the reason.
  std::string MakeFolders(const MemberName& name);

 private:
  // Asks about replacing `shown`: true to replace.
  bool AskOverwrite(const std::string& shown);

  const host::OutputDirectory& dir_;
  std::ostream& out_;
  AnswerSource& answers_;
  bool overwrite_all_ = false;
};

}  // namespace cmd

#endif  // DISKMENU_CMD_SAFE_WRITER_H_
