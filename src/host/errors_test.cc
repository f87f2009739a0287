// The errno translation: the host failures a user meets, each as the DOS
// number whose words say what happened (a read-only mount is a
// write-protected disk, not "access denied").
#include "host/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "base/error_code.h"

namespace host {
namespace {

TEST(DosErrorFromErrnoTest, EachHostFailureHasItsDosNumber) {
  struct Case {
    const char* name;
    int err;
    int dos;
  };
  const Case cases[] = {
      {"success", 0, 0},
      {"missing file", ENOENT, base::kFileNotFound},
      {"a file where a folder should be", ENOTDIR, base::kPathNotFound},
      {"permission", EACCES, base::kAccessDenied},
      {"read-only file system", EROFS, base::kWriteProtected},
      {"no space", ENOSPC, base::kDiskFull},
      {"quota", EDQUOT, base::kDiskFull},
      {"input/output error", EIO, base::kGeneralFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.name;
  }
  EXPECT_EQ(base::DosErrorText(DosErrorFromErrno(EROFS)), "the disk is read-only");
}

}  // namespace
}  // namespace host
