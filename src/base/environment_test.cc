/*
 * Runs one table of environments through EnvironmentValue, looking up PATH each time, to pin down
 * what counts as a match and which part of the entry comes back.
 */
#include "base/environment.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace base {
namespace {

TEST(EnvironmentTest, TheFirstEntryOfExactlyThatName) {
  struct Case {
    // A label for the failure message, not the variable looked up.
    const char* name;
    std::vector<std::string> environment;
    // Optional, so that a missing variable and an empty value compare as different results.
    std::optional<std::string> want;
  } cases[] = {
      {"absent", {"HOME=/home/u"}, std::nullopt},
      {"found", {"HOME=/home/u", "PATH=/bin:/usr/bin"}, "/bin:/usr/bin"},
      {"the first of two", {"PATH=/first", "PATH=/second"}, "/first"},
      {"an empty value is a value", {"PATH="}, ""},
      {"a longer name is another variable", {"PATHS=/x", "PATH=/bin"}, "/bin"},
      {"a shorter name is another variable", {"PAT=/x"}, std::nullopt},
      {"case matters", {"path=/x"}, std::nullopt},
      {"an entry without =", {"PATH"}, std::nullopt},
      {"the value keeps its own =", {"PATH=a=b"}, "a=b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EnvironmentValue(c.environment, "PATH"), c.want) << c.name;
  }
}

}  // namespace
}  // namespace base
