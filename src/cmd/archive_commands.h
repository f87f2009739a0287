// The commands of the archive formats, with DOS paths: unpacking into the
// current directory or a destination named after the archive ("PKUNZIP
// A:GAME.ZIP C:\GAMES\"), listing ("PKUNZIP -v", "LHA l", "ARC v", "ARJ l")
// and testing ("PKUNZIP -t", "LHA t", "ARC t", "ARJ t"), which writes
// nothing.
#ifndef DISKMENU_CMD_ARCHIVE_COMMANDS_H_
#define DISKMENU_CMD_ARCHIVE_COMMANDS_H_

#include <ostream>
#include <string>

#include "base/archive_input.h"
#include "archive/archive_formats.h"
#include "cmd/dos_files.h"
#include "archive/safe_writer.h"
#include "dos/drives.h"

namespace cmd {

enum class ArchiveAction { kExtract, kList, kTest };

// Runs one action on the archive typed as `archive` (a name typed without
// extension is also tried with the format's own); `destination` ("" for
// the current directory) only for kExtract. The exit status.
int RunArchiveCommand(ArchiveAction action, const ArchiveFormat& format,
                      const std::string& archive, const std::string& destination,
                      const dos::Drives& drives, std::ostream& out, AnswerSource& answers);

// Unpacks an archive already found and opened (a self-extractor run by its
// name) into the current directory.
int ExtractFound(const ArchiveFormat& format, const Found& found, base::ArchiveInput& archive,
                 const dos::Drives& drives, std::ostream& out, AnswerSource& answers);

}  // namespace cmd

#endif  // DISKMENU_CMD_ARCHIVE_COMMANDS_H_
