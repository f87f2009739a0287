// The one place where host errors (errno) become DOS error numbers.
#ifndef DISKMENU_HOST_ERRORS_H_
#define DISKMENU_HOST_ERRORS_H_

#include "base/status.h"

namespace host {

// ENOENT -> 2, ENOTDIR/ELOOP/ENAMETOOLONG -> 3, EMFILE/ENFILE -> 4,
// EACCES/EPERM/EEXIST/EISDIR/ENOTEMPTY/EXDEV -> 5, ENOMEM/E2BIG -> 8,
// ENOEXEC -> 11, EROFS -> 19 (a file system mounted read-only is a
// write-protected disk), ENOSPC/EDQUOT/EFBIG -> 39 (disk full), EIO and
// anything else -> 31 (general failure).
int DosErrorFromErrno(int err);

// The failure `err` (an errno, not 0) as a Status of its DOS error number.
base::Status HostError(int err);

}  // namespace host

#endif  // DISKMENU_HOST_ERRORS_H_
