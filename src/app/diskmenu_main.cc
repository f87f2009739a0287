// diskmenu: the catalogue menu on the user's terminal.
//
// Host options come first (--help, --version, --cwd-file FILE); the words
// after them, joined by single blanks, are the menu's argument as DOS would
// have stored it. main() wires the screen, keyboard, terminal, DOS services
// and launcher together, runs the menu and ends the program through
// EndProgram, whose handler writes the --cwd-file, hands the terminal back
// and exits with 0.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "console/console.h"
#include "console/key_buffer.h"
#include "console/screen.h"
#include "console/standard_streams.h"
#include "console/terminal.h"
#include "console/tty_terminal.h"
#include "dos/disk_argument.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/launcher.h"
#include "menu/menu.h"
#include "menu/menu_state.h"

extern char** environ;

namespace {

constexpr const char* kUsage =
    "usage: diskmenu [--cwd-file FILE] [drive | folder | image]\n"
    "       diskmenu --help | --version\n";

struct Options {
  std::string cwd_file;  // empty: none asked for
  std::string command_tail;
};

// Parses the host options. Returns the exit status when the program is
// done already (--help, --version, a bad option).
std::optional<int> ParseOptions(int argc, char** argv, Options* options) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(
          "\nShows the catalogue (-dirlist) of the DOS disk in the current\n"
          "folder, or on the drive given, and installs the files it names.\n"
          "The disk may also be named by its path: a folder, a floppy or\n"
          "hard-disk image (FAT12/FAT16), a ZIP of a disk or an ISO 9660 CD\n"
          "image, read in place and never written. A folder or image whose\n"
          "sub-folders hold the catalogues opens a chooser of its disks.\n"
          "  --cwd-file FILE  when the menu ends, write the folder it leaves\n"
          "                   current into FILE (for the shell functions)\n"
          "  --help           show this text\n"
          "  --version        show the version\n"
          "Drives: DISKMENU_DRIVE_A ... DISKMENU_DRIVE_Z (C: is $HOME/dos).\n",
          stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("diskmenu %s\n", DISKMENU_VERSION);
      return 0;
    }
    if (arg == "--cwd-file" || arg.starts_with("--cwd-file=")) {
      std::string file;
      if (arg == "--cwd-file") {
        if (i + 1 >= argc) {
          std::fprintf(stderr, "diskmenu: --cwd-file needs a file name\n%s",
                       kUsage);
          return 2;
        }
        file = argv[++i];
      } else {
        file = std::string(arg.substr(std::strlen("--cwd-file=")));
      }
      if (file.empty() || file.size() >= PATH_MAX) {
        std::fprintf(stderr, "diskmenu: unusable --cwd-file name\n%s", kUsage);
        return 2;
      }
      options->cwd_file = file;
      continue;
    }
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.starts_with("--")) {
      std::fprintf(stderr, "diskmenu: unknown option '%s'\n%s", argv[i],
                   kUsage);
      return 2;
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
// this executable when it names nothing yet.
std::vector<std::string> Environment() {
  std::vector<std::string> environment;
  bool has_comspec = false;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
    if (environment.back().starts_with("COMSPEC=")) has_comspec = true;
  }
  if (!has_comspec) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
      std::string path(self, static_cast<std::size_t>(length));
      path.erase(path.rfind('/') + 1);
      environment.push_back("COMSPEC=" + path + "diskmenu-cmd");
    }
  }
  return environment;
}

// The folder to leave the user in, kept where a signal handler can reach
// it: two buffers, the one not in use written, then made current.
struct CwdSnapshot {
  char directory[PATH_MAX + 1];
  std::size_t length;
};
char g_cwd_file[PATH_MAX + 1];
CwdSnapshot g_snapshots[2];
volatile sig_atomic_t g_snapshot = -1;

void UpdateSnapshot(const std::string& directory) {
  if (g_cwd_file[0] == '\0' || directory.size() >= PATH_MAX) return;
  const int next = g_snapshot == 0 ? 1 : 0;
  std::memcpy(g_snapshots[next].directory, directory.data(), directory.size());
  g_snapshots[next].length = directory.size();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_snapshot = next;
}

// Writes the folder into the --cwd-file. Async-signal-safe.
void WriteCwdFile() {
  const int current = g_snapshot;
  if (g_cwd_file[0] == '\0' || current < 0) return;
  const int fd =
      open(g_cwd_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const CwdSnapshot& snapshot = g_snapshots[current];
  std::size_t done = 0;
  while (done < snapshot.length) {
    const ssize_t n =
        write(fd, snapshot.directory + done, snapshot.length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// A signal that ends the program still leaves the --cwd-file written. The
// terminal layer puts the terminal back first and then hands the signal on
// to the action it found installed, which is this one.
void OnEndingSignal(int sig) {
  WriteCwdFile();
  signal(sig, SIG_DFL);
  raise(sig);
}

void InstallSignalHandlers() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    struct sigaction old = {};
    sigaction(sig, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // nohup and the like
    struct sigaction action = {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (std::optional<int> status = ParseOptions(argc, argv, &options)) {
    return *status;
  }
  std::memcpy(g_cwd_file, options.cwd_file.c_str(),
              options.cwd_file.size() + 1);

  const std::vector<std::string> environment = Environment();
  char start[PATH_MAX];
  if (getcwd(start, sizeof start) == nullptr) {
    std::fprintf(stderr, "diskmenu: cannot tell the current folder: %s\n",
                 std::strerror(errno));
    return 1;
  }
  // The argument may name the disk itself: a folder or a volume file.
  dos::DiskArgument disk =
      dos::ReadDiskArgument(options.command_tail, environment, start);
  if (!disk.error.empty()) {
    std::fprintf(stderr, "%s\n", disk.error.c_str());
    return 1;
  }
  options.command_tail = disk.command_tail;
  dos::Drives drives =
      dos::Drives::FromEnvironment(disk.environment, disk.start_directory);
  UpdateSnapshot(drives.HostDirectory(drives.current()));
  if (!options.cwd_file.empty()) InstallSignalHandlers();

  std::string error;
  std::unique_ptr<console::TtyTerminal> tty =
      console::TtyTerminal::Open(&error);
  if (tty == nullptr) {
    // The message names the program already.
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  console::Screen screen;
  console::KeyBuffer keys;
  base::ErrorCode error_code;
  console::FdStandardInput standard_input;
  console::Console console(screen, keys, *tty, error_code, &standard_input);
  dos::Dos dos(drives, error_code, console, options.command_tail);
  dos::Launcher launcher(drives, error_code, console, environment);

  // Every way out: EndProgram, Ctrl-C while a line is typed, the terminal
  // gone. The screen stays as the menu left it.
  auto finish = [&drives, &tty, &console] {
    UpdateSnapshot(drives.HostDirectory(drives.current()));
    WriteCwdFile();
    console.Refresh();
    tty->Close();
    std::exit(0);
  };
  dos.set_end_handler(finish);
  // A signal that ends the program while a command runs finds the
  // destination, made current just before.
  dos.set_place_handler(
      [&drives] { UpdateSnapshot(drives.HostDirectory(drives.current())); });
  console.set_interrupt_handler(finish);

  auto state = std::make_unique<menu::MenuState>();
  menu::Services services{console, dos, launcher};
  menu::Run(*state, services);
  dos.EndProgram();
}
