/*
 * Puts error numbers into words with a single switch and keeps no state.
 */
#include "base/error_code.h"

namespace base {

std::string DosErrorText(int number) {
  switch (number) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kAccessDenied: return "access denied";
    case kNotEnoughMemory: return "not enough memory";
    case kWriteProtected: return "the disk is read-only";
    case kReadFault: return "the disk image is damaged";
    case kDiskFull: return "disk full";
    case kTooManyEntries: return "too many entries";
    case kNameTooLong: return "name too long for this file system";
    // The number is added because several named errors, such as kInvalidDrive, have no phrase here
    // and would otherwise read alike.
    default: return "general failure (error " + std::to_string(number) + ")";
  }
}

}  // namespace base
