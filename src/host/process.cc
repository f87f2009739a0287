/*
 * Runs a child program by fork and execve and supplies the file helpers used around such a run.
 * Failures come back as a DOS error status, an empty string or nullopt, depending on the function.
 * RunProcess and ScratchFolder each register an exit-path callback on state they own and withdraw
 * it before that state goes. File names under a ScratchFolder have to come from File(), because
 * its removal walks only the names recorded there.
 */
#include "host/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/error_code.h"
#include "base/path.h"
#include "host/errors.h"
#include "host/exit_path.h"
#include "host/unique_fd.h"

namespace host {

// The regular-file test is needed beside access(), which also grants X_OK on a folder that may be
// searched. stat follows links, so a link to a runnable file counts.
bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindExecutable(std::string_view name, std::string_view search_path) {
  // A slash would let the name reach beyond the folder it is joined to, so only bare names are
  // looked up.
  if (name.empty() || name.find('/') != std::string_view::npos) return "";
  for (const std::string& folder : base::SplitPath(search_path, ":")) {
    // An empty entry reads as '\0' here, which is not '/', so it is skipped like a relative one.
    if (folder[0] != '/') continue;
    std::string candidate = folder + "/" + std::string(name);
    if (IsExecutableFile(candidate)) {
      return candidate;
    }
  }
  return "";
}

namespace {

// Ends the child when the program is ended meanwhile, so that it does not
// stay behind on its own (kill is async-signal-safe).
void EndChild(void* pid) { kill(*static_cast<pid_t*>(pid), SIGTERM); }

}  // namespace

ProcessEnd RunProcess(const std::vector<std::string>& argv,
                      const std::vector<std::string>& environment,
                      const std::string& directory, const std::string& output_file) {
  ProcessEnd end;
  std::vector<char*> args;
  // The pointers borrow the callers' strings, which outlive the call. Both arrays are built before
  // the fork, so the child has nothing to allocate.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);

  // Opened before the fork and the child's chdir: a relative path is resolved against this
  // process's directory, and a failure returns before any child exists.
  int output = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                    0600);
  if (output < 0) {
    end.start = HostError(errno);
    return end;
  }
  // A pipe closed on exec tells whether the exec failed, and why.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    end.start = HostError(errno);
    close(output);
    return end;
  }
  struct sigaction ignore = {}, saved_int, saved_quit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignored before the fork, so that a Ctrl+C just after it cannot end this process while the
  // child is starting.
  sigaction(SIGINT, &ignore, &saved_int);
  sigaction(SIGQUIT, &ignore, &saved_quit);

  pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &saved_int, nullptr);
    sigaction(SIGQUIT, &saved_quit, nullptr);
    // An ignored signal stays ignored across execve, so the child needs the default action back or
    // the program could not be interrupted from the terminal.
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    close(report[0]);
    // The copies dup2 makes on 1 and 2 lack close-on-exec and survive execve, while `output`
    // itself is closed by it.
    if (chdir(directory.c_str()) == 0 && dup2(output, 1) >= 0 && dup2(output, 2) >= 0) {
      execve(args[0], args.data(), env.data());
    }
    int err = errno;
    (void)!write(report[1], &err, sizeof err);
    // _exit rather than exit: the child holds copies of the parent's stdio buffers and must not
    // flush them a second time.
    _exit(127);
  }
  // Saved before the two closes, which may change errno. The parent's write end has to be closed,
  // or the read below would never see the end of the pipe.
  int fork_error = errno;
  close(report[1]);
  close(output);
  if (pid < 0) {
    end.start = HostError(fork_error);
  } else {
    const int cleanup = RegisterCleanup(&EndChild, &pid, kOnEndingSignal | kOnCrash);
    int err = 0;
    ssize_t n;
    // Blocks until execve closes the child's end, giving 0 bytes, or until the child reports its
    // errno, giving sizeof err bytes.
    do n = read(report[0], &err, sizeof err); while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof err)) end.start = HostError(err);
    int status = 0;
    // Also done after a failed start, so that the child is reaped. Its status 127 is then not
    // reported: exit_code stays 0 and `start` tells the failure.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the pid may be given to another process, so EndChild must not stay registered
    // with it.
    UnregisterCleanup(cleanup);
    if (end.start.ok()) {
      if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
      if (WIFEXITED(status)) end.exit_code = WEXITSTATUS(status);
    }
  }
  close(report[0]);
  sigaction(SIGINT, &saved_int, nullptr);
  sigaction(SIGQUIT, &saved_quit, nullptr);
  return end;
}

std::string TakeWaitingInput(int fd) {
  termios saved;
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return "";
  // Without canonical mode the bytes of an unfinished line can be read;
  // VMIN 0 and VTIME 0 make the read return at once with what is there.
  termios now = saved;
  now.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  now.c_cc[VMIN] = 0;
  now.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &now) != 0) return "";
  std::string bytes;
  char buffer[256];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // With VMIN and VTIME at 0, a read of 0 means the queue is empty. An error ends the loop too,
    // and the bytes taken so far are still returned.
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  tcsetattr(fd, TCSANOW, &saved);
  return bytes;
}

