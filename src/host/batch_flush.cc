#include "host/batch_flush.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/errors.h"

namespace host {

std::optional<std::size_t> OpenDescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(limit.rlim_cur);
}

base::Status FlushFileSystems(const std::vector<int>& folder_fds) {
  std::set<dev_t> devices;
  base::Status result;
  for (const int fd : folder_fds) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !devices.insert(st.st_dev).second) continue;
    if (syncfs(fd) != 0 && result.ok()) result = HostError(errno);
  }
  return result;
}

void FolderFlushes::Add(int folder_fd) {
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
}

}  // namespace host
