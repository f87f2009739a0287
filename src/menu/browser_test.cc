/*
 * Plays scripted keys to the menu in a World with a made-up catalogue, then compares the menu's
 * state and its screen with what the key rules call for. A test writes the catalogue, queues keys
 * with Type() and calls Run(), which goes on until Esc or until the script is used up. What is
 * left on the screen is read afterwards through Row(), Line() and Attr(). Screens that the next
 * key would wipe out are read from waits(), which holds them as they stood while a key was
 * awaited.
 */
#include "menu/browser.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/menu_test_fixture.h"

namespace menu {
namespace {

using testing::kDown;
using testing::kEnter;
using testing::kEsc;
using testing::kEnd;
using testing::kF2;
using testing::kHome;
using testing::kPageDown;
using testing::kPageUp;
using testing::kUp;
using testing::Repeat;
using testing::World;

// Spelled out here instead of using the constants in browser.h, so a change to the wording there
// fails these tests. The text is 79 characters long, which is why the checks add one blank for
// column 80.
const std::string kHint1 =
    " Use the cursor keys to view all of the descriptions.   "
    "(the diskmenu program) ";
const std::string kHint2 =
    " Point to a file name (or first name in a list) and press Enter to "
    "install it. ";

TEST(BrowserTest, FirstPageShowsLinesAndReverseHintsLeavingColumn80) {
  World world({});
  world.WriteCatalogue({std::string(100, 'A'), "BBBBBBBBBB", "third"});
  world.Run();

  // Row() gives all 80 cells, while Line() drops the blanks at the end. Of the 100 letters, 80
  // fill row 1 and 20 run on into row 2, where the ten of the next line cover the first half.
  EXPECT_EQ(world.Row(1), std::string(80, 'A'));
  // The long line ran on into row 2; the next line covers what it reaches.
  EXPECT_EQ(world.Line(2), "BBBBBBBBBB" + std::string(10, 'A'));
  EXPECT_EQ(world.Line(3), "third");
  EXPECT_EQ(world.Line(4), "");
  EXPECT_EQ(world.Attr(1, 1), console::kNormal);

  EXPECT_EQ(kHint1.size(), 79u);
  EXPECT_EQ(kHint2.size(), 79u);
  EXPECT_EQ(world.Row(24), kHint1 + " ");
  EXPECT_EQ(world.Row(25), kHint2 + " ");
  for (int row : {24, 25}) {
    for (int column = 1; column <= 79; ++column) {
      ASSERT_EQ(world.Attr(row, column), console::kReverse)
          << "row " << row << " column " << column;
    }
    EXPECT_EQ(world.Attr(row, 80), console::kNormal) << "row " << row;
  }
  EXPECT_EQ(world.screen().cursor_row(), 1);
  EXPECT_EQ(world.screen().cursor_column(), 1);
  EXPECT_TRUE(world.screen().cursor_visible());
}

TEST(BrowserTest, KeyRules) {
  struct Case {
    const char* name;
    int lines;
    std::string keys;
    int top_line;
    // A screen row from 1 to 23, not a catalogue line. The line pointed at is top_line +
    // cursor_row - 1, which may lie past the end: in the first case it is 23 in a catalogue of 10.
    int cursor_row;
    // Screen rows 1 and 23 and the first blank row (0 when none).
    std::string row1;
    std::string row23;
  };
  // End pages down from the current top line while a further page has lines, then puts the cursor
  // on the last line. With 50 lines the top goes 1, 24, 47 and the row is 50 - 47 + 1 = 4. After
  // 23 Downs the top is already 2, because 22 of them reach row 23 and the last one scrolls; End
  // then goes 2, 25, 48 and stops on row 3. Sizes 23 and 24 lie on either side of one full page.
  const Case cases[] = {
      {"10 lines: down reaches row 23 past the last line", 10,
       Repeat(kDown, 22), 1, 23, "LINE001", ""},
      {"10 lines: down at row 23 does nothing", 10, Repeat(kDown, 30), 1, 23,
       "LINE001", ""},
      {"23 lines: down at row 23 does nothing", 23, Repeat(kDown, 25), 1, 23,
       "LINE001", "LINE023"},
      {"23 lines: page down does nothing", 23, kPageDown, 1, 1, "LINE001",
       "LINE023"},
      {"24 lines: down at row 23 scrolls one line", 24, Repeat(kDown, 23), 2,
       23, "LINE002", "LINE024"},
      {"24 lines: page down shows line 24 alone", 24, kPageDown, 24, 1,
       "LINE024", ""},
      {"30 lines: page down keeps the cursor row", 30,
       Repeat(kDown, 19) + kPageDown, 24, 20, "LINE024", ""},
      {"30 lines: page down twice stops at the last page", 30,
       kPageDown + kPageDown, 24, 1, "LINE024", ""},
      {"30 lines: page down then page up", 30, kPageDown + kPageUp, 1, 1,
       "LINE001", "LINE023"},
      {"page up on the first page stays there", 30, kPageUp, 1, 1, "LINE001",
       "LINE023"},
      {"up on row 1 of a later page scrolls back one line", 30, kPageDown + kUp,
       23, 1, "LINE023", ""},
      {"up on row 1 of the first page does nothing", 30, kUp + kUp, 1, 1,
       "LINE001", "LINE023"},
      {"up moves the cursor within the page", 30, kDown + kDown + kDown + kUp,
       1, 3, "LINE001", "LINE023"},
      {"other keys are ignored", 30, kF2 + "x" + "Q" + " ", 1, 1,
       "LINE001", "LINE023"},
      {"70 lines: End shows the page Page Down stops at, cursor on the last line",
       70, kEnd, 70, 1, "LINE070", ""},
      {"50 lines: End from the first page", 50, Repeat(kDown, 5) + kEnd, 47, 4,
       "LINE047", ""},
      {"50 lines: End keeps the pages as scrolling left them", 50,
       Repeat(kDown, 23) + kEnd, 48, 3, "LINE048", ""},
      {"10 lines: End moves the cursor to the last line", 10, kEnd, 1, 10,
       "LINE001", ""},
      {"70 lines: Home after End goes to the first line", 70,
       kEnd + kUp + kHome, 1, 1, "LINE001", "LINE023"},
      {"Home on the first page moves the cursor to row 1", 30,
       Repeat(kDown, 6) + kHome, 1, 1, "LINE001", "LINE023"},
      {"48 lines: page down twice moves 23 lines each", 48,
       kPageDown + kPageDown, 47, 1, "LINE047", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new World for each case, so no page or cursor position carries over from the one before.
    World world({});
    world.WriteNumberedCatalogue(c.lines);
    world.Type(c.keys);
    world.Run();
    EXPECT_EQ(world.state().topLine, c.top_line);
    EXPECT_EQ(world.state().cursorRow, c.cursor_row);
    EXPECT_EQ(world.Line(1), c.row1);
    EXPECT_EQ(world.Line(23), c.row23);
    EXPECT_EQ(world.screen().cursor_row(), c.cursor_row);
    EXPECT_EQ(world.Row(24), kHint1 + " ");
  }
}

TEST(BrowserTest, PageDownOnThirtyLinesShowsTheRestAndBlankRows) {
  World world({});
  world.WriteNumberedCatalogue(30);
  world.Type(Repeat(kDown, 19) + kPageDown);
  world.Run();
  for (int row = 1; row <= 7; ++row) {
    EXPECT_EQ(world.Line(row), World::NumberedLine(23 + row)) << row;
  }
  for (int row = 8; row <= 23; ++row) EXPECT_EQ(world.Line(row), "") << row;
}

TEST(BrowserTest, EscClearsTheScreen) {
  World world({});
  world.WriteNumberedCatalogue(5);
  // Down first moves the cursor to row 2, so finding it on row 1 at the end shows that leaving put
  // it back.
  world.Type(kDown + kEsc);
  world.Run();
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(world.Row(row), std::string(80, ' ')) << row;
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(world.Attr(row, column), console::kNormal);
    }
  }
  EXPECT_EQ(world.screen().cursor_row(), 1);
  // Esc ended the menu, not a used-up script.
  EXPECT_EQ(world.interrupts(), 0);
  // Leaving with Esc leaves the shell where it was.
  EXPECT_EQ(world.state().ending, Ending::kLeft);
}

TEST(BrowserTest, EnterOnBlankRowShowsNoMatchAndRedrawsTheSamePage) {
  World world({});
  world.WriteNumberedCatalogue(30);
  // Row 5 of the second page stands for line 28; no file matches it.
  world.Type(kPageDown + Repeat(kDown, 4));
  world.Type(kEnter);
  world.Type("x");  // dismisses the message
  world.Run();
  EXPECT_EQ(world.state().topLine, 24);
  EXPECT_EQ(world.state().cursorRow, 5);
  // Worked out as cursor row plus top line less one: 5 + 24 - 1 = 28.
  EXPECT_EQ(world.state().selectedLine, 28);
  EXPECT_EQ(world.Line(4), "LINE027");  // the message is gone again
  EXPECT_EQ(world.screen().cursor_row(), 5);
}

// With the highlight asked for, the cursor's row is reverse video, all 80
// cells of it, and only that row; without it no catalogue row is.
TEST(BrowserTest, HighlightFollowsTheCursorRow) {
  for (const bool highlight : {true, false}) {
    SCOPED_TRACE(highlight ? "highlight" : "plain");
    World world({});
    world.state().highlight = highlight;
    world.WriteNumberedCatalogue(30);
    world.Type(kDown + kDown);
    world.Type(kPageDown);
    // The empty text adds one more wait, so that the page drawn by Page Down is seen with its
    // highlight on.
    world.Type("");
    world.Run();
    struct Seen {
      std::size_t wait;
      int row;
    };
    // Wait 0 is the first page untouched, wait 1 comes after two Downs, and wait 2 after Page
    // Down, which changes the page but keeps row 3. The screen left after Run() would not serve
    // here, because RunBrowser paints the row normal again as soon as a key wait returns.
    for (const Seen& seen : {Seen{0, 1}, Seen{1, 3}, Seen{2, 3}}) {
      const console::Screen& screen = world.waits()[seen.wait];
      for (int row = 1; row <= 23; ++row) {
        const int want = highlight && row == seen.row ? console::kReverse : console::kNormal;
        for (int column = 1; column <= 80; ++column) {
          ASSERT_EQ(screen.At(row, column).attr, want)
              << "wait " << seen.wait << " row " << row << " column " << column;
        }
      }
      EXPECT_EQ(screen.cursor_row(), seen.row);
    }
    EXPECT_EQ(testing::LineOf(world.waits()[2], 3), "LINE026");
  }
}

TEST(BrowserTest, HelpShowsEveryKeyAndReturnsToTheSamePageAndRow) {
  // The two keys take different paths in RunBrowser: F1 is an extended key told apart by its scan
  // code, "?" a single character handled in the switch.
  for (const std::string& help_key : {testing::kF1, std::string("?")}) {
    SCOPED_TRACE(help_key == "?" ? "?" : "F1");
    World world({});
    world.WriteNumberedCatalogue(70);
    world.Type(kPageDown + Repeat(kDown, 6));
    world.Type(help_key);
    world.Type("x");  // any key goes back
    world.Type("");
    world.Run();
    // Wait 0 is the first page and wait 1 the page after the moves, so the help screen is the one
    // at wait 2 and the page come back to is at wait 3.
    const console::Screen& help = world.waits()[2];
    EXPECT_EQ(testing::LineOf(help, 1), " Keys of the catalogue and of the chooser of disks");
    for (std::string_view key : {"Home, End", "F1, ?", "Page Up, Page Down", "/ ",
                                 "on a group line", "on a title line", "in the chooser"}) {
      // The text may be on any of rows 1 to 23, so the layout of the help can change without
      // failing this.
      bool shown = false;
      for (int row = 1; row <= 23; ++row) {
        shown = shown || testing::LineOf(help, row).find(key) != std::string::npos;
      }
      EXPECT_TRUE(shown) << key;
    }
    EXPECT_EQ(testing::LineOf(help, 25), " Press any key to go back.");
    EXPECT_EQ(help.At(25, 1).attr, console::kReverse);
    // Back: the same page, the same row, and "x" did nothing else.
    const console::Screen& back = world.waits()[3];
    EXPECT_EQ(testing::LineOf(back, 1), "LINE024");
    // Six Downs from row 1 lead to row 7, which Page Down before them had left unchanged.
    EXPECT_EQ(back.cursor_row(), 7);
    EXPECT_EQ(back.cursor_column(), 1);
    EXPECT_EQ(testing::RowOf(back, 24), kHint1 + " ");
    EXPECT_EQ(world.state().topLine, 24);
    EXPECT_EQ(world.state().cursorRow, 7);
  }
}

}  // namespace
}  // namespace menu
