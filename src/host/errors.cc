#include "host/errors.h"

#include <cerrno>

namespace host {

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY:
    case EXDEV:
      return 5;
    case ENOMEM:
    case E2BIG:
      return 8;
    case ENOEXEC:
      return 11;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return 39;
    default:
      return 31;
  }
}

std::string DosErrorText(int error) {
  switch (error) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 5: return "access denied";
    case 8: return "not enough memory";
    case 19: return "the disk is write-protected";
    case 30: return "the disk image is damaged";
    case 39: return "disk full";
    default: return "general failure (error " + std::to_string(error) + ")";
  }
}

}  // namespace host
