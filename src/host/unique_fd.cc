/*
 * Swaps the descriptor an owner holds, and repeats write() until a buffer is out or an error ends
 * the loop.
 */
#include "host/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace host {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

int WriteFully(int fd, const void* data, std::size_t size,
               std::size_t* written) {
  const int saved_errno = errno;
  const char* const begin = static_cast<const char*>(data);
  const char* p = begin;
  int result = 0;
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = errno;
      break;
    }
    // Trying again after 0 could loop forever.
    if (n == 0) {
      result = ENOSPC;
      break;
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  // Filled in on failure too.
  if (written != nullptr) *written = static_cast<std::size_t>(p - begin);
  errno = saved_errno;
  return result;
}

}  // namespace host
