// The one place where host errors (errno) become DOS error numbers.
#ifndef DISKMENU_HOST_ERRORS_H_
#define DISKMENU_HOST_ERRORS_H_

#include "base/status.h"

namespace host {

// ENOENT -> 2, ENOTDIR -> 3, EMFILE/ENFILE -> 4, EACCES/EPERM/EEXIST/EROFS/
// EISDIR -> 5, ENOMEM -> 8, ENOEXEC -> 11, ENOSPC -> 39 (disk full), EIO
// and anything else -> 31 (general failure).
int DosErrorFromErrno(int err);

// The failure `err` (an errno, not 0) as a Status of its DOS error number.
base::Status HostError(int err);

}  // namespace host

#endif  // DISKMENU_HOST_ERRORS_H_
