#include "host/batch_flush.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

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
  // Without a hard limit, "as many as it allows" is the most the kernel
  // lets a process have by default.
  if (wanted == kHardLimit && limit.rlim_max == RLIM_INFINITY) wanted = 1 << 20;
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

namespace {

// Flushes of one batch under way at once: enough for the disk to take
// them together (a flush that waits for a commit already under way costs
// nothing more), few enough that the threads cost little.
constexpr std::size_t kFlushThreads = 8;

// Runs `work` here and on up to `count` - 1 more threads, which start with
// every signal blocked (a signal is the calling thread's to handle); a
// thread that cannot be made leaves its share to the others.
void OnThreads(std::size_t count, const std::function<void()>& work) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  work();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace

std::vector<base::Status> FlushFiles(const std::vector<int>& file_fds) {
  std::vector<base::Status> results(file_fds.size());
  std::atomic<std::size_t> next{0};
  // Each thread takes the next file not yet taken, in order: the files
  // written first, whose data went to the disk first, are waited for first.
  const auto work = [&] {
    for (std::size_t i; (i = next++) < file_fds.size();) {
      if (fdatasync(file_fds[i]) != 0) results[i] = HostError(errno);
    }
  };
  OnThreads(std::min(kFlushThreads, file_fds.size()), work);
  return results;
}

BackgroundFlush::~BackgroundFlush() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundFlush::Start(std::vector<int> file_fds) {
  // The result of the flush under way would be lost: the caller waits
  // for it first, always.
  if (started_) std::abort();
  started_ = true;
  // The thread starts with every signal blocked: a signal meant for the
  // process is always taken by the main thread, which cleans up.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  file_fds_ = std::move(file_fds);
  try {
    thread_ = std::thread([this] { result_ = FlushFiles(file_fds_); });
  } catch (const std::system_error&) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    result_ = FlushFiles(file_fds_);
    return;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

std::vector<base::Status> BackgroundFlush::Wait() {
  if (!started_) return {};
  if (thread_.joinable()) thread_.join();
  started_ = false;
  file_fds_.clear();
  return std::exchange(result_, {});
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
