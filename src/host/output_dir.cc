#include "host/output_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/error_code.h"
#include "host/errors.h"
#include "host/exit_path.h"
#include "host/unique_fd.h"

namespace host {
namespace {

// The temporary files being written, for the clean-up on the way out: only
// async-signal-safe state (descriptors and fixed buffers). Slots come in
// blocks that are never freed; a new block is linked in once it is ready,
// so the clean-up can walk them whenever it runs.
struct PendingSlot {
  volatile sig_atomic_t active;
  int dir_fd;
  char name[64];
};
struct PendingBlock {
  PendingSlot slots[32];
  std::atomic<PendingBlock*> next;
};
PendingBlock g_pending_files;

// Where the search for a free slot starts: the block the last one came
// from. Files are placed and discarded mostly in the order they were
// started, so the slots behind it are the ones freed first, and a run of
// thousands of waiting files takes no longer per file than a run of one.
PendingBlock* g_search_from = &g_pending_files;

// A slot that is not in use (the program has one thread): from the block
// of the last one to the end, then from the first block; a new block when
// all are in use.
PendingSlot* FreeSlot() {
  PendingBlock* start = g_search_from;
  for (PendingBlock* block = start;;) {
    for (PendingSlot& slot : block->slots) {
      if (!slot.active) {
        g_search_from = block;
        return &slot;
      }
    }
    PendingBlock* next = block->next.load();
    if (next == nullptr) next = &g_pending_files;
    if (next == start) {
      // Every block is full: a new one at the end of the list.
      PendingBlock* last = block;
      while (last->next.load() != nullptr) last = last->next.load();
      last->next.store(new PendingBlock{});
      next = last->next.load();
    }
    block = next;
  }
}

// The clean-up: every temporary file being written goes.
void RemovePendingFiles(void*) {
  for (PendingBlock* block = &g_pending_files; block != nullptr;
       block = block->next.load()) {
    for (PendingSlot& slot : block->slots) {
      if (slot.active) unlinkat(slot.dir_fd, slot.name, 0);
      slot.active = 0;
    }
  }
}

std::atomic<unsigned> g_temp_counter{0};

// The disk starts writing a file's data every this many bytes as it is
// written, so that a large member is mostly on the disk when it ends.
constexpr std::uint64_t kWritebackRange = 4 << 20;

// This process's id in the temporary names, asked for once.
long ProcessId() {
  static const long pid = static_cast<long>(getpid());
  return pid;
}

// A name the file system cannot hold is told apart from a missing path,
// which is all DOS would say: the member fails with its own reason and the
// run goes on.
int DosError(int err) { return err == ENAMETOOLONG ? base::kNameTooLong : DosErrorFromErrno(err); }

// A free slot holding a fresh hidden name for a file of dir_fd, published
// before the file exists, so that a signal can never leave it behind
// (removing a name that is not there yet is harmless).
PendingSlot* PublishTemporary(int dir_fd) {
  PendingSlot* slot = FreeSlot();
  char temp[sizeof slot->name];
  std::snprintf(temp, sizeof temp, ".diskmenu-%ld-%u.tmp", ProcessId(), g_temp_counter++);
  slot->dir_fd = dir_fd;
  std::memcpy(slot->name, temp, sizeof temp);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  slot->active = 1;
  return slot;
}

// An unnamed file is named through its descriptor: directly where the
// kernel allows it for the file's own creator (AT_EMPTY_PATH), otherwise
// through /proc/self/fd. Without /proc neither may work, so unnamed files
// are used only when /proc/self/fd is there.
std::atomic<bool> g_empty_path_refused{false};

bool CanNameUnnamedFiles() {
  static const bool proc = access("/proc/self/fd", X_OK) == 0;
  return proc;
}

}  // namespace

PendingFile::PendingFile(std::shared_ptr<const UniqueFd> folder, int fd, std::string temp_name,
                         std::string name, void* slot, Placement placement,
                         bool name_through_proc)
    : folder_(std::move(folder)), fd_(fd), temp_name_(std::move(temp_name)),
      name_(std::move(name)), slot_(slot), placement_(placement),
      name_through_proc_(name_through_proc) {}

PendingFile::~PendingFile() { Discard(); }

base::Status PendingFile::Write(std::string_view data) {
  if (done_ || finished_) return base::Status::Error(base::kBadFileNumber);
  const int err = WriteFully(fd_, data.data(), data.size());
  if (err != 0) return base::Status::Error(DosError(err));
  written_ += data.size();
  if (written_ - writeback_from_ >= kWritebackRange) StartWriteback();
  return base::Status();
}

base::Status PendingFile::Finish(std::int64_t mtime, bool flush) {
  if (done_ || finished_) return base::Status::Error(base::kBadFileNumber);
  int result = 0;
  if (flush && fsync(fd_) != 0) result = DosError(errno);
  // The caller flushes later (host/batch_flush.h), and starts the writing
  // of the rest of the data then, for the whole batch at once: a start per
  // small file here would cost the writer a call to the disk each.
  if (result == 0 && mtime >= 0) {
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(mtime);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    futimens(fd_, times);  // a time that cannot be set leaves the file good
  }
  finished_ = true;
  // A file the caller flushes stays open for that (an unnamed one also
  // because it lives only while it is open): it is closed once named.
  if (flush && placement_ != Placement::kUnnamed) {
    if (close(fd_) != 0 && result == 0) result = DosError(errno);
    fd_ = -1;
  }
  if (result != 0) Discard();
  return base::Status::FromNumber(result);
}

void PendingFile::StartWriteback() {
  if (written_ == writeback_from_) return;
  // Only a start: a failure shows in the flush that follows.
  sync_file_range(fd_, static_cast<off_t>(writeback_from_),
                  static_cast<off_t>(written_ - writeback_from_), SYNC_FILE_RANGE_WRITE);
  writeback_from_ = written_;
}

int PendingFile::LinkUnnamed(const char* name) const {
  const int dir_fd = folder_->get();
  if (!name_through_proc_ && !g_empty_path_refused.load()) {
    if (linkat(fd_, "", dir_fd, name, AT_EMPTY_PATH) == 0) return 0;
    // ENOENT: the kernel does not allow it to this process.
    if (errno != ENOENT) return errno;
    g_empty_path_refused = true;
  }
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd_);
  return linkat(AT_FDCWD, path, dir_fd, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int PendingFile::NameUnnamed() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    PendingSlot* slot = PublishTemporary(folder_->get());
    const int err = LinkUnnamed(slot->name);
    if (err == 0) {
      temp_name_ = slot->name;
      slot_ = slot;
      return 0;
    }
    slot->active = 0;
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

base::Status PendingFile::Place(bool replace, bool flush_folder) {
  if (done_ || !finished_) return base::Status::Error(base::kBadFileNumber);
  const int dir_fd = folder_->get();
  int err = 0;
  if (placement_ == Placement::kUnnamed && !replace) {
    // Linking takes the name only while nothing has it.
    err = LinkUnnamed(name_.c_str());
    if (err == EEXIST) return base::Status::Error(kFileExists);
  } else if (replace) {
    // An unnamed file takes a hidden name first: the rename then replaces
    // the old file in one step.
    if (temp_name_.empty()) err = NameUnnamed();
    if (err == 0 && renameat(dir_fd, temp_name_.c_str(), dir_fd, name_.c_str()) != 0) err = errno;
  } else {
    bool linked = placement_ == Placement::kLink;
    if (!linked && renameat2(dir_fd, temp_name_.c_str(), dir_fd, name_.c_str(),
                             RENAME_NOREPLACE) != 0) {
      err = errno;
      // A file system without the flag (NFS, some FUSE ones): a hard link
      // takes the name only while it is free, just as well.
      if (err == EINVAL || err == ENOSYS) linked = true;
    }
    if (linked) {
      err = 0;
      if (linkat(dir_fd, temp_name_.c_str(), dir_fd, name_.c_str(), 0) != 0) {
        err = errno;
      } else {
        unlinkat(dir_fd, temp_name_.c_str(), 0);
      }
    }
    if (err == EEXIST) return base::Status::Error(kFileExists);
  }
  if (err != 0) {
    Discard();
    return base::Status::Error(DosError(err));
  }
  // The data was flushed before the file was named (Finish, or the
  // caller's flush of the file), so closing reports nothing more.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (flush_folder) fsync(dir_fd);  // the new name itself reaches the disk
  if (slot_ != nullptr) static_cast<PendingSlot*>(slot_)->active = 0;
  done_ = true;
  return base::Status();
}

base::Status PendingFile::Commit(std::int64_t mtime) {
  if (base::Status s = Finish(mtime); !s.ok()) return s;
  return Place(true);
}

void PendingFile::Discard() {
  if (done_) return;
  if (fd_ >= 0) close(fd_);  // an unnamed file goes with its descriptor
  fd_ = -1;
  if (!temp_name_.empty()) unlinkat(folder_->get(), temp_name_.c_str(), 0);
  if (slot_ != nullptr) static_cast<PendingSlot*>(slot_)->active = 0;
  done_ = true;
}

namespace {

// ".diskmenu-<pid>-<n>.tmp": *pid receives <pid>.
bool ParsePendingName(const char* name, long* pid) {
  unsigned n = 0;
  int used = 0;
  return std::sscanf(name, ".diskmenu-%ld-%u.tmp%n", pid, &n, &used) == 2 &&
         name[used] == '\0' && *pid > 0;
}

bool IsPendingName(const std::string& name) {
  long pid = 0;
  return ParsePendingName(name.c_str(), &pid);
}

// A writer ended by SIGKILL (or a power cut) cannot remove its temporary
// file. The next extraction into the same folder removes those whose
// writer is gone: ".diskmenu-<pid>-<n>.tmp", a regular file, no process
// <pid>. A live process's files are left alone.
void RemoveOrphanedTemporaries(int dir_fd) {
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    long pid = 0;
    if (!ParsePendingName(entry->d_name, &pid)) continue;
    struct stat st;
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    unlinkat(dir_fd, entry->d_name, 0);
  }
  closedir(dir);
}

}  // namespace

base::Result<std::unique_ptr<OutputDirectory>> OutputDirectory::Open(
    const std::string& root, std::string_view relative, OutputOptions options) {
  base::Result<int> opened = OpenDirectoryBeneath(root, relative);
  if (!opened.ok()) return opened.status();
  const int fd = *opened;
  RemoveOrphanedTemporaries(fd);
  return std::unique_ptr<OutputDirectory>(new OutputDirectory(fd, options));
}

OutputDirectory::~OutputDirectory() = default;

base::Result<int> OutputDirectory::OpenChain(const std::vector<std::string>& dirs) const {
  int fd = root_fd();
  for (const std::string& dir : dirs) {
    int next = openat(fd, dir.c_str(),
                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int err = errno;
    if (fd != root_fd()) close(fd);
    if (next < 0) {
      // A link on the way (ELOOP) or a file (ENOTDIR) is not a folder.
      if (err == ELOOP || err == ENOTDIR) return base::Status::Error(base::kAccessDenied);
      return base::Status::Error(DosError(err == ENOENT ? ENOTDIR : err));
    }
    fd = next;
  }
  return fd;
}

OutputKind OutputDirectory::Lookup(const std::vector<std::string>& dirs,
                                   const std::string& name) const {
  base::Result<int> chain = OpenChain(dirs);
  if (!chain.ok()) return OutputKind::kAbsent;
  const int fd = *chain;
  struct stat st;
  int rc = fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  if (fd != root_fd()) close(fd);
  if (rc != 0) return OutputKind::kAbsent;
  if (S_ISREG(st.st_mode)) return OutputKind::kFile;
  if (S_ISDIR(st.st_mode)) return OutputKind::kDirectory;
  return OutputKind::kOther;
}

base::Status OutputDirectory::List(const std::vector<std::string>& dirs,
                                   std::vector<DirEntry>& entries) const {
  entries.clear();
  base::Result<int> opened = OpenChain(dirs);
  if (!opened.ok()) return opened.status();
  const int chain = *opened;
  int fd = openat(chain, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int err = errno;
  if (chain != root_fd()) close(chain);
  if (fd < 0) return base::Status::Error(DosError(err));
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    err = errno;
    close(fd);
    return base::Status::Error(DosError(err));
  }
  while (const dirent* d = readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == ".." || IsPendingName(name)) continue;
    EntryKind kind = EntryKind::kOther;
    unsigned char type = d->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
      }
    }
    if (type == DT_REG) kind = EntryKind::kFile;
    if (type == DT_DIR) kind = EntryKind::kDirectory;
    entries.push_back({name, kind, name[0] == '.'});
  }
  closedir(dir);
  return base::Status();
}

