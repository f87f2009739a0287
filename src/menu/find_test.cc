#include "menu/find.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/menu_test_fixture.h"

namespace menu {
namespace {

using testing::kEnter;
using testing::kEsc;
using testing::World;

MenuState Catalogue(const std::vector<std::string>& lines) {
  MenuState state;
  for (std::size_t i = 0; i < lines.size(); ++i) state.catalogueTable[i + 1] = lines[i];
  state.lineCount = static_cast<int>(lines.size());
  return state;
}

TEST(FindLineTest, NextLineHoldingTheText) {
  const MenuState state = Catalogue(
      {"GAME.ZIP  A space game", "  more about the game", "UTILS.ZIP  Disk tools",
       "NOTES.TXT  Notes", "|PART1.ZIP  Tools, part one"});
  struct Case {
    const char* name;
    std::string text;
    int after;
    int line;
    bool wrapped;
  };
  const Case cases[] = {
      {"the next line, not the cursor's own", "game", 1, 2, false},
      {"letters of either case", "UTILS.zip", 0, 3, false},
      {"the text in the middle of a line", "tools,", 3, 5, false},
      {"past the last line, on from the first", "GAME", 3, 1, true},
      {"the cursor's own line last", "NOTES", 4, 4, true},
      {"a cursor below the last line starts at the first", "notes", 9, 4, true},
      {"no line holds it", "ARJ", 1, 0, false},
      {"an empty text finds nothing", "", 1, 0, false},
      {"a text longer than every line", std::string(90, 'G'), 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool wrapped = !c.wrapped;
    EXPECT_EQ(FindLine(state, c.text, c.after, &wrapped), c.line);
    EXPECT_EQ(wrapped, c.wrapped);
  }
}

const std::string kFind = "/";

// The browser's search on a catalogue of 70 numbered lines: the cursor and
// page afterwards, and what row 25 shows.
TEST(FindTest, SearchLineMovesTheCursorAndSaysWhatHappened) {
  struct Case {
    const char* name;
    std::vector<std::string> batches;
    int top_line;
    int cursor_row;
    std::string row25;  // without its trailing blanks
  };
  const std::string hint =
      " Point to a file name (or first name in a list) and press Enter to install it.";
  const Case cases[] = {
      {"on this page: only the cursor moves", {kFind, "line012" + kEnter}, 1, 12, hint},
      {"on a later page: the page scrolls to show it", {kFind, "LINE060\r"}, 48, 13, hint},
      {"a line near the top of a page is shown at the page's top",
       {kFind, "LINE030\r"}, 30, 1, hint},
      {"n repeats the search from the new line", {kFind, "LINE01\r", "n"}, 1, 11, hint},
      {"wrapping past the end says so",
       {kFind, "LINE002\r", "n"}, 1, 2, " Found from the top again: LINE002"},
      {"not found says so and moves nothing",
       {kFind, "NOWHERE\r"}, 1, 1, " Not found: NOWHERE"},
      {"Esc cancels and the hint line comes back", {kFind, "LINE050" + kEsc}, 1, 1, hint},
      {"an empty text cancels", {kFind, kEnter}, 1, 1, hint},
      {"Backspace takes back a character", {kFind, "LINE0099\b\b3\r"}, 1, 3, hint},
      {"the message goes at the next key", {kFind, "NOWHERE\r", testing::kDown}, 1, 2, hint},
      {"n before any search tells how to start one",
       {"n"}, 1, 1, " Nothing to find again yet: press / to find a text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world({});
    world.WriteNumberedCatalogue(70);
    for (const std::string& batch : c.batches) world.Type(batch);
    world.Type("");  // one more wait: the screen after the last batch
    world.Run();
    EXPECT_EQ(world.state().topLine, c.top_line);
    EXPECT_EQ(world.state().cursorRow, c.cursor_row);
    const console::Screen& seen = world.waits().back();
    EXPECT_EQ(testing::LineOf(seen, 25), c.row25);
    EXPECT_EQ(seen.At(25, 1).attr, console::kReverse);
    EXPECT_EQ(seen.cursor_row(), c.cursor_row);
  }
}

TEST(FindTest, SearchLineIsTypedOnRow25) {
  World world({});
  world.WriteNumberedCatalogue(30);
  world.Type(kFind);
  world.Type("line");
  world.Type(kEsc);
  world.Run();
  const console::Screen& typing = world.waits()[2];
  EXPECT_EQ(testing::LineOf(typing, 25), " Find: line");
  for (int column = 1; column <= 79; ++column) {
    ASSERT_EQ(typing.At(25, column).attr, console::kReverse) << column;
  }
  EXPECT_EQ(typing.At(25, 80).attr, console::kNormal);
  EXPECT_EQ(typing.cursor_row(), 25);
  EXPECT_EQ(typing.cursor_column(), 12);
  // The page itself was left alone.
  EXPECT_EQ(testing::LineOf(typing, 1), "LINE001");
}

}  // namespace
}  // namespace menu