std::optional<std::string> LinkLeadingOut(const std::string& root) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path base = fs::canonical(root, error);
  if (error) return std::nullopt;
  auto inside = [&base](const fs::path& path) {
    // Compares whole components, not characters: for base /a/b, /a/b/c is inside, but /a/bc
    // differs at the second component and /a ends before it.
    auto [end, at] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
    return end == base.end();
  };
  fs::recursive_directory_iterator it(base, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    if (!it->is_symlink(ignored)) continue;
    // A link whose target cannot be worked out is taken as leading out.
    fs::path target = fs::weakly_canonical(it->path(), ignored);
    if (ignored || !inside(target)) return it->path().lexically_relative(base).string();
  }
  return std::nullopt;
}

ScratchFolder::ScratchFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") +
                        "/diskmenu-dosbox-XXXXXX";
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return;
  dir_fd_ = open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) {
    rmdir(pattern.c_str());
    return;
  }
  // Set only once the folder is both made and open; File() and the destructor take an empty path_
  // to mean there is no folder. The callback is registered last because Remove reads these
  // members.
  path_ = pattern;
  cleanup_ = RegisterCleanup(&ScratchFolder::Remove, this, kOnEndingSignal | kOnCrash);
}

ScratchFolder::~ScratchFolder() {
  // Withdrawn first, so that a signal does not start Remove on an object being destroyed; dir_fd_
  // is closed last because Remove works through it.
  UnregisterCleanup(cleanup_);
  if (!path_.empty()) Remove(this);
  if (dir_fd_ >= 0) close(dir_fd_);
}

std::string ScratchFolder::File(std::string_view name) {
  if (path_.empty() || count_ == kMaxFiles || name.empty() || name.size() > kMaxName ||
      name.find('/') != std::string_view::npos) {
    return "";
  }
  name.copy(names_[count_], name.size());
  names_[count_][name.size()] = '\0';
  // Counted only after it is filled, since Remove walks the names below count_. A name of 15 bytes
  // takes indexes 0 to 14 and its terminator index 15, the last of the slot.
  ++count_;
  return path_ + "/" + std::string(name);
}

namespace {

// Removes the entry `name` of the folder open as `dir_fd`, and when it is a
// folder (a copy of a disk DOSBox was given, and whatever a program wrote
// there), everything in it first, at most 32 levels deep. Async-signal-safe:
// openat, getdents64, unlinkat and close only.
void RemoveEntryAt(int dir_fd, const char* name, int depth) {
  // The plain unlink settles files and links, a link being removed itself and not its target. Only
  // the errors that a folder gives lead on to the descent.
  if (unlinkat(dir_fd, name, 0) == 0 || (errno != EISDIR && errno != EPERM) || depth > 32) return;
  const int fd = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // On the stack because malloc is not async-signal-safe. Depths 0 to 32 can be open at once, 33
  // buffers or about 66 KB.
  alignas(8) char buffer[2048];
  for (;;) {
    const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* inner = entry->d_name;
      if (inner[0] == '.' && (inner[1] == '\0' || (inner[1] == '.' && inner[2] == '\0'))) continue;
      RemoveEntryAt(fd, inner, depth + 1);
    }
  }
  close(fd);
  unlinkat(dir_fd, name, AT_REMOVEDIR);
}

}  // namespace

// Async-signal-safe: removes what was set up beforehand (RemoveEntryAt).
void ScratchFolder::Remove(void* self) {
  auto* folder = static_cast<ScratchFolder*>(self);
  for (int i = 0; i < folder->count_; ++i) RemoveEntryAt(folder->dir_fd_, folder->names_[i], 0);
  rmdir(folder->path_.c_str());
}

base::Status WriteNewFile(const std::string& path, std::string_view bytes) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return HostError(errno);
  if (int err = WriteFully(fd.get(), bytes.data(), bytes.size()); err != 0) return HostError(err);
  // Closed by hand because a delayed write error may show only at close, and the destructor could
  // not return it.
  return close(fd.release()) == 0 ? base::Status() : HostError(errno);
}

std::optional<std::string> ReadShortFile(const std::string& path, std::size_t limit) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the fstat
  // check then refuses.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info;
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // Counts the bytes really read, so a file that grows meanwhile is still bounded. With a limit
    // of 100, 100 bytes pass and 101 do not.
    if (bytes.size() > limit) return std::nullopt;
  }
}

base::Status CopyInputToNewFile(base::ArchiveInput& from, const std::string& to) {
  UniqueFd fd(open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return HostError(errno);
  std::vector<char> buffer(1 << 20);
  for (std::uint64_t at = 0; at < from.size();) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), from.size() - at));
    base::Result<std::size_t> got = from.ReadAt(at, buffer.data(), n);
    if (!got.ok()) return got.status();
    // A short read fails here instead of writing what an earlier piece left in the rest of the
    // buffer.
    if (*got != n) return base::Status::Error(base::kReadFault);
    if (int err = WriteFully(fd.get(), buffer.data(), n); err != 0) return HostError(err);
    at += n;
  }
  return close(fd.release()) == 0 ? base::Status() : HostError(errno);
}

base::Status CopyToNewFile(const std::string& from, const std::string& to) {
  std::error_code error;
  // Without options copy_file refuses a target that exists.
  std::filesystem::copy_file(from, to, error);
  return error ? HostError(error.value()) : base::Status();
}

}  // namespace host
