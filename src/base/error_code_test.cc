// The program-wide error code: the first failure since the last clearing is
// the one kept, unless an operation overwrites it on purpose.
#include "base/error_code.h"

#include <gtest/gtest.h>

#include <vector>

namespace base {
namespace {

TEST(ErrorCodeTest, RecordKeepsTheFirstFailureOverwriteReplacesIt) {
  // Each step: 'R' records, 'O' overwrites, 'C' clears; then the value.
  struct Step {
    char op;
    int number;
    int value_after;
  };
  const std::vector<Step> steps = {
      {'R', kFileNotFound, kFileNotFound},
      {'R', kPathNotFound, kFileNotFound},   // a later failure does not replace it
      {'R', 0, kFileNotFound},               // nor does a success
      {'O', kTextStorageFull, kTextStorageFull},
      {'R', kAccessDenied, kTextStorageFull},
      {'O', 0, 0},
      {'R', kAccessDenied, kAccessDenied},   // clear again: the next one is taken
      {'C', 0, 0},
      {'R', kNameTooLong, kNameTooLong},
  };
  ErrorCode code;
  EXPECT_EQ(code.value(), 0);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    if (step.op == 'R') code.Record(step.number);
    if (step.op == 'O') code.Overwrite(step.number);
    if (step.op == 'C') code.Clear();
    EXPECT_EQ(code.value(), step.value_after) << "step " << i;
  }
}

TEST(ErrorCodeTest, NumbersInWords) {
  EXPECT_EQ(DosErrorText(kPathNotFound), "path not found");
  EXPECT_EQ(DosErrorText(kDiskFull), "disk full");
  EXPECT_EQ(DosErrorText(kGeneralFailure), "general failure (error 31)");
}

}  // namespace
}  // namespace base
