// Making a batch of written files durable at once, as the extractors do at
// the end of a run: one flush of each file system the files are on
// (syncfs), then, after the files are renamed into place, one flush of each
// folder that took a new name. And how many files a batch may hold open:
// each holds its folder's descriptor.
#ifndef DISKMENU_HOST_BATCH_FLUSH_H_
#define DISKMENU_HOST_BATCH_FLUSH_H_

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/status.h"
#include "host/unique_fd.h"

namespace host {

// The number of descriptors the process may have open at once (its soft
// limit); nullopt when there is none or it cannot be read.
std::optional<std::size_t> OpenDescriptorLimit();

// Flushes every file system that holds one of the folders (descriptors),
// each once. Ok, or the DOS error number of the first flush that failed
// (the others are still tried).
base::Status FlushFileSystems(const std::vector<int>& folder_fds);

// The folders that took new names in a batch, each flushed once by Flush.
class FolderFlushes {
 public:
  // Remembers the folder (by its own descriptor, kept open), unless it is
  // one already remembered.
  void Add(int folder_fd);
  // Flushes each folder remembered, in no set order, and forgets them. A
  // failure is not reported: the data is on the disk already.
  void Flush();

 private:
  std::set<std::pair<dev_t, ino_t>> known_;
  std::vector<UniqueFd> folders_;
};

}  // namespace host

#endif  // DISKMENU_HOST_BATCH_FLUSH_H_
