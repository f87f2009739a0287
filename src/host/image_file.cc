/*
 * Opens first and checks the type on the descriptor, so the file checked is the file returned even
 * if the path is replaced meanwhile.
 */
#include "host/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/error_code.h"
#include "host/errors.h"

namespace host {

base::Result<int> OpenFileReadOnly(const std::string& path) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return HostError(errno);
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = DosErrorFromErrno(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = base::kAccessDenied;
  } else if (!S_ISREG(st.st_mode)) {
    error = base::kFileNotFound;
  } else {
    // F_SETFL replaces the status flags, so the current ones are read and only O_NONBLOCK is
    // cleared.
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      error = DosErrorFromErrno(errno);
    }
  }
  if (error != 0) {
    // error already holds the code, so close may change errno.
    close(fd);
    return base::Status::Error(error);
  }
  return fd;
}

}  // namespace host
