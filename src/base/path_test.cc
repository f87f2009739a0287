/*
 * Checks splitting with the host and DOS separator sets, then joining, using literal paths and the
 * names expected from them.
 */
#include "base/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace base {
namespace {

using Names = std::vector<std::string>;

TEST(PathTest, SplitLeavesOutEmptyNames) {
  struct Case {
    const char* name;
    const char* path;
    // The set decides what a backslash means: with the host set "a\b/c" gives two names, the first
    // containing the backslash.
    std::string_view separators;
    Names want;
  } cases[] = {
      {"empty", "", kHostSeparators, {}},
      {"only separators", "//", kHostSeparators, {}},
      {"host path", "/GAMES//doc/", kHostSeparators, {"GAMES", "doc"}},
      {"backslash is a name on the host", "a\\b/c", kHostSeparators, {"a\\b", "c"}},
      {"dos takes both", "\\GAMES/DOC\\\\X", kDosSeparators, {"GAMES", "DOC", "X"}},
      {"dots are names", "a/./../b", kHostSeparators, {"a", ".", "..", "b"}},
  };
  // The whole list is compared, so order and the absence of empty names are checked together.
  for (const Case& c : cases) EXPECT_EQ(SplitPath(c.path, c.separators), c.want) << c.name;
}

TEST(PathTest, JoinPutsOneSeparatorBetween) {
  // No names and a single name are the cases in which no separator may appear.
  EXPECT_EQ(JoinPath({}, '/'), "");
  EXPECT_EQ(JoinPath({"GAMES"}, '/'), "GAMES");
  EXPECT_EQ(JoinPath({"GAMES", "DOC", "A.TXT"}, '\\'), "GAMES\\DOC\\A.TXT");
}

}  // namespace
}  // namespace base
