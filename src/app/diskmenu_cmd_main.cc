// diskmenu-cmd: the command interpreter that diskmenu runs its installation
// commands through, as "diskmenu-cmd /C <command line>", and at a shell
// prompt its front end with host paths ("diskmenu-cmd x FILE -d DIR").
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "archive/archive_formats.h"
#include "cmd/front_end.h"
#include "cmd/interpreter.h"
#include "archive/safe_writer.h"
#include "dos/drives.h"
#include "host/exit_path.h"
#include "host/output_dir.h"
#include "host/redirected_stream.h"
#include "archive/zip/inflater.h"

extern char** environ;

namespace {

// The commands after the archive formats' own.
const char kOtherCommands[] =
    "  COPY <file> [<dest>]           copy a file into the current directory\n"
    "  <program> [arguments]          a .COM, .EXE or .BAT: extract it when it is a\n"
    "                                 self-extracting archive, otherwise run it in DOSBox\n"
    "  DOSBOX                         start DOSBox at its prompt, with the same drives\n"
    "At a shell prompt the drives come from DISKMENU_DRIVE_x (C: is ~/dos unless\n"
    "set) and the current drive and folder from the working folder.\n";

// One line of the command list: the command as typed, then what it does.
std::string UsageLine(const std::string& command, std::string_view summary) {
  std::string line = "  " + command;
  line.resize(std::max<std::size_t>(line.size() + 1, 33), ' ');
  return line + std::string(summary) + "\n";
}

std::string Usage() {
  std::string usage =
      "Usage: diskmenu-cmd /C <command line>\n"
      "Runs one installation command with DOS paths (drives from DISKMENU_DRIVE_x):\n";
  using archives::CommandText;
  for (const archives::ArchiveFormat& format : archives::ArchiveFormats()) {
    usage += UsageLine(CommandText(format.extract) + " <archive> [<dest>]", format.summary);
    usage += UsageLine(CommandText(format.list) + " <archive>", "list it");
    usage += UsageLine(CommandText(format.test) + " <archive>", "test it, writing nothing");
  }
  return usage + kOtherCommands + "\n" + cmd::FrontEndUsage();
}

// Memory has run out: one line, the member being written removed, status 1.
// Nothing here allocates; there may be no memory left even for an exception.
[[noreturn]] void OutOfMemory() {
  static const char kLine[] = "diskmenu-cmd: not enough memory; stopped\n";
  [[maybe_unused]] ssize_t ignored = write(2, kLine, sizeof kLine - 1);
  host::RunCleanups(host::kOnEndingSignal);
  host::RunCleanups(host::kAtExit);
  _exit(1);
}

bool IsSwitch(const std::string& arg) {
  return arg.size() >= 2 && arg[0] == '/' && (arg[1] == 'C' || arg[1] == 'c');
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(OutOfMemory);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--help") {
    std::cout << Usage();
    return 0;
  }
  if (!args.empty() && args[0] == "--commands") {
    for (const std::string& name : cmd::CommandNames()) std::cout << name << "\n";
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    std::cout << "diskmenu-cmd " << DISKMENU_VERSION << " (deflate: "
              << zip::InflateBackEndName(zip::DefaultInflateBackEnd()) << ")\n";
    return 0;
  }
  host::RemovePendingFileOnSignals();
  if (!args.empty() && cmd::IsFrontEndVerb(args[0])) {
    archives::TerminalAnswers answers;
    return cmd::RunFrontEnd(args, std::cout, std::cerr, answers,
                            host::TerminalColumns(STDOUT_FILENO));
  }
  if (args.empty() || !IsSwitch(args[0])) {
    std::cerr << "diskmenu-cmd: expected /C <command line>, or x, l or t FILE (see --help)\n";
    return 2;
  }
  // The menu passes the command as one argument; typed at a shell it comes
  // in words. "/CPKUNZIP ..." glued to the switch is DOS usage too.
  std::string line = args[0].substr(2);
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!line.empty()) line += ' ';
    line += args[i];
  }

  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::string cwd;
  if (char* here = getcwd(nullptr, 0)) {
    cwd = here;
    free(here);
  }
  dos::Drives drives = dos::Drives::FromEnvironment(environment, cwd);
  archives::TerminalAnswers answers;
  return cmd::RunCommandLine(line, drives, std::cout, answers, environment,
                             host::TerminalColumns(STDOUT_FILENO));
}
