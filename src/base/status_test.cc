/*
 * Checks that a Result carries either its value or an error number, and that numbers survive the
 * trip through Status. Named supplies both outcomes from one function, and the second test also
 * covers the words DosErrorText gives for plain numbers.
 */
#include "base/status.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error_code.h"

namespace base {
namespace {

// Both returns rely on implicit conversion: a Status becomes a failed Result, a string a
// successful one.
Result<std::string> Named(bool found) {
  if (!found) return Status::Error(kFileNotFound);
  return std::string("GAME.ZIP");
}

TEST(StatusTest, ResultHoldsAValueOrTheNumber) {
  const Result<std::string> found = Named(true);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.error(), 0);
  EXPECT_TRUE(found.status().ok());
  EXPECT_EQ(*found, "GAME.ZIP");

  const Result<std::string> missing = Named(false);
  EXPECT_FALSE(missing.ok());
  // The literal 2 ties kFileNotFound to the number DOS uses, which comparing with the constant
  // would not.
  EXPECT_EQ(missing.error(), 2);
  EXPECT_EQ(missing.status(), Status::Error(2));
}

TEST(StatusTest, NumbersReadAsWords) {
  struct Case {
    int number;
    const char* want;
  } cases[] = {
      {2, "file not found"},
      {3, "path not found"},
      {5, "access denied"},
      {8, "not enough memory"},
      {39, "disk full"},
      {31, "general failure (error 31)"},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorText(c.number), c.want) << c.number;
  // Zero is accepted here as success, whereas Status::Error asserts that its number is not 0.
  EXPECT_TRUE(Status::FromNumber(0).ok());
  EXPECT_EQ(Status::FromNumber(5).error(), 5);
}

}  // namespace
}  // namespace base
