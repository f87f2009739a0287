// The commands of the archive formats, with DOS paths: unpacking into the
// current directory or a destination named after the archive ("PKUNZIP
// A:GAME.ZIP C:\GAMES\"), listing ("PKUNZIP -v", "LHA l", "ARC v", "ARJ l")
// and testing ("PKUNZIP -t", "LHA t", "ARC t", "ARJ t"), which writes
// nothing.
#ifndef DISKMENU_CMD_ARCHIVE_COMMANDS_H_
#define DISKMENU_CMD_ARCHIVE_COMMANDS_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/archive_input.h"
#include "archive/archive_formats.h"
#include "cmd/dos_files.h"
#include "archive/safe_writer.h"
#include "dos/drives.h"

namespace cmd {

enum class ArchiveAction { kExtract, kList, kTest };

// What a command line asks of one archive.
struct ArchiveRequest {
  std::string archive;      // as typed; without extension also tried with the format's own
  std::string destination;  // "" for the current directory; only to unpack
  // Name patterns ("*.DOC", "DOCS\README.TXT"): only the members
  // they pick (archive/member_filter.h); none for all of them.
  std::vector<std::string> patterns;
  int progress_columns = 0;  // the terminal's width, for progress; 0: none
};

// Runs one action on the archive of a request. The exit status; 1 also
// when a pattern picked nothing.
int RunArchiveCommand(ArchiveAction action, const archives::ArchiveFormat& format,
                      const ArchiveRequest& request, const dos::Drives& drives,
                      std::ostream& out, archives::AnswerSource& answers);

// Unpacks an archive already found and opened (a self-extractor run by its
// name) into the current directory, with the volumes that follow it when it
// is the first of several (GAME.EXE, GAME.E01 ...).
int ExtractFound(const archives::ArchiveFormat& format, const Found& found,
                 std::unique_ptr<base::ArchiveInput> archive,
                 const dos::Drives& drives, std::ostream& out, archives::AnswerSource& answers);

}  // namespace cmd

#endif  // DISKMENU_CMD_ARCHIVE_COMMANDS_H_
