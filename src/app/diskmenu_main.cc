// diskmenu: the catalogue menu on the user's terminal.
//
// Host options come first (--help, --version, --cwd-file FILE); the words
// after them, joined by single blanks, are the menu's argument as DOS would
// have stored it. main() wires the screen, keyboard, terminal, DOS services
// and launcher together, runs the menu and ends the program through
// EndProgram, whose handler hands the terminal back, writes the --cwd-file
// (host/cwd_file.h) when the user left with "e" (only then), says on
// standard error why the menu could not run, and exits: 0 when the user left
// the menu, 1 when it could not run (no catalogue). The interrupt key, a
// signal and a terminal that is gone end it by that signal (status 128 + n),
// with the --cwd-file left as it was.
#include <limits.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "base/error_code.h"
#include "console/console.h"
#include "console/key_buffer.h"
#include "console/screen.h"
#include "console/standard_input.h"
#include "console/terminal.h"
#include "console/tty_terminal.h"
#include "dos/disk_argument.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/launcher.h"
#include "host/cwd_file.h"
#include "base/cp437.h"
#include "menu/help.h"
#include "menu/menu.h"
#include "menu/menu_state.h"

extern char** environ;

namespace {

constexpr const char* kUsage =
    "usage: diskmenu [--highlight] [--cwd-file FILE] [drive | folder | image]\n"
    "       diskmenu -h | --help | --version\n";

// One line on standard error. Every such line goes through here: an
// argument, a folder's name or a message may hold bytes a terminal acts on
// (an escape sequence that retitles it), and they reach it only as glyphs.
void ErrorLine(std::string_view line) {
  std::fprintf(stderr, "%s\n", base::PrintableText(line).c_str());
}

// A bad option: its line, then the usage. Status 2.
int BadOption(std::string_view line) {
  ErrorLine(line);
  std::fputs(kUsage, stderr);
  return 2;
}

struct Options {
  std::string cwd_file;  // empty: none asked for
  bool highlight = false;
  std::string command_tail;
};

// Parses the host options. Returns the exit status when the program is
// done already (--help, --version, a bad option).
std::optional<int> ParseOptions(int argc, char** argv, Options* options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      std::fputs(
          "\nShows the catalogue (-dirlist) of the DOS disk in the current\n"
          "folder, or on the drive given, and installs the files it names.\n"
          "The disk may also be named by its path: a folder, a floppy or\n"
          "hard-disk image (FAT12/FAT16), a ZIP of a disk or an ISO 9660 CD\n"
          "image, read in place and never written. A folder or image whose\n"
          "sub-folders hold the catalogues opens a chooser of its disks.\n"
          "  --cwd-file FILE  when you leave with \"e\", write the folder you\n"
          "                   installed into to FILE (for the shell functions)\n"
          "  --highlight      draw the cursor's line in reverse video, for\n"
          "                   terminals whose cursor is hard to see (also\n"
          "                   DISKMENU_HIGHLIGHT=1)\n"
          "  -h, --help       show this text\n"
          "  --version        show the version\n",
          stdout);
      // The keys as the help screen (F1) lists them, from the same rows.
      // Its title, then the rows up to the blank one that ends them.
      for (std::size_t row = 0; row < menu::kHelpLines.size(); ++row) {
        const std::string_view line = menu::kHelpLines[row];
        if (line.empty() && row > 1) break;
        if (!line.empty()) std::printf("%.*s\n", static_cast<int>(line.size()), line.data());
      }
      std::fputs(
          "Enter installs the file of the line (in the chooser: opens the disk).\n"
          "Exit status: 0 when you leave, 1 when the menu cannot run (no\n"
          "catalogue, no terminal), 2 for a bad option, 128+n after signal n.\n"
          "Drives: DISKMENU_DRIVE_A ... DISKMENU_DRIVE_Z (C: is $HOME/dos).\n",
          stdout);
      return 0;
    }
    if (arg == "--highlight") {
      options->highlight = true;
      continue;
    }
    if (arg == "--version") {
      std::printf("diskmenu %s\n", DISKMENU_VERSION);
      return 0;
    }
    if (arg == "--cwd-file" || arg.starts_with("--cwd-file=")) {
      std::string file;
      if (arg == "--cwd-file") {
        if (i + 1 >= argc) {
          return BadOption("diskmenu: --cwd-file needs a file name");
        }
        file = argv[++i];
      } else {
        file = std::string(arg.substr(std::strlen("--cwd-file=")));
      }
      if (file.empty() || file.size() >= PATH_MAX) {
        return BadOption("diskmenu: unusable --cwd-file name");
      }
      options->cwd_file = file;
      continue;
    }
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.starts_with("--")) {
      return BadOption("diskmenu: unknown option '" + std::string(arg) + "'");
    }
    break;
  }
  for (int first = i; i < argc; ++i) {
    if (i > first) options->command_tail += ' ';
    options->command_tail += argv[i];
  }
  return std::nullopt;
}

