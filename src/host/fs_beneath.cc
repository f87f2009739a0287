#include "host/fs_beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <iterator>

#include "base/error_code.h"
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

base::Status OpenRoot(const std::string& root, Root& out) {
  int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int err = DosErrorFromErrno(errno);
    // A vanished root is a missing path.
    return base::Status::Error(err == base::kFileNotFound ? base::kPathNotFound : err);
  }
  out.fd.reset(fd);
  out.real = RealPath(root);
  if (out.real.empty()) return base::Status::Error(base::kPathNotFound);
  return base::Status();
}

// Walks relative below the root, following links that stay inside it, and
// gives the equivalent path without links. Fails with 2 when the last
// component is absent (or a link leading outside), 3 when an earlier one is.
// Components a link brings in count as the link itself: whatever goes wrong
// while following a last-component link makes that component absent.
base::Status Canonicalize(const Root& root, std::string_view relative,
                          std::vector<std::string>& done) {
  std::deque<std::string> todo = Split(relative);
  std::size_t requested_left = todo.size();  // of the caller's components
  done.clear();
  int hops = 0;
  while (!todo.empty()) {
    std::string name = std::move(todo.front());
    todo.pop_front();
    if (todo.size() < requested_left) requested_left = todo.size();
    const base::Status absent = base::Status::Error(
        requested_left == 0 ? base::kFileNotFound : base::kPathNotFound);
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
      const int err = DosErrorFromErrno(errno);
      return err == base::kFileNotFound ? absent : base::Status::Error(err);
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
  return base::Status();
}

// Opens a link-free path below the root with flags, refusing any link.
base::Result<int> OpenStrict(const Root& root, const std::vector<std::string>& parts,
                             int flags) {
  // openat2 refuses O_PATH together with anything but these three.
  flags |= O_CLOEXEC | O_NOFOLLOW | ((flags & O_PATH) ? 0 : O_NOCTTY);
  if (parts.empty()) {
    int fd = openat(root.fd.get(), ".", flags & ~O_NOFOLLOW);
    if (fd < 0) return HostError(errno);
    return fd;
  }
  std::string path = Join(parts);
  if (!force_walk && !openat2_missing) {
    struct open_how how = {};
    how.flags = static_cast<unsigned>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd = syscall(SYS_openat2, root.fd.get(), path.c_str(), &how,
                      sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno != ENOSYS) return HostError(errno);
    openat2_missing = true;
  }
  // Without openat2 nothing in the kernel keeps the walk beneath the root:
  // a ".." would climb out of it.
  if (std::find(parts.begin(), parts.end(), "..") != parts.end()) {
    return base::Status::Error(base::kPathNotFound);
  }
  UniqueFd dir(dup(root.fd.get()));
  if (dir.get() < 0) return HostError(errno);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = openat(dir.get(), parts[i].c_str(),
                      O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      return errno == ENOENT ? base::Status::Error(base::kPathNotFound) : HostError(errno);
    }
    dir.reset(next);
  }
  int fd = openat(dir.get(), parts.back().c_str(), flags);
  if (fd < 0) return HostError(errno);
  return fd;
}

EntryKind EntryKindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

}  // namespace

base::Result<int> OpenStrictlyBeneath(const std::string& root, std::string_view relative,
                                      int flags) {
  Root r;
  if (base::Status s = OpenRoot(root, r); !s.ok()) return s;
  return OpenStrict(r, base::SplitPath(relative, base::kHostSeparators), flags);
}

namespace {

// The status of what lies at the path, found as every open here finds it.
base::Status StatResolved(const std::string& root, std::string_view relative, struct stat& st) {
  Root r;
  if (base::Status s = OpenRoot(root, r); !s.ok()) return s;
  std::vector<std::string> parts;
  if (base::Status s = Canonicalize(r, relative, parts); !s.ok()) return s;
  base::Result<int> opened = OpenStrict(r, parts, O_PATH);
  if (!opened.ok()) return opened.status();
  UniqueFd fd(*opened);
  if (fstat(fd.get(), &st) != 0) return HostError(errno);
  return base::Status();
}

}  // namespace

base::Result<EntryKind> StatBeneath(const std::string& root, std::string_view relative) {
  struct stat st;
  if (base::Status s = StatResolved(root, relative, st); !s.ok()) return s;
  return EntryKindOfMode(st.st_mode);
}

base::Result<std::int64_t> ModificationTimeBeneath(const std::string& root,
                                                   std::string_view relative) {
  struct stat st;
  if (base::Status s = StatResolved(root, relative, st); !s.ok()) return s;
  return static_cast<std::int64_t>(st.st_mtime);
}

base::Status ListDirectory(const std::string& root, std::string_view relative,
                           std::vector<DirEntry>& entries) {
  entries.clear();
  // The folder to list is on the way to its entries: absent, it is a
  // missing path.
  const auto as_path = [](base::Status s) {
    return s.error() == base::kFileNotFound ? base::Status::Error(base::kPathNotFound) : s;
  };
  Root r;
  if (base::Status s = OpenRoot(root, r); !s.ok()) return s;
  std::vector<std::string> parts;
  if (base::Status s = Canonicalize(r, relative, parts); !s.ok()) return as_path(s);
  base::Result<int> opened = OpenStrict(r, parts, O_RDONLY | O_DIRECTORY);
  if (!opened.ok()) return as_path(opened.status());
  const int fd = *opened;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    base::Status failure = HostError(errno);
    close(fd);
    return failure;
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
      base::Result<EntryKind> kind = StatBeneath(root, path);
      if (!kind.ok()) continue;
      entry.kind = *kind;
    }
    entries.push_back(std::move(entry));
  }
  closedir(dir);
  return base::Status();
}

