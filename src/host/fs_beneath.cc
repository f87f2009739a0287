#include "host/fs_beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <iterator>

#include "base/path.h"
#include "host/errors.h"
#include "host/unique_fd.h"

namespace host {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit on link hops

std::atomic<bool> force_walk{false};
std::atomic<bool> openat2_missing{false};

std::deque<std::string> Split(std::string_view path) {
  std::vector<std::string> names = base::SplitPath(path, base::kHostSeparators);
  return std::deque<std::string>(std::make_move_iterator(names.begin()),
                                 std::make_move_iterator(names.end()));
}

std::string Join(const std::vector<std::string>& parts) {
  return base::JoinPath(parts, '/');
}

// The root as an O_PATH descriptor plus its canonical path, against which
// absolute link targets are checked.
struct Root {
  UniqueFd fd;
  std::string real;
};

int OpenRoot(const std::string& root, Root& out) {
  int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    int err = DosErrorFromErrno(errno);
    return err == 2 ? 3 : err;  // a vanished root is a missing path
  }
  out.fd.reset(fd);
  out.real = RealPath(root);
  if (out.real.empty()) return 3;
  return 0;
}

// Walks relative below the root, following links that stay inside it, and
// gives the equivalent path without links. Fails with 2 when the last
// component is absent (or a link leading outside), 3 when an earlier one is.
// Components a link brings in count as the link itself: whatever goes wrong
// while following a last-component link makes that component absent.
int Canonicalize(const Root& root, std::string_view relative,
                 std::vector<std::string>& done) {
  std::deque<std::string> todo = Split(relative);
  std::size_t requested_left = todo.size();  // of the caller's components
  done.clear();
  int hops = 0;
  while (!todo.empty()) {
    std::string name = std::move(todo.front());
    todo.pop_front();
    if (todo.size() < requested_left) requested_left = todo.size();
    const int absent = requested_left == 0 ? 2 : 3;
    if (name == ".") continue;
    if (name == "..") {
      // Only link targets bring "..": climbing above the root leaves it.
      if (done.empty()) return absent;
      done.pop_back();
      continue;
    }
    done.push_back(name);
    std::string path = Join(done);
    struct stat st;
    if (fstatat(root.fd.get(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      int err = DosErrorFromErrno(errno);
      return err == 2 ? absent : err;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++hops > kMaxLinks) return absent;
      char target[PATH_MAX];
      ssize_t n = readlinkat(root.fd.get(), path.c_str(), target,
                             sizeof target - 1);
      if (n < 0) return absent;
      std::string_view link(target, static_cast<std::size_t>(n));
      done.pop_back();
      if (!link.empty() && link.front() == '/') {
        std::string_view rest = link;
        // Every absolute target lies inside a root of "/".
        if (root.real != "/") {
          if (rest.substr(0, root.real.size()) != root.real) return absent;
          rest.remove_prefix(root.real.size());
          if (!rest.empty() && rest.front() != '/') return absent;
        }
        done.clear();
        link = rest;
      }
      std::deque<std::string> parts = Split(link);
      todo.insert(todo.begin(), parts.begin(), parts.end());
      continue;
    }
    if (!todo.empty() && !S_ISDIR(st.st_mode)) return absent;
  }
  return 0;
}

// Opens a link-free path below the root with flags, refusing any link.
int OpenStrict(const Root& root, const std::vector<std::string>& parts,
               int flags) {
  // openat2 refuses O_PATH together with anything but these three.
  flags |= O_CLOEXEC | O_NOFOLLOW | ((flags & O_PATH) ? 0 : O_NOCTTY);
  if (parts.empty()) {
    int fd = openat(root.fd.get(), ".", flags & ~O_NOFOLLOW);
    return fd >= 0 ? fd : -DosErrorFromErrno(errno);
  }
  std::string path = Join(parts);
  if (!force_walk && !openat2_missing) {
    struct open_how how = {};
    how.flags = static_cast<unsigned>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, root.fd.get(), path.c_str(), &how,
                      sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS) return -DosErrorFromErrno(errno);
    openat2_missing = true;
  }
  UniqueFd dir(dup(root.fd.get()));
  if (dir.get() < 0) return -DosErrorFromErrno(errno);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = openat(dir.get(), parts[i].c_str(),
                      O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return errno == ENOENT ? -3 : -DosErrorFromErrno(errno);
    dir.reset(next);
  }
  int fd = openat(dir.get(), parts.back().c_str(), flags);
  return fd >= 0 ? fd : -DosErrorFromErrno(errno);
}

EntryKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

}  // namespace

