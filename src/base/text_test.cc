#include "base/text.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(TextTest, PartsFollowTheEdgeRules) {
  struct Case {
    const char* name;
    Text got;
    Text want;
  } cases[] = {
      {"left zero", Left("ABC", 0), ""},
      {"left longer", Left("ABC", 9), "ABC"},
      {"left negative", Left("ABC", -1), "ABC"},
      {"right two", Right("ABCD", 2), "CD"},
      {"right negative", Right("ABCD", -5), "ABCD"},
      {"mid zero position", Mid("ABC", 0, 2), ""},
      {"mid past end", Mid("ABC", 4, 1), ""},
      {"mid count zero", Mid("ABC", 2, 0), ""},
      {"mid rest", Mid("ABCDE", 2), "BCDE"},
      {"mid negative count", Mid("ABCDE", 3, -1), "CDE"},
      {"mid bounded", Mid("ABCDE", 2, 2), "BC"},
      {"ucase keeps high bytes", Ucase("ab\x81z{"), "AB\x81Z{"},
      {"chr zero", Chr(0), Text(1, '\0')},
      {"chr low bits", Chr(0x179), "y"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

TEST(TextTest, InstrAndAsc) {
  EXPECT_EQ(Instr("GAME.ZIP", "."), 5);
  EXPECT_EQ(Instr("GAME", "."), 0);
  EXPECT_EQ(Instr("AB", "ABC"), 0);
  EXPECT_EQ(Instr("AB", ""), 1);
  EXPECT_EQ(Instr("", ""), 0);
  EXPECT_EQ(Instr("abc", "B"), 0);
  EXPECT_EQ(Asc(""), -1);
  EXPECT_EQ(Asc("\xff"), 255);
}

TEST(TextTest, ConcatCutsAtTheLimit) {
  Text big(kMaxTextLength - 1, 'a');
  Text joined = Concat(big, "xyz");
  ASSERT_EQ(joined.size(), kMaxTextLength);
  EXPECT_EQ(joined.back(), 'x');
}

}  // namespace
}  // namespace base
