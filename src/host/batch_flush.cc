#include "host/batch_flush.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "host/errors.h"

namespace host {

std::optional<std::size_t> OpenDescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

RaisedDescriptorLimit::RaisedDescriptorLimit(std::size_t wanted) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= wanted) {
    return;
  }
  old_ = static_cast<std::size_t>(limit.rlim_cur);
  const rlim_t raised = limit.rlim_max == RLIM_INFINITY ? wanted
                                                        : std::min<rlim_t>(limit.rlim_max, wanted);
  if (raised <= limit.rlim_cur) return;
  limit.rlim_cur = raised;
  raised_ = setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

RaisedDescriptorLimit::~RaisedDescriptorLimit() {
  struct rlimit limit;
  if (!raised_ || getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = old_;
  setrlimit(RLIMIT_NOFILE, &limit);
}

base::Status FlushFileSystems(const std::vector<int>& folder_fds) {
  std::set<dev_t> devices;
  base::Status result;
  int last = -1;
  for (const int fd : folder_fds) {
    // Files of one folder come one after another, with its descriptor.
    if (fd == last) continue;
    last = fd;
    struct stat st;
    if (fstat(fd, &st) != 0 || !devices.insert(st.st_dev).second) continue;
    if (syncfs(fd) != 0 && result.ok()) result = HostError(errno);
  }
  return result;
}

BackgroundFlush::~BackgroundFlush() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundFlush::Start(std::vector<int> folder_fds) {
  // The result of the flush under way would be lost: the caller waits
  // for it first, always.
  if (started_) std::abort();
  started_ = true;
  // The thread starts with every signal blocked: a signal meant for the
  // process is always taken by the main thread, which cleans up.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  folder_fds_ = std::move(folder_fds);
  try {
    thread_ = std::thread([this] { result_ = FlushFileSystems(folder_fds_); });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    result_ = FlushFileSystems(folder_fds_);
    return;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

base::Status BackgroundFlush::Wait() {
  if (!started_) return base::Status();
  if (thread_.joinable()) thread_.join();
  started_ = false;
  base::Status result = result_;
  result_ = base::Status();
  return result;
}

void FolderFlushes::Add(int folder_fd) {
  if (folder_fd == last_) return;
  last_ = folder_fd;
  struct stat st;
  if (fstat(folder_fd, &st) != 0 || !known_.insert({st.st_dev, st.st_ino}).second) return;
  folders_.emplace_back(fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
}

void FolderFlushes::Flush() {
  for (const UniqueFd& folder : folders_) {
    if (folder.valid()) fsync(folder.get());
  }
  folders_.clear();
  known_.clear();
  last_ = -1;
}

}  // namespace host