int StatBeneath(const std::string& root, std::string_view relative,
                EntryKind& kind) {
  Root r;
  if (int err = OpenRoot(root, r)) return err;
  std::vector<std::string> parts;
  if (int err = Canonicalize(r, relative, parts)) return err;
  UniqueFd fd(OpenStrict(r, parts, O_PATH));
  if (fd.get() < 0) return -fd.release();
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return DosErrorFromErrno(errno);
  kind = KindOf(st.st_mode);
  return 0;
}

int ListDirectory(const std::string& root, std::string_view relative,
                  std::vector<DirEntry>& entries) {
  entries.clear();
  Root r;
  if (int err = OpenRoot(root, r)) return err;
  std::vector<std::string> parts;
  if (int err = Canonicalize(r, relative, parts)) return err == 2 ? 3 : err;
  int fd = OpenStrict(r, parts, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return fd == -2 ? 3 : -fd;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int err = DosErrorFromErrno(errno);
    close(fd);
    return err;
  }
  std::string base = Join(parts);
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    DirEntry entry{name, EntryKind::kOther, name[0] == '.'};
    if (d->d_type == DT_REG) {
      entry.kind = EntryKind::kFile;
    } else if (d->d_type == DT_DIR) {
      entry.kind = EntryKind::kDirectory;
    } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
      std::string path = base.empty() ? name : base + "/" + name;
      if (StatBeneath(root, path, entry.kind) != 0) continue;
    }
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  return 0;
}

int OpenReadOnly(const std::string& root, std::string_view relative) {
  Root r;
  if (int err = OpenRoot(root, r)) return -err;
  std::vector<std::string> parts;
  if (int err = Canonicalize(r, relative, parts)) return -err;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is checked and
  // refused right after.
  UniqueFd fd(OpenStrict(r, parts, O_RDONLY | O_NONBLOCK));
  if (fd.get() < 0) return fd.get();
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return -DosErrorFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return -5;
  if (!S_ISREG(st.st_mode)) return -2;
  int fl = fcntl(fd.get(), F_GETFL);
  if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) {
    return -DosErrorFromErrno(errno);
  }
  return fd.release();
}

int OpenDirectoryBeneath(const std::string& root, std::string_view relative) {
  Root r;
  if (OpenRoot(root, r) != 0) return -3;
  std::vector<std::string> parts;
  if (Canonicalize(r, relative, parts) != 0) return -3;
  int fd = OpenStrict(r, parts, O_RDONLY | O_DIRECTORY);
  if (fd >= 0) return fd;
  return (fd == -2 || fd == -5) ? -3 : fd;
}

int MakeDirectoryBeneath(const std::string& root, std::string_view relative) {
  std::deque<std::string> all = Split(relative);
  if (all.empty()) return 5;  // the root exists already
  std::string name = all.back();
  if (name == "." || name == "..") return 5;
  std::size_t slash = relative.rfind('/');
  std::string parent(relative.substr(0, slash == std::string_view::npos ? 0 : slash));
  Root r;
  if (int err = OpenRoot(root, r)) return err;
  std::vector<std::string> parts;
  if (Canonicalize(r, parent, parts) != 0) return 3;
  UniqueFd dir(OpenStrict(r, parts, O_PATH | O_DIRECTORY));
  if (dir.get() < 0) return 3;
  if (mkdirat(dir.get(), name.c_str(), 0777) != 0) {
    return DosErrorFromErrno(errno == ENOENT ? ENOTDIR : errno);
  }
  return 0;
}

long ReadFile(int fd, void* buffer, std::size_t n) {
  ssize_t got;
  do {
    got = read(fd, buffer, n);
  } while (got < 0 && errno == EINTR);
  return got >= 0 ? static_cast<long>(got) : -DosErrorFromErrno(errno);
}

long SeekRelative(int fd, long delta) {
  off_t pos = lseek(fd, delta, SEEK_CUR);
  return pos >= 0 ? static_cast<long>(pos) : -DosErrorFromErrno(errno);
}

long long FileSize(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -DosErrorFromErrno(errno);
  return static_cast<long long>(st.st_size);
}

int CloseFile(int fd) {
  // The descriptor is gone even when close reports a failure (Linux).
  return close(fd) == 0 ? 0 : DosErrorFromErrno(errno);
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result = real;
  std::free(real);
  return result;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeDirectories(const std::string& path) {
  if (path.empty()) return 3;
  if (IsDirectory(path)) return 0;
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (int err = MakeDirectories(path.substr(0, slash))) return err;
  }
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    return DosErrorFromErrno(errno);
  }
  return IsDirectory(path) ? 0 : 5;
}

void ForceOpenatWalk(bool on) { force_walk = on; }

}  // namespace host
