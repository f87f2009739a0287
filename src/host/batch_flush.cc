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

#ifdef DISKMENU_HAVE_URING
#include <liburing.h>
#endif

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

// Flushes the files at `which` (indices into file_fds) on up to
// kFlushThreads threads; results[i] receives each one's outcome.
void FlushOnThreads(const std::vector<int>& file_fds, const std::vector<std::size_t>& which,
                    std::vector<base::Status>& results) {
  std::atomic<std::size_t> next{0};
  // Each thread takes the next file not yet taken, in order: the files
  // written first, whose data went to the disk first, are waited for first.
  const auto work = [&] {
    for (std::size_t k; (k = next++) < which.size();) {
      const std::size_t i = which[k];
      if (fdatasync(file_fds[i]) != 0) results[i] = HostError(errno);
    }
  };
  OnThreads(std::min(kFlushThreads, which.size()), work);
}

#ifdef DISKMENU_HAVE_URING
// Flushes in flight through one ring at once: a whole batch, up to this
// many. The kernel runs them on workers of its own, as many as the disk's
// queues can use, and the disk takes the flushes that meet together.
constexpr unsigned kRingEntries = 4096;

// The kernel refused io_uring (not built in, disabled, or a seccomp
// policy): the threads flush from then on, without a word.
std::atomic<bool> g_ring_refused{false};

// Flushes the files through io_uring, all at once up to kRingEntries
// (fdatasync's flush, IORING_FSYNC_DATASYNC); results[i] receives each one's
// outcome. The files the kernel never took (no ring, a failed submission,
// an operation it does not know) are put in *left, for the threads: their
// flush never started, so flushing them again loses no error. A flush the
// kernel took and whose outcome cannot be read fails (5): its file is never
// named on a guess.
void FlushOnRing(const std::vector<int>& file_fds, std::vector<base::Status>& results,
                 std::vector<std::size_t>* left) {
  const std::size_t count = file_fds.size();
  const auto all_left = [&](std::size_t from) {
    for (std::size_t i = from; i < count; ++i) left->push_back(i);
  };
  if (count == 0) return;
  if (g_ring_refused.load()) return all_left(0);
  // At most `entries` in flight: the completion queue (twice as long)
  // never overflows.
  const unsigned entries = static_cast<unsigned>(std::min<std::size_t>(count, kRingEntries));
  struct io_uring ring;
  if (const int err = io_uring_queue_init(entries, &ring, 0); err != 0) {
    if (err == -ENOSYS || err == -EPERM || err == -EACCES) g_ring_refused = true;
    return all_left(0);
  }
  std::vector<bool> in_kernel(count, false);  // taken by the kernel, not yet complete
  std::size_t next = 0;     // the files before it were put on the ring
  std::size_t pending = 0;  // put on the ring and not yet complete
  bool broken = false;      // the ring failed: nothing more goes on it
  while (pending > 0 || (!broken && next < count)) {
    while (!broken && next < count && pending < entries) {
      struct io_uring_sqe* sqe = io_uring_get_sqe(&ring);
      if (sqe == nullptr) break;
      io_uring_prep_fsync(sqe, file_fds[next], IORING_FSYNC_DATASYNC);
      sqe->user_data = next;
      in_kernel[next] = true;
      ++next;
      ++pending;
    }
    struct io_uring_cqe* first = nullptr;
    const int rc = broken ? io_uring_wait_cqe(&ring, &first) : io_uring_submit_and_wait(&ring, 1);
    if (rc < 0 && rc != -EINTR) {
      if (broken) break;  // the outcomes still under way cannot be read
      broken = true;
      // The entries the kernel did not take are the last ones put on the
      // ring: they go to the threads.
      const unsigned untaken = io_uring_sq_ready(&ring);
      for (std::size_t i = next - untaken; i < next; ++i) {
        in_kernel[i] = false;
        left->push_back(i);
      }
      pending -= untaken;
      all_left(next);
      next = count;
      continue;
    }
    unsigned head = 0;
    unsigned seen = 0;
    struct io_uring_cqe* cqe = nullptr;
    io_uring_for_each_cqe(&ring, head, cqe) {
      ++seen;
      const std::size_t i = static_cast<std::size_t>(cqe->user_data);
      if (i >= count || !in_kernel[i]) continue;
      in_kernel[i] = false;
      --pending;
      const int res = cqe->res;
      // A kernel that does not know the operation (or its flag) says so
      // before it starts it: the thread's fdatasync flushes the file.
      if (res == -EINVAL || res == -EOPNOTSUPP) {
        left->push_back(i);
      } else if (res < 0) {
        results[i] = HostError(-res);
      }
    }
    io_uring_cq_advance(&ring, seen);
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (in_kernel[i]) results[i] = HostError(EIO);
  }
  io_uring_queue_exit(&ring);
}
#endif

}  // namespace

std::vector<base::Status> FlushFiles(const std::vector<int>& file_fds, FlushWay way) {
  std::vector<base::Status> results(file_fds.size());
  std::vector<std::size_t> left;
  // The disk starts writing every file of the batch first, so that their
  // blocks are given out together (on a journalling file system, in one
  // transaction that the first flush commits for all), and the flushes
  // find the data on its way. On a background flush this is off the
  // writer's thread. Only a start: a failure shows in the flush.
  for (const int fd : file_fds) sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#ifdef DISKMENU_HAVE_URING
  if (way == FlushWay::kBest) {
    FlushOnRing(file_fds, results, &left);
  } else {
    for (std::size_t i = 0; i < file_fds.size(); ++i) left.push_back(i);
  }
#else
  static_cast<void>(way);
  for (std::size_t i = 0; i < file_fds.size(); ++i) left.push_back(i);
#endif
  FlushOnThreads(file_fds, left, results);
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