base::Status OutputDirectory::MakeDirectories(const std::vector<std::string>& dirs,
                                              std::size_t* failed_at) const {
  int fd = root_fd();
  int result = 0;
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    const char* dir = dirs[i].c_str();
    if (mkdirat(fd, dir, 0777) != 0 && errno != EEXIST) {
      result = DosError(errno);
    }
    int next = -1;
    if (result == 0) {
      next = openat(fd, dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (next < 0) {
        result = (errno == ELOOP || errno == ENOTDIR) ? base::kAccessDenied : DosError(errno);
      }
    }
    if (fd != root_fd()) close(fd);
    if (result != 0) {
      if (failed_at != nullptr) *failed_at = i;
      return base::Status::Error(result);
    }
    fd = next;
  }
  if (fd != root_fd()) close(fd);
  return base::Status();
}

base::Result<std::unique_ptr<PendingFile>> OutputDirectory::Create(
    const std::vector<std::string>& dirs, const std::string& name) const {
  base::Result<int> chain = OpenChain(dirs);
  if (!chain.ok()) return chain.status();
  const int dir_fd = *chain;
  // The directory's own descriptor is shared by the files written there;
  // a folder below it gets one of its own per file.
  const std::shared_ptr<const UniqueFd> folder =
      dir_fd == root_fd() ? root_ : std::make_shared<const UniqueFd>(dir_fd);
  const std::optional<Placement> forced = options_.placement;
  const bool unnamed = !forced ? !unnamed_refused_ && CanNameUnnamedFiles()
                               : *forced == Placement::kUnnamed;
  if (unnamed) {
    // No name, so nothing for a signal to leave behind or for anyone to
    // see half written; the name comes when it is placed.
    const int fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return std::make_unique<PendingFile>(folder, fd, "", name, nullptr, Placement::kUnnamed,
                                           options_.name_through_proc);
    }
    // A file system (or kernel) without unnamed files.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return base::Status::Error(DosError(errno));
    }
    unnamed_refused_ = true;
  }
  const Placement placement = forced == Placement::kLink ? Placement::kLink : Placement::kRename;
  for (int attempt = 0; attempt < 100; ++attempt) {
    PendingSlot* slot = PublishTemporary(dir_fd);
    const int fd = openat(dir_fd, slot->name,
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return std::make_unique<PendingFile>(folder, fd, slot->name, name, slot, placement);
    }
    slot->active = 0;
    if (errno != EEXIST) return base::Status::Error(DosError(errno));
  }
  return base::Status::Error(base::kAccessDenied);
}

void RemovePendingFileOnSignals() {
  static bool registered = false;
  if (!registered) {
    RegisterCleanup(RemovePendingFiles, nullptr, kOnEndingSignal | kOnCrash);
    registered = true;
  }
  // A write past the file size limit (ulimit -f) then fails with EFBIG and
  // the member is discarded like one on a full disk, instead of SIGXFSZ
  // ending the process with the temporary file left behind.
  signal(SIGXFSZ, SIG_IGN);
}

}  // namespace host
