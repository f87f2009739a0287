// Puts archive members and copied files into the extraction folder: makes
// their folders (inside it only, never through a link), asks before an
// existing file is replaced, and hands out a pending file that becomes
// visible under its name only when the caller commits it after checking
// the data. A refused or failed member leaves nothing behind and the old
// file as it was.
#ifndef DISKMENU_ARCHIVE_SAFE_WRITER_H_
#define DISKMENU_ARCHIVE_SAFE_WRITER_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/member_name.h"
#include "base/dos_time.h"
#include "dos/dos_name.h"
#include "host/output_dir.h"

namespace archives {

// Where the answers to "Overwrite (y/n/a)?" come from.
class AnswerSource {
 public:
  virtual ~AnswerSource() = default;
  // One answer, or nullopt at the end of the input: a typed line (without
  // its line end), or where answers are keys the bytes of one key.
  virtual std::optional<std::string> ReadLine() = 0;
  // Whether answers are single keys (on a terminal): the terminal shows
  // none of them, so the question shows the answer it takes, and a key that
  // answers nothing is passed over rather than asked about again.
  virtual bool OneKey() const { return false; }
};

// Answers from standard input: on a terminal one key each
// (host/answer_key.h), from a pipe or file a line each.
class TerminalAnswers : public AnswerSource {
 public:
  std::optional<std::string> ReadLine() override;
  bool OneKey() const override;
};

// The DOS date and time of members and copied files, read as local time.
using base::DosTimeFromUnix;
using base::UnixTimeFromDos;

// A member being written: its pending file and where it goes.
struct Target {
  std::unique_ptr<host::PendingFile> file;
  std::vector<std::string> dirs;  // its host folders, as they were found
  bool replace = false;  // the user agreed to replace the file of the name
  bool existed = false;  // a file of the folder (or an earlier member) had the name
};

// Member names are matched against what the folder holds the way a typed
// DOS name is (host/dos_name.h): the exact host name first, then the DOS
// name or the host name without regard to case. So README.TXT is the file
// readme.txt already there (asked about, and replaced under the name it
// has), and SUB and sub are one folder. The folder's view is read once and
// grows with the names the run makes, pending ones included. A file name
// the writer has handed out (or kept the file of) is taken: a later member
// that matches it is refused, never asked about (README.TXT, then
// readme.txt: two files of the archive, one under DOS).
class SafeWriter {
 public:
  enum class Start { kWrite, kSkipped, kRefused };
  enum class Placed { kPlaced, kKept, kFailed };

  SafeWriter(const host::OutputDirectory& dir, std::ostream& out,
             AnswerSource& answers);

  // What becomes of an existing file of a member's name: asked about (the
  // default), always replaced, or always kept without a question.
  enum class Existing { kAsk, kReplace, kKeep };
  void set_existing(Existing existing) {
    existing_ = existing;
    overwrite_all_ = existing == Existing::kReplace;
  }

  // Prepares a file member, asking first when a file has its name.
  // kWrite: *target receives the file to write. kSkipped: the user kept the
  // existing file. kRefused: *reason says why (a folder or link has the
  // name, a folder could not be made, an earlier file of the run has it).
  Start Begin(const MemberName& name, Target* target, std::string* reason);
  // Gives a written and finished (PendingFile::Finish) target its name:
  // whatever had it is replaced only when the user agreed to; a file that
  // took the name meanwhile is asked about now (no answer keeps it).
  // kKept: the user's file stays and the pending one is gone. kFailed:
  // *error is the DOS error number.
  // flush_folder false: the caller flushes the folder (once for many).
  Placed Place(Target& target, const std::string& shown, int* error,
               bool flush_folder = true);
  // Drops a target that will not be placed (bad data, a write failure).
  void Abandon(Target& target);
  // Makes the folders of a folder entry (its dirs); "" or the reason.
  std::string MakeFolders(const MemberName& name);
  // The user answered a question with Esc or Ctrl-C: that file was kept,
  // and every file after it is kept without a question.
  bool stopped() const { return stopped_; }

 private:
  // Finds or makes each folder of name.dirs; *host_dirs receives their
  // host names. "" or the reason.
  std::string ResolveFolders(const MemberName& name,
                             std::vector<std::string>* host_dirs);
  dos::FolderView& ViewOf(const std::vector<std::string>& host_dirs);
  // Asks about replacing `shown`: true to replace. y and n answer for the
  // one file, a for it and all after it; Esc and Ctrl-C mean no and stop.
  bool AskOverwrite(const std::string& shown);

  const host::OutputDirectory& dir_;
  std::ostream& out_;
  AnswerSource& answers_;
  bool overwrite_all_ = false;
  bool stopped_ = false;
  Existing existing_ = Existing::kAsk;
  // Folder views by host path below the extraction folder ("" for it).
  std::map<std::string, std::unique_ptr<dos::FolderView>> views_;
  // The file names taken in this writer's run ("FOLDER/NAME" by host
  // path), each with the member shown that took it.
  std::unordered_map<std::string, std::string> taken_;
};

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_SAFE_WRITER_H_