// The program's environment, with COMSPEC naming the diskmenu-cmd beside
// this executable when it names nothing yet. A COMSPEC that is not an
// absolute path is taken from beside this executable too, never from the
// folder the menu runs in: that is the disk, and a COMMAND.COM on it must
// not run as the user.
std::vector<std::string> Environment() {
  std::string beside;  // the folder of this executable, with its '/'
  char self[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) {
    beside.assign(self, static_cast<std::size_t>(length));
    beside.erase(beside.rfind('/') + 1);
  }
  std::vector<std::string> environment;
  bool has_comspec = false;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
    std::string& added = environment.back();
    if (has_comspec || !added.starts_with("COMSPEC=")) continue;
    has_comspec = true;
    const std::string value = added.substr(std::strlen("COMSPEC="));
    if (!value.empty() && value[0] != '/' && !beside.empty()) {
      added = "COMSPEC=" + beside + value;
    }
  }
  if (!has_comspec && !beside.empty()) {
    environment.push_back("COMSPEC=" + beside + "diskmenu-cmd");
  }
  return environment;
}

// The line on standard error when the disk has no catalogue: the folder or
// volume file the user named, else the folder that was looked in, or, when
// the drive letter argument selected nothing, why that drive could not be
// used.
std::string NoCatalogueLine(const dos::Drives& drives, std::string_view command_tail,
                            const std::string& named) {
  if (!named.empty()) return "diskmenu: no -DIRLIST and nothing to install in " + named;
  const char wanted = command_tail.empty() ? 0 : base::AsciiUpper(command_tail[0]);
  if (wanted >= 'A' && wanted <= 'Z' && drives.current() != wanted) {
    const std::string drive = std::string(1, wanted) + ":";
    if (!drives.Mapped(wanted)) {
      return "diskmenu: drive " + drive + " is not mapped (set DISKMENU_DRIVE_" +
             std::string(1, wanted) + ")";
    }
    if (const int err = drives.RootMakeError(wanted)) {
      return "diskmenu: the folder " + drives.Root(wanted) + " of drive " + drive +
             " cannot be made: " + std::strerror(err);
    }
    return "diskmenu: the folder " + drives.Root(wanted) + " of drive " + drive +
           " does not exist";
  }
  const char current = drives.current();
  // A disk image is named itself; a folder as the host folder looked in.
  std::string where = drives.HostDirectory(current);
  if (drives.ReadOnly(current)) {
    where = drives.Root(current);
    const std::string directory = drives.CurrentDirectory(current);
    if (directory != "\\") where += " " + directory;
  }
  return "diskmenu: no -DIRLIST in " + where + " (drive " +
         std::string(1, current) + ":)";
}

}  // namespace

int main(int argc, char** argv) {
  // Collections are read in bursts of short-lived buffers (a ZIP's
  // directory, thousands of names): a megabyte kept free at the top of the
  // heap spares giving it back and faulting it in again for each of them.
  mallopt(M_TOP_PAD, 1 << 20);
  Options options;
  if (std::optional<int> status = ParseOptions(argc, argv, &options)) {
    return *status;
  }
  host::SetCwdFile(options.cwd_file);

  const std::vector<std::string> environment = Environment();
  char start[PATH_MAX];
  if (getcwd(start, sizeof start) == nullptr) {
    ErrorLine(std::string("diskmenu: cannot tell the current folder: ") +
              std::strerror(errno));
    return 1;
  }
  // The argument may name the disk itself: a folder or a volume file.
  dos::DiskArgument disk =
      dos::ReadDiskArgument(options.command_tail, environment, start);
  if (!disk.error.empty()) {
    ErrorLine(disk.error);
    return 1;
  }
  options.command_tail = disk.command_tail;
  dos::Drives drives =
      dos::Drives::FromEnvironment(disk.environment, disk.start_directory, disk.disk_letter);

  std::string error;
  std::unique_ptr<console::TtyTerminal> tty =
      console::TtyTerminal::Open(&error);
  if (tty == nullptr) {
    // The message names the program already.
    ErrorLine(error);
    return 1;
  }

  console::Screen screen;
  console::KeyBuffer keys;
  base::ErrorCode error_code;
  console::FdStandardInput standard_input;
  console::Console console(screen, keys, *tty, error_code, &standard_input);
  dos::Dos dos(drives, error_code, console, options.command_tail);
  dos::Launcher launcher(drives, error_code, console, environment);

  // The interrupt key and the terminal gone end the program by their
  // signals: the exit path hands the terminal back first.
  console.set_interrupt_handler([] { raise(SIGINT); });
  console.set_hangup_handler([] { raise(SIGHUP); });

  auto state = std::make_unique<menu::MenuState>();
  const char* highlight = std::getenv("DISKMENU_HIGHLIGHT");
  state->highlight =
      options.highlight || (highlight != nullptr && std::string_view(highlight) == "1");
  menu::Services services{console, dos, launcher};
  menu::Run(*state, services);

  // The screen stays as the menu left it.
  std::string message;
  if (state->ending == menu::Ending::kNoCatalogue) {
    message = NoCatalogueLine(drives, options.command_tail, disk.named);
  }
  const bool in_destination = state->ending == menu::Ending::kLeftInDestination;
  dos.set_end_handler([&] {
    console.Refresh();
    tty->Close();
    if (in_destination) {
      host::UpdateCwdFile(drives.HostDirectory(drives.current()));
      host::WriteCwdFile();
    }
    if (!message.empty()) ErrorLine(message);
    std::exit(dos.exit_status());
  });
  dos.EndProgram(state->ending == menu::Ending::kNoCatalogue ? 1 : 0);
}
