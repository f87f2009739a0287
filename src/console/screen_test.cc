#include "console/screen.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "test_support/screen_test_util.h"

namespace console {
namespace {

using test::Chars;
using test::Segment;

// Cells outside every segment must still be blank with attribute 7.
void ExpectOnlySegments(const Screen& screen, const std::vector<Segment>& segs,
                        std::uint8_t attr) {
  std::vector<Cell> expected(kRows * kColumns, Cell{' ', kNormal});
  for (const Segment& s : segs) {
    for (std::size_t i = 0; i < s.text.size(); ++i) {
      expected[(s.row - 1) * kColumns + (s.column - 1) + i] =
          Cell{static_cast<std::uint8_t>(s.text[i]), attr};
    }
  }
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& want = expected[(r - 1) * kColumns + (c - 1)];
      const Cell& got = screen.At(r, c);
      ASSERT_EQ(got.ch, want.ch) << "row " << r << " column " << c;
      ASSERT_EQ(got.attr, want.attr) << "row " << r << " column " << c;
    }
  }
}

TEST(ScreenPutText, StoresCellsRowAfterRowAndLeavesOutTheRest) {
  const std::string digits90 =
      "012345678901234567890123456789012345678901234567890123456789"
      "012345678901234567890123456789";
  struct Case {
    const char* name;
    std::string text;
    int row;
    int column;
    std::vector<Segment> expected;
  };
  const std::vector<Case> cases = {
      {"empty text", "", 3, 1, {}},
      {"79 characters leave column 80", std::string(79, 'h'), 1, 1,
       {{1, 1, std::string(79, 'h')}}},
      {"100 characters fill row 5 and 20 of row 6", std::string(100, 'x'), 5, 1,
       {{5, 1, std::string(80, 'x')}, {6, 1, std::string(20, 'x')}}},
      {"codes 9 and 13 are glyphs", "a\tb\rc", 2, 1, {{2, 1, "a\tb\rc"}}},
      {"code 0 is stored", std::string("a\0b", 3), 4, 1,
       {{4, 1, std::string("a\0b", 3)}}},
      {"row 0 loses its own cells", digits90, 0, 1, {{1, 1, "0123456789"}}},
      {"text wholly above the screen", std::string(100, 'q'), -1, 1, {}},
      {"row 25 runs out at column 80", std::string(30, 'z'), 25, 61,
       {{25, 61, std::string(20, 'z')}}},
      {"row past the screen", "abc", 26, 1, {}},
      {"column past 80 goes on in the next row", "AB", 3, 80,
       {{3, 80, "A"}, {4, 1, "B"}}},
      {"the smallest column", "abc", 1, std::numeric_limits<int>::min(), {}},
      {"the largest column", "abc", 1, std::numeric_limits<int>::max(), {}},
      {"the smallest row and column", "abc", std::numeric_limits<int>::min(),
       std::numeric_limits<int>::min(), {}},
      {"a negative column reaches back into the row above", "ABC", 2, -1,
       {{1, 79, "AB"}, {2, 1, "C"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.SetCursor(7, 9);
    screen.PutText(c.text, c.row, c.column, kReverse);
    ExpectOnlySegments(screen, c.expected, kReverse);
    EXPECT_EQ(screen.cursor_row(), 7);
    EXPECT_EQ(screen.cursor_column(), 9);
  }
}

TEST(ScreenTeletype, MovesTheCursorAsTheConsoleDoes) {
  struct Case {
    const char* name;
    int row;
    int column;
    std::string bytes;
    int want_row;
    int want_column;
    std::vector<Segment> expected;  // over a row 1 prefilled with "........"
    int bells;
  };
  const std::vector<Case> cases = {
      {"text ending at column 80 wraps at once", 3, 71, "0123456789", 4, 1,
       {{3, 71, "0123456789"}}, 0},
      {"CR LF", 3, 5, "ab\r\ncd", 4, 3, {{3, 5, "ab"}, {4, 1, "cd"}}, 0},
      {"LF keeps the column", 2, 4, "x\ny", 3, 6, {{2, 4, "x"}, {3, 5, "y"}}, 0},
      {"BS moves left and erases nothing", 1, 1, "abc\b\bX", 1, 3,
       {{1, 1, "aXc....."}}, 0},
      {"BS stops at column 1", 2, 1, "\b\bZ", 2, 2, {{2, 1, "Z"}}, 0},
      {"TAB writes blanks to the next stop", 1, 1, "a\tb", 1, 10,
       {{1, 1, "a       b"}}, 0},
      {"TAB at a stop goes a whole stop on", 1, 9, "\t", 1, 17,
       {{1, 1, "........"}}, 0},
      {"TAB near column 80 wraps", 2, 78, "\t", 3, 1, {{2, 78, "   "}}, 0},
      {"code 0 is kept in the cell", 1, 1, std::string("a\0b", 3), 1, 4,
       {{1, 1, std::string("a\0b.....", 8)}}, 0},
      {"other control codes are glyphs", 1, 1, "\x01\x1b\x7f", 1, 4,
       {{1, 1, "\x01\x1b\x7f....."}}, 0},
      {"BEL rings and writes nothing", 1, 1, "a\a\ab", 1, 3, {{1, 1, "ab......"}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.PutText("........", 1, 1, kNormal);
    screen.SetCursor(c.row, c.column);
    screen.Teletype(c.bytes);
    EXPECT_EQ(screen.cursor_row(), c.want_row);
    EXPECT_EQ(screen.cursor_column(), c.want_column);
    std::vector<Segment> expected = c.expected;
    if (expected.empty() || expected[0].row != 1) {
      expected.insert(expected.begin(), Segment{1, 1, "........"});
    }
    ExpectOnlySegments(screen, expected, kNormal);
    EXPECT_EQ(screen.TakeBells(), c.bells);
    EXPECT_EQ(screen.TakeBells(), 0);
  }
}

TEST(ScreenTeletype, GlyphKeepsTheCellsAttribute) {
  Screen screen;
  screen.PutText("....", 10, 1, kReverse);
  screen.SetCursor(10, 2);
  screen.Teletype("ab");
  EXPECT_EQ(screen.At(10, 2), (Cell{'a', kReverse}));
  EXPECT_EQ(screen.At(10, 3), (Cell{'b', kReverse}));
  EXPECT_EQ(screen.At(10, 4), (Cell{'.', kReverse}));
}

// Rows 1-25 hold "row 1".."row 25"; the scroll must move them up one.
class ScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int r = 1; r <= kRows; ++r) {
      screen_.PutText("row " + std::to_string(r), r, 1, kNormal);
    }
  }
  void ExpectScrolledOnce(std::uint8_t new_row_attr) {
    EXPECT_EQ(Chars(screen_, 1, 1, 6), "row 2 ");
    EXPECT_EQ(Chars(screen_, 23, 1, 6), "row 24");
    for (int c = 1; c <= kColumns; ++c) {
      ASSERT_EQ(screen_.At(25, c), (Cell{' ', new_row_attr})) << "column " << c;
    }
  }
  Screen screen_;
};

TEST_F(ScrollTest, LineFeedOnRow25Scrolls) {
  screen_.PutText(std::string(1, 'q'), 25, 3, kReverse);
  screen_.SetCursor(25, 3);
  screen_.Teletype("\n");
  ExpectScrolledOnce(kReverse);
  EXPECT_EQ(Chars(screen_, 24, 1, 6), "roq 25");
  EXPECT_EQ(screen_.cursor_row(), 25);
  EXPECT_EQ(screen_.cursor_column(), 3);
}

TEST_F(ScrollTest, WrapAfterColumn80OfRow25Scrolls) {
  // The cursor has gone to column 1 when the new row is made, so column 1's
  // attribute fills it, not that of the cell just written.
  screen_.PutText(std::string(80, '-'), 25, 1, 0x1E);
  screen_.PutText("c", 25, 1, kReverse);
  screen_.SetCursor(25, 80);
  screen_.Teletype("Z");
  ExpectScrolledOnce(kReverse);
  EXPECT_EQ(screen_.At(24, 80), (Cell{'Z', 0x1E}));
  EXPECT_EQ(screen_.cursor_row(), 25);
  EXPECT_EQ(screen_.cursor_column(), 1);
}

TEST_F(ScrollTest, LongOutputScrollsOncePerLine) {
  screen_.SetCursor(24, 1);
  screen_.Teletype("one\r\ntwo\r\nthree");
  EXPECT_EQ(Chars(screen_, 1, 1, 6), "row 2 ");
  EXPECT_EQ(Chars(screen_, 23, 1, 6), "one 24");
  EXPECT_EQ(Chars(screen_, 24, 1, 6), "two 25");
  EXPECT_EQ(Chars(screen_, 25, 1, 6), "three ");
}

TEST(Screen, ClearBlanksEverythingAndKeepsTheShape) {
  Screen screen;
  screen.PutText(std::string(80, 'H'), 24, 1, kReverse);
  screen.PutText(std::string(80, 'H'), 25, 1, kReverse);
  screen.SetCursor(12, 40);
  screen.SetCursorShape(0x26, 7);
  screen.Clear();
  ExpectOnlySegments(screen, {}, kNormal);
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(screen.cursor_start(), 0x26);
  EXPECT_FALSE(screen.cursor_visible());
}

TEST(Screen, SetCursorClampsOntoTheScreen) {
  struct Case {
    int row, column, want_row, want_column;
  };
  const Case cases[] = {{0, 0, 1, 1}, {26, 81, 25, 80}, {-5, 40, 1, 40},
                        {13, 200, 13, 80}};
  for (const Case& c : cases) {
    Screen screen;
    screen.SetCursor(c.row, c.column);
    EXPECT_EQ(screen.cursor_row(), c.want_row) << c.row << "," << c.column;
    EXPECT_EQ(screen.cursor_column(), c.want_column) << c.row << "," << c.column;
  }
}

TEST(Screen, VersionCountsEveryChange) {
  Screen screen;
  std::uint64_t last = screen.version();
  auto changed = [&](const char* what) {
    EXPECT_GT(screen.version(), last) << what;
    last = screen.version();
  };
  auto unchanged = [&](const char* what) {
    EXPECT_EQ(screen.version(), last) << what;
  };
  screen.PutText("a", 1, 1, kNormal);
  changed("PutText");
  screen.PutText("", 1, 1, kNormal);
  unchanged("empty PutText");
  screen.PutText("a", 30, 1, kNormal);
  unchanged("PutText wholly off the screen");
  screen.Teletype("b");
  changed("Teletype");
  screen.Teletype("\a");
  changed("bell");
  screen.SetCursor(5, 5);
  changed("SetCursor");
  screen.SetCursor(5, 5);
  unchanged("SetCursor to where it is");
  screen.SetCursorShape(0x26, 7);
  changed("SetCursorShape");
  screen.Clear();
  changed("Clear");
}

}  // namespace
}  // namespace console
