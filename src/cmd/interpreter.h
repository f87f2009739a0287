// The command interpreter that the menu runs its installation commands
// through: "PKUNZIP <archive>", "LHA x <archive>", "ARCE <archive>",
// "ARJ x <archive>" (each with a destination folder after the archive, or
// into the current directory), their list and test forms
// (cmd/archive_commands.h),
// "COPY <file> [<dest>]", a .COM, .EXE or .BAT program (extracted when it is
// a self-extracting archive, otherwise run in DOSBox) and "DOSBOX" (its
// prompt). Paths are DOS paths resolved with the drive
// table; everything is written into the current drive's current directory
// (or COPY's destination) and nowhere else.
//
// Differs from DOS: the unpacking programs are built in, programs run in
// DOSBox (dosbox/dosbox.h), and an existing file is never replaced without
// asking.
#ifndef DISKMENU_CMD_INTERPRETER_H_
#define DISKMENU_CMD_INTERPRETER_H_

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/safe_writer.h"
#include "dos/drives.h"

namespace cmd {

// The words that start a command, each once: the archive formats'
// programs in the table's order ("PKUNZIP", "LHA", ...), then "COPY" and
// "DOSBOX". Shell completion offers them (diskmenu-cmd --commands).
std::vector<std::string> CommandNames();

enum class CommandKind {
  kEmpty,    // nothing to do
  kExtract,  // an archive format's extraction command; args: archive [, destination]
  kList,     // an archive format's list command ("PKUNZIP -v"); args: archive
  kTest,     // an archive format's test command ("LHA t"); args: archive
  kCopy,     // args: file [, destination]
  kProgram,  // args: the program path as typed, then its arguments as one
  kDosbox,   // DOSBox at its prompt: no args
  kUsage,    // a known command with the wrong arguments: message
  kBad,      // "Bad command or file name"
};

struct Command {
  CommandKind kind = CommandKind::kEmpty;
  std::vector<std::string> args;
  std::string message;  // for kUsage
  const archives::ArchiveFormat* format = nullptr;  // for kExtract, kList and kTest
};

// Splits a command line into words (blanks and tabs) and recognises the
// command; command names and verbs ("LHA x") without regard to case.
Command ParseCommandLine(std::string_view line);

// Runs one command line: output lines to `out` (UTF-8, flushed line by
// line), overwrite answers from `answers`, DOS programs run in DOSBox with
// the host `environment` ("NAME=value": PATH, the display). Returns the
// exit status: 0 when the command did its work, 1 after a message when it
// failed. progress_columns: the width of the terminal `out` goes to, for
// the progress of long work; 0 when it is no terminal (no progress).
int RunCommandLine(std::string_view line, const dos::Drives& drives,
                   std::ostream& out, archives::AnswerSource& answers,
                   const std::vector<std::string>& environment = {},
                   int progress_columns = 0);

}  // namespace cmd

#endif  // DISKMENU_CMD_INTERPRETER_H_
