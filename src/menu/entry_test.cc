#include "menu/entry.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support/menu_test_fixture.h"

namespace menu {
namespace {

using testing::kDown;
using testing::kEnter;
using testing::Repeat;
using testing::World;

TEST(EntryTest, LineGrammar) {
  struct Case {
    const char* line;
    bool group;
    std::optional<std::string> name;
    // Only for a line ending in a parenthesised name.
    std::optional<std::string> leading_name;
  };
  const Case cases[] = {
      {"CHESS12   A chess game", false, "CHESS12", std::nullopt},
      {"GAME.ZIP A space game", false, "GAME.ZIP", std::nullopt},
      {"GAME.ZIP", false, "GAME.ZIP", std::nullopt},
      {"   continued description", false, std::nullopt, std::nullopt},
      {" X", false, std::nullopt, std::nullopt},
      {"|PART1.ZIP first part", true, "PART1.ZIP", std::nullopt},
      {"| PART1.ZIP", true, std::nullopt, std::nullopt},
      {"|", true, std::nullopt, std::nullopt},
      {"|(A)", true, std::nullopt, std::nullopt},  // "(" at position 1 after the mark
      {"|x (A)", true, "A", "x"},
      {"A long description of the disk (DISKINFO.TXT)", false, "DISKINFO.TXT", "A"},
      {"(README)", false, std::nullopt, std::nullopt},
      {"x(README)", false, "README", "x(README)"},
      {"x)", false, std::nullopt, std::nullopt},
      {")", false, std::nullopt, std::nullopt},
      {"Disk notes (A)", false, "A", "Disk"},
      {"Disk notes ()", false, std::nullopt, std::nullopt},
      {"Notes (OLD) and (NEW)", false, "NEW", "Notes"},
      {"Notes (a(b)", false, "b", "Notes"},
      {"Notes (THIRTEENCHARS)", false, std::nullopt, "Notes"},
      {"DIRGAME.ZIP  Space game (v2.1)", false, "v2.1", "DIRGAME.ZIP"},
      {"(EGA/VGA)", false, std::nullopt, std::nullopt},
      {"GAME (EGA/VGA)", false, "EGA/VGA", "GAME"},
      {" GAME (1991)", false, std::nullopt, std::nullopt},
      {"A_VERY_LONG_NAME (1991)", false, "1991", std::nullopt},
      {"Notes (TWELVE.CHARS)", false, "TWELVE.CHARS", "Notes"},
      {"ABCDEFGHIJKLM rest", false, std::nullopt, std::nullopt},
      {"ABCDEFGHIJKL rest", false, "ABCDEFGHIJKL", std::nullopt},
      {"ABCDEFGH.ZIP rest", false, "ABCDEFGH.ZIP", std::nullopt},
      {"VERYLONGNAME.ZIP", false, std::nullopt, std::nullopt},
      {"ABCDEFGHIJKL", false, "ABCDEFGHIJKL", std::nullopt},
      {"", false, std::nullopt, std::nullopt},
      {"lower.zip any case", false, "lower.zip", std::nullopt},
      {"TAB\there", false, "TAB\there", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const EntryParse parse = ParseEntryLine(c.line);
    EXPECT_EQ(parse.group, c.group);
    EXPECT_EQ(parse.name, c.name);
    EXPECT_EQ(parse.leading_name, c.leading_name);
  }
}

// Enter on the first line of a catalogue, with these files on the disk; the
// destination question answered with nothing, so nothing is installed.
struct Resolution {
  std::string entry_name;
  std::string found_name;
  bool found = false;
};

Resolution Resolve(const std::string& line,
                   const std::vector<std::string>& disk_files) {
  World world({});
  for (const std::string& file : disk_files) {
    World::WriteFile(world.disk() + "/" + file, "data");
  }
  world.state().homeDrive = "A:";
  world.state().catalogueTable[1] = line;
  world.state().catalogueTable[2] = "second";
  world.state().lineCount = 2;
  world.state().selectedLine = 1;
  Resolution result;
  result.found = ResolveEntry(world.state(), world.services());
  result.entry_name = world.state().entryName;
  result.found_name = world.state().foundName;
  return result;
}

TEST(EntryTest, FindsTheFileOnTheDisk) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<std::string> files;
    bool found;
    std::string found_name;
    std::string entry_name;  // checked when not empty
  };
  const Case cases[] = {
      {"name without extension takes any extension",
       "CHESS12   A chess game",
       {"CHESS12.EXE"},
       true,
       "CHESS12.EXE"},
      {"name with extension searched unchanged",
       "game.zip A space game",
       {"GAME.ZIP", "GAME.ARC"},
       true,
       "GAME.ZIP"},
      {"host names in lower case are seen in upper case",
       "readme",
       {"readme.txt"},
       true,
       "README.TXT"},
      {"parenthesised name",
       "Notes on the disk (DISKINFO.TXT)",
       {"DISKINFO.TXT"},
       true,
       "DISKINFO.TXT"},
      {"group member",
       "|PART1.ZIP first part",
       {"PART1.ZIP"},
       true,
       "PART1.ZIP"},
      {"no such file", "MISSING.ZIP a game", {"GAME.ZIP"}, false, ""},
      {"extension given must match",
       "GAME.ARC a game",
       {"GAME.ZIP"},
       false,
       ""},
      {"version in parentheses: the leading name",
       "DIRGAME.ZIP  Space game (v2.1)",
       {"DIRGAME.ZIP"},
       true,
       "DIRGAME.ZIP",
       "DIRGAME.ZIP"},
      {"graphics note in parentheses: the leading name without extension",
       "SPACE   A game (EGA/VGA)",
       {"SPACE.EXE"},
       true,
       "SPACE.EXE",
       "SPACE"},
      {"year in parentheses", "GAME.ZIP A game (1991)", {"GAME.ZIP"}, true,
       "GAME.ZIP", "GAME.ZIP"},
      {"a description too long for a name in parentheses",
       "GAME.ZIP A game (shareware version)",
       {"GAME.ZIP"},
       true,
       "GAME.ZIP",
       "GAME.ZIP"},
      {"parenthesised name that is a file wins",
       "GAME.ZIP notes (README.TXT)",
       {"GAME.ZIP", "README.TXT"},
       true,
       "README.TXT",
       "README.TXT"},
      {"neither name finds a file", "GAME.ZIP A game (1991)", {"OTHER.ZIP"},
       false, ""},
      {"parentheses opening the line stay no match", "(README)",
       {"README.TXT"}, false, ""},
      {"empty parentheses stay no match", "Disk notes ()", {"DISK.TXT"}, false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Resolution r = Resolve(c.line, c.files);
    EXPECT_EQ(r.found, c.found);
    if (c.found) {
      EXPECT_EQ(r.found_name, c.found_name);
    }
    if (!c.entry_name.empty()) {
      EXPECT_EQ(r.entry_name, c.entry_name);
    }
  }
}

TEST(EntryTest, GroupMarkStaysInTheTable) {
  World world({});
  world.WriteCatalogue({"|PART1.ZIP first part"});
  world.Type(kEnter);
  world.Type("k");
  world.Run();  // no PART1.ZIP on the disk: no match
  EXPECT_EQ(world.state().catalogueTable[1], "|PART1.ZIP first part");
  EXPECT_NE(world.state().groupFlag, base::kFalse);
}

TEST(EntryTest, NoMatchMessageStandsAboveTheCursorInReverseVideo) {
  const std::string message =
      "This line does not match a filename on the disk. Press any key to "
      "continue. ";
  struct Case {
    const char* name;
    int cursor_row;
    int message_row;
  };
  const Case cases[] = {
      {"cursor on row 5: row 4", 5, 4},
      {"cursor on row 23: row 22", 23, 22},
      {"cursor on row 1: row 1 itself", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world({});
    world.WriteNumberedCatalogue(30);
    world.Type(Repeat(kDown, c.cursor_row - 1) + kEnter);
    // No key follows: the menu ends while the message is on the screen.
    world.Run();
    EXPECT_EQ(message.size(), 76u);
    EXPECT_EQ(world.Row(c.message_row), message + "    ");
    for (int column = 1; column <= 76; ++column) {
      ASSERT_EQ(world.Attr(c.message_row, column), console::kReverse);
    }
    EXPECT_EQ(world.Attr(c.message_row, 77), console::kNormal);
    // The other rows still show the page.
    const int other = c.message_row == 1 ? 2 : c.message_row - 1;
    EXPECT_EQ(world.Line(other), World::NumberedLine(other));
  }
}

TEST(EntryTest, RowsBeyondTheTableReadAsEmptyLines) {
  World world({});
  world.WriteNumberedCatalogue(520);  // only 500 are kept
  // Last page starts at line 484; row 23 stands for index 506.
  world.Type(Repeat(testing::kPageDown, 21) + Repeat(kDown, 22) + kEnter);
  world.Type("k");
  world.Run();
  EXPECT_EQ(world.state().lineCount, 500);
  EXPECT_EQ(world.state().topLine, 484);
  EXPECT_EQ(world.state().selectedLine, 506);
  EXPECT_EQ(world.Line(17), "LINE500");
  EXPECT_EQ(world.Line(18), "");
  EXPECT_EQ(world.Line(22), "");  // the message was taken away by a redraw
}

}  // namespace
}  // namespace menu
