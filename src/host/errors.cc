#include "host/errors.h"

#include <cerrno>

#include "base/error_code.h"

namespace host {

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return base::kFileNotFound;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return base::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return base::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ENOTEMPTY:
    case EXDEV:
      return base::kAccessDenied;
    case EROFS:
      return base::kWriteProtected;
    case ENOMEM:
    case E2BIG:
      return base::kNotEnoughMemory;
    case ENOEXEC:
      return base::kBadFormat;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return base::kDiskFull;
    default:
      return base::kGeneralFailure;
  }
}

base::Status HostError(int err) { return base::Status::Error(DosErrorFromErrno(err)); }

}  // namespace host
