// Making a batch of written files durable at once, as the extractors do:
// a data flush of each file of the batch (fdatasync, of those files only:
// never a flush of the whole file system, which would wait for every other
// program's data too), then, after the files are given their names, one
// flush of each folder that took a new name. The flushes of a batch all go
// to the kernel at once through io_uring, so that the disk takes them
// together (where io_uring is missing or refused, a few threads share
// them), and the batch can be flushed on a thread of its own while the
// next one is written. And how many files a batch may hold open: each
// holds its own descriptor, and maybe its folder's.
#ifndef DISKMENU_HOST_BATCH_FLUSH_H_
#define DISKMENU_HOST_BATCH_FLUSH_H_

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/status.h"
#include "host/unique_fd.h"

namespace host {

// The number of descriptors the process may have open at once (its soft
// limit); nullopt when there is none or it cannot be read.
std::optional<std::size_t> OpenDescriptorLimit();

// Raises the soft limit on open descriptors to `wanted` (or the hard
// limit, if lower) while it lives, and puts the old one back after: a run
// that holds thousands of files open, each waiting for its flush, gets
// large batches where the hard limit allows them.
class RaisedDescriptorLimit {
 public:
  // As many as the hard limit allows.
  static constexpr std::size_t kHardLimit = static_cast<std::size_t>(-1);
  explicit RaisedDescriptorLimit(std::size_t wanted);
  ~RaisedDescriptorLimit();
  RaisedDescriptorLimit(const RaisedDescriptorLimit&) = delete;
  RaisedDescriptorLimit& operator=(const RaisedDescriptorLimit&) = delete;

 private:
  bool raised_ = false;
  std::size_t old_ = 0;
};

// How FlushFiles hands the flushes to the kernel.
enum class FlushWay {
  kBest,     // all at once through io_uring; the threads where it is refused
  kThreads,  // a few at once, each on a thread of its own
};

// Flushes the data of each file (descriptors open for writing) to the
// disk: starts the writing of every file first, then flushes them several
// at once (through io_uring, or on threads that block every signal). One
// status per file, in order: ok, or the DOS error number of its flush.
std::vector<base::Status> FlushFiles(const std::vector<int>& file_fds,
                                     FlushWay way = FlushWay::kBest);

// FlushFiles on a thread of its own, one batch at a time, so that the
// caller writes the next batch while the disk takes this one. The thread
// blocks every signal: they stay the main thread's to handle.
class BackgroundFlush {
 public:
  BackgroundFlush() = default;
  ~BackgroundFlush();  // waits for a flush under way
  BackgroundFlush(const BackgroundFlush&) = delete;
  BackgroundFlush& operator=(const BackgroundFlush&) = delete;

  // Starts flushing the files, which stay open until Wait returns. The flush started before must have been waited
  // for (the program stops otherwise: its result would be lost). Without a
  // thread (none can be made) the flush is done here and now.
  void Start(std::vector<int> file_fds);
  // Waits for the flush started last: one status per file of it, as
  // FlushFiles gives them (none when no flush was started).
  std::vector<base::Status> Wait();
  bool running() const { return started_; }

 private:
  std::thread thread_;
  std::vector<int> file_fds_;
  std::vector<base::Status> result_;
  bool started_ = false;
};

// The folders that took new names in a batch, each flushed once by Flush.
class FolderFlushes {
 public:
  // Remembers the folder (by its own descriptor, kept open), unless it is
  // one already remembered. The descriptors given between two flushes must
  // all be open at once: the same number twice in a row is one folder.
  void Add(int folder_fd);
  // Flushes each folder remembered, in no set order, and forgets them. A
  // failure is not reported: the data is on the disk already.
  void Flush();

 private:
  std::set<std::pair<dev_t, ino_t>> known_;
  std::vector<UniqueFd> folders_;
  int last_ = -1;
};

}  // namespace host

#endif  // DISKMENU_HOST_BATCH_FLUSH_H_
