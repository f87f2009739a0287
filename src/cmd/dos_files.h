// Files and folders named by DOS paths in the interpreter's commands:
// found through the drive table, opened through their drive's volume (a
// host folder, or a file inside a disk image, read in place), and folders
// opened for writing, made level by level when a command names a
// destination that is not there yet.
#ifndef DISKMENU_CMD_DOS_FILES_H_
#define DISKMENU_CMD_DOS_FILES_H_

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_input.h"
#include "base/status.h"
#include "dos/drives.h"
#include "host/output_dir.h"

namespace cmd {

// A DOS file found through the drive table.
struct Found {
  dos::Resolved where;
  std::string typed;  // the name as typed, CP437
};

// The extension of the last name of a path, upper case with its dot
// (".ZIP"); "" when it has none.
std::string Extension(std::string_view word);

// The line for a path on a drive that has no folder: "Drive A: is not
// mapped (set DISKMENU_DRIVE_A)"; "" when the path names no drive or a
// mapped one.
std::string UnmappedDrive(const dos::Drives& drives, const std::string& typed);

// Resolves a DOS path to an existing file; with `extensions`, a name typed
// without extension is also tried with each of them. "" or the message.
std::string FindFile(const dos::Drives& drives, const std::string& typed,
                     const std::vector<std::string>& extensions, Found* found);

// Opens a found file for reading at offsets; its bytes are read only as
// they are needed. "" or the message.
std::string OpenFound(const dos::Drives& drives, const Found& found,
                      std::unique_ptr<base::ArchiveInput>* input);

// The line for a write to a drive that is a read-only volume.
std::string ReadOnlyDrive(char letter);

// The folder of a DOS directory, opened by descriptor for writing into it
// (host/output_dir.h); fails when it is not there as a directory now: never
// another folder instead.
base::Result<std::unique_ptr<host::OutputDirectory>> OpenFolder(const dos::Drives& drives,
                                                                const dos::Resolved& place);

// The current drive's current directory for writing; null after printing
// why it cannot be written.
std::unique_ptr<host::OutputDirectory> OpenCurrent(const dos::Drives& drives, std::ostream& out);

// The destination folder a command names ("C:\GAMES\", "GAMES", "C:"),
// relative to its drive's current directory unless absolute, each missing
// level made in turn with the names DOS takes; opened for writing. Null
// after printing why it cannot be used (nothing is made when a level is a
// file or a name DOS refuses).
std::unique_ptr<host::OutputDirectory> OpenDestination(const dos::Drives& drives,
                                                       const std::string& typed,
                                                       std::ostream& out);

}  // namespace cmd

#endif  // DISKMENU_CMD_DOS_FILES_H_
