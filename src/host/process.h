// Starting another program on the host and waiting for it, for the
// command interpreter's DOS emulator: finding it on PATH, running it with
// its output kept in a file, taking the keys that wait for it on the
// terminal, checking a folder for links that lead out of it, and the
// scratch folder its settings are written to.
#ifndef DISKMENU_HOST_PROCESS_H_
#define DISKMENU_HOST_PROCESS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_input.h"
#include "base/status.h"

namespace host {

// Whether `path` is a regular file this process may run.
bool IsExecutableFile(const std::string& path);

// The absolute path of the first executable regular file `name` in the
// ':'-separated folders of `search_path` (empty entries and relative
// folders are passed over); "" when there is none.
std::string FindExecutable(std::string_view name, std::string_view search_path);

struct ProcessEnd {
  base::Status start;  // the DOS error number when it could not be started
  int exit_code = 0;   // its exit status when it ended by itself
  int signal = 0;      // the signal that ended it, 0 when none did
};

// Runs argv (argv[0] an absolute path) with `environment` in `directory`,
// standard input inherited, standard output and error written to
// `output_file` (created or emptied), and waits until it ends. While it
// runs, SIGINT and SIGQUIT from the terminal go to it alone, as system(3)
// has it; a signal that ends this program meanwhile ends it too (SIGTERM).
ProcessEnd RunProcess(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::string& directory, const std::string& output_file);

// Takes the bytes that already wait to be read on the terminal `fd`
// without waiting for more, also those of a line not yet ended; "" when
// `fd` is not a terminal or nothing waits.
std::string TakeWaitingInput(int fd);

// The first symbolic link found below the folder `root` whose target lies
// outside `root`, as a path relative to it (each link is looked at, none is
// followed); nullopt when there is none.
std::optional<std::string> LinkLeadingOut(const std::string& root);

// A fresh folder of its own under $TMPDIR (or /tmp) for a few files (or
// folders, removed with all they hold) named through File(), removed with
// them when the object goes, and also when a
// signal or a crash ends the program meanwhile (an exit-path clean-up).
// path() is empty when the folder could not be made.
class ScratchFolder {
 public:
  // Room for a copy of every drive's floppy images, the settings files,
  // the log, the marker and the key program.
  static constexpr int kMaxFiles = 64;
  static constexpr std::size_t kMaxName = 15;

  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }
  // The path of the file `name` (at most kMaxName bytes, no '/') in the
  // folder, remembered for removal; "" when no more names can be kept.
  std::string File(std::string_view name);

 private:
  static void Remove(void* self);

  std::string path_;
  int dir_fd_ = -1;
  int cleanup_ = -1;
  int count_ = 0;
  char names_[kMaxFiles][kMaxName + 1] = {};
};

// Writes `bytes` to a file that must not exist yet; fails with the DOS
// error number (host/errors.h).
base::Status WriteNewFile(const std::string& path, std::string_view bytes);
// The bytes of the regular file `path` (a link to one is followed: the
// user's own settings may be kept that way); nullopt when it cannot be
// read, is not a regular file or holds more than `limit` bytes.
std::optional<std::string> ReadShortFile(const std::string& path, std::size_t limit);
// Copies the file `from` to `to`, which must not exist yet; fails with the
// DOS error number.
base::Status CopyToNewFile(const std::string& from, const std::string& to);
// Copies every byte of `from` to `to`, which must not exist yet, a piece at
// a time (a CD's data track is hundreds of megabytes); fails with the DOS
// error of the read or the write, or 30 when `from` ends before its size.
base::Status CopyInputToNewFile(base::ArchiveInput& from, const std::string& to);

}  // namespace host

#endif  // DISKMENU_HOST_PROCESS_H_