base::Status ListDirectoryStrictly(const std::string& root, std::string_view relative,
                                   std::vector<DirEntry>& entries) {
  entries.clear();
  const base::Status missing = base::Status::Error(base::kPathNotFound);
  Root r;
  r.fd.reset(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (r.fd.get() < 0) return missing;
  base::Result<int> opened =
      OpenStrict(r, base::SplitPath(relative, base::kHostSeparators), O_RDONLY | O_DIRECTORY);
  if (!opened.ok()) return missing;
  DIR* dir = fdopendir(*opened);
  if (dir == nullptr) {
    base::Status failure = HostError(errno);
    close(*opened);
    return failure;
  }
  base::Status status;
  while (dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
      status = base::Status::Error(base::kAccessDenied);
      entries.clear();
      break;
    }
    const EntryKind kind = d->d_type == DT_REG   ? EntryKind::kFile
                           : d->d_type == DT_DIR ? EntryKind::kDirectory
                                                 : EntryKind::kOther;
    entries.push_back(DirEntry{name, kind, name[0] == '.'});
  }
  closedir(dir);
  return status;
}

base::Result<int> OpenReadOnly(const std::string& root, std::string_view relative) {
  Root r;
  if (base::Status s = OpenRoot(root, r); !s.ok()) return s;
  std::vector<std::string> parts;
  if (base::Status s = Canonicalize(r, relative, parts); !s.ok()) return s;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is checked and
  // refused right after.
  base::Result<int> opened = OpenStrict(r, parts, O_RDONLY | O_NONBLOCK);
  if (!opened.ok()) return opened;
  UniqueFd fd(*opened);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return HostError(errno);
  if (S_ISDIR(st.st_mode)) return base::Status::Error(base::kAccessDenied);
  if (!S_ISREG(st.st_mode)) return base::Status::Error(base::kFileNotFound);
  int fl = fcntl(fd.get(), F_GETFL);
  if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return HostError(errno);
  return fd.release();
}

base::Result<int> OpenFileStrictly(const std::string& root, std::string_view relative) {
  Root r;
  r.fd.reset(open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (r.fd.get() < 0) return base::Status::Error(base::kPathNotFound);
  // O_NONBLOCK keeps a FIFO from blocking the open; only a regular file is
  // kept, and reads of one ignore the flag.
  base::Result<int> opened =
      OpenStrict(r, base::SplitPath(relative, base::kHostSeparators), O_RDONLY | O_NONBLOCK);
  if (!opened.ok()) return opened.status();  // a link on the way: 3, as a missing path
  UniqueFd fd(*opened);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return HostError(errno);
  if (S_ISDIR(st.st_mode)) return base::Status::Error(base::kAccessDenied);
  if (!S_ISREG(st.st_mode)) return base::Status::Error(base::kFileNotFound);
  return fd.release();
}

base::Result<int> OpenDirectoryBeneath(const std::string& root, std::string_view relative) {
  const base::Status missing = base::Status::Error(base::kPathNotFound);
  Root r;
  if (!OpenRoot(root, r).ok()) return missing;
  std::vector<std::string> parts;
  if (!Canonicalize(r, relative, parts).ok()) return missing;
  base::Result<int> fd = OpenStrict(r, parts, O_RDONLY | O_DIRECTORY);
  if (fd.error() == base::kFileNotFound || fd.error() == base::kAccessDenied) return missing;
  return fd;
}

base::Result<int> OpenHostFolder(const std::string& path) {
  const int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return base::Status::Error(base::kPathNotFound);
  return fd;
}

base::Status MakeDirectoryBeneath(const std::string& root, std::string_view relative) {
  const base::Status taken = base::Status::Error(base::kAccessDenied);
  const base::Status missing = base::Status::Error(base::kPathNotFound);
  std::deque<std::string> all = Split(relative);
  if (all.empty()) return taken;  // the root exists already
  std::string name = all.back();
  if (name == "." || name == "..") return taken;
  std::size_t slash = relative.rfind('/');
  std::string parent(relative.substr(0, slash == std::string_view::npos ? 0 : slash));
  Root r;
  if (base::Status s = OpenRoot(root, r); !s.ok()) return s;
  std::vector<std::string> parts;
  if (!Canonicalize(r, parent, parts).ok()) return missing;
  base::Result<int> opened = OpenStrict(r, parts, O_PATH | O_DIRECTORY);
  if (!opened.ok()) return missing;
  UniqueFd dir(*opened);
  if (mkdirat(dir.get(), name.c_str(), 0777) != 0) {
    return HostError(errno == ENOENT ? ENOTDIR : errno);
  }
  return base::Status();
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

base::Status MakeDirectories(const std::string& path) {
  if (path.empty()) return base::Status::Error(base::kPathNotFound);
  if (IsDirectory(path)) return base::Status();
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (base::Status s = MakeDirectories(path.substr(0, slash)); !s.ok()) return s;
  }
  if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return HostError(errno);
  if (!IsDirectory(path)) return base::Status::Error(base::kAccessDenied);
  return base::Status();
}

void ForceOpenatWalk(bool on) { force_walk = on; }

}  // namespace host
