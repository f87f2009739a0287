#include "host/file_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "host/errors.h"

namespace host {

base::Result<std::unique_ptr<FileInput>> FileInput::Adopt(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    const int error = DosErrorFromErrno(errno);
    close(fd);
    return base::Status::Error(error);
  }
  return std::unique_ptr<FileInput>(
      new FileInput(fd, static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0))));
}

FileInput::~FileInput() { close(fd_); }

base::Result<std::size_t> FileInput::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  // The size is the one learnt at opening: a file that grows meanwhile is
  // read as it was, one that shrinks ends early.
  if (offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = pread(fd_, static_cast<char*>(buffer) + got, n - got,
                      static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (got > 0) break;
      return HostError(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

}  // namespace host
