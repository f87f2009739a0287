#include "menu/viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "test_support/menu_test_fixture.h"

namespace menu {
namespace {

using testing::Call;
using testing::kEnter;
using testing::kF1;
using testing::LinesOf;
using testing::World;

const std::string kPause = "Press Enter to continue, Q to quit.";

std::string Numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "L" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
  }
  return text;
}

// GAME.ZIP installed into C:\GAMES, which already holds these text files;
// then the batches typed at the viewer and after it.
std::unique_ptr<World> InstallAndView(const std::vector<std::string>& batches) {
  auto world = std::make_unique<World>(testing::Layout{});
  world->WriteCatalogue({"GAME.ZIP A space game"});
  World::WriteFile(world->disk() + "/GAME.ZIP", "zip");
  const std::string games = world->drive_c() + "/GAMES";
  World::WriteFile(games + "/R24.TXT", Numbered(24));
  World::WriteFile(games + "/R25.TXT", Numbered(25));
  World::WriteFile(games + "/R30.TXT", Numbered(30));
  World::WriteFile(games + "/EMPTY.TXT", "");
  world->Type(kEnter);
  world->Type("C:\\GAMES\r");
  for (const std::string& batch : batches) world->Type(batch);
  world->Run();
  return world;
}

// A viewer page as the pause shows it: the lines on rows 1 to 24, the
// prompt on row 25.
std::vector<std::string> Page(int first, int last) {
  std::vector<std::string> rows;
  for (int i = first; i <= last && first > 0; ++i) {
    rows.push_back("L" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  }
  rows.resize(24);
  rows.push_back(kPause);
  return rows;
}

// A page that holds one line of text.
std::vector<std::string> PageOf(const std::string& line) {
  std::vector<std::string> rows = Page(0, 0);
  rows[0] = line;
  return rows;
}

const std::vector<std::string> kListingScreen = {
    "",
    "EMPTY.TXT       R24.TXT         R25.TXT         R30.TXT",
    "",
    "The documentation for this program may be in text files on the disk.",
    "Look for files with READ ME in the name or with file extensions of",
    "  .DOC  .TXT  .MAN  .MNL  .PRN",
    "You can print these files by COPYing the file to PRN at the DOS prompt.",
    "To view a file on screen, enter its complete name now (eg: READ.ME).",
    "NOTE: Files with .COM or .EXE extensions (eg: README.COM) must be run in "
    "DOS.",
    "",
    "Enter name of file to view or press Enter for none:",
};

TEST(ViewerTest, ListingAndAdvice) {
  auto world = InstallAndView({"\r", "e"});
  ASSERT_EQ(world->waits().size(), 4u);
  EXPECT_EQ(LinesOf(world->waits()[2]), kListingScreen);
  EXPECT_EQ(world->waits()[2].cursor_row(), 11);
  EXPECT_EQ(world->waits()[2].cursor_column(), 53);
}

TEST(ViewerTest, Pages) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> pause_keys;
    std::vector<std::vector<std::string>> pages;
  };
  const Case cases[] = {
      {"24 lines: one page and one pause", "R24.TXT", {"\r"}, {Page(1, 24)}},
      {"25 lines: line 25 alone on the second page",
       "R25.TXT",
       {"\r", "\r"},
       {Page(1, 24), Page(25, 25)}},
      {"30 lines: q at the first pause stops", "R30.TXT", {"q"}, {Page(1, 24)}},
      {"30 lines: Q stops as well", "R30.TXT", {"Q"}, {Page(1, 24)}},
      {"30 lines: any other key goes on",
       "R30.TXT",
       {kF1, "x"},
       {Page(1, 24), Page(25, 30)}},
      {"name typed in lower case",
       "r25.txt",
       {"\r", "\r"},
       {Page(1, 24), Page(25, 25)}},
      {"empty file: one empty page", "EMPTY.TXT", {"\r"}, {Page(0, 0)}},
      {"no such file: the page says so", "NOSUCH.TXT", {" "},
       {PageOf("File not found - NOSUCH.TXT")}},
      {"no such folder: the name as typed", "sub\\x.txt", {"q"},
       {PageOf("File not found - sub\\x.txt")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> batches = {c.file + "\r"};
    batches.insert(batches.end(), c.pause_keys.begin(), c.pause_keys.end());
    batches.push_back("\r");
    batches.push_back("e");
    auto world = InstallAndView(batches);
    const auto& waits = world->waits();
    // Page, question, listing, the pauses, the listing again, the prompt.
    ASSERT_EQ(waits.size(), 3 + c.pages.size() + 2);
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(LinesOf(waits[3 + i]), c.pages[i]);
      EXPECT_EQ(waits[3 + i].cursor_row(), 25);
      EXPECT_EQ(waits[3 + i].cursor_column(), 37);
    }
    // Back at the listing, complete even after a name that opened nothing.
    EXPECT_EQ(LinesOf(waits[3 + c.pages.size()]), kListingScreen);
  }
}

TEST(ViewerTest, ClosingPromptTakesOnlyLowerCaseMOrE) {
  auto world = InstallAndView({"\r", "EMx" + kF1 + "\x1b" + "e"});
  EXPECT_TRUE(world->keys().empty());
  EXPECT_EQ(world->interrupts(), 0);
  // Nothing echoed, nothing cleared; the destination stays current.
  EXPECT_EQ(world->Line(12), "");
  EXPECT_EQ(world->Line(13), "Install more programs or exit? (m/e)");
  EXPECT_EQ(world->Line(14), "");
  EXPECT_EQ(world->screen().cursor_row(), 13);
  EXPECT_EQ(world->screen().cursor_column(), 38);
  EXPECT_EQ(world->drives().current(), 'C');
  EXPECT_EQ(world->drives().CurrentDirectory('C'), "\\GAMES");
  // Left with "e": the shell is to follow into the destination.
  EXPECT_EQ(world->state().ending, Ending::kLeftInDestination);
}

TEST(ViewerTest, MoreGoesBackToTheBrowserAndAsksAnew) {
  auto world = InstallAndView({"\r", "m", kEnter, "C:\\G2\r", "\r", "m"});
  EXPECT_EQ(world->Calls(),
            (std::vector<Call>{
                {"/C", "PKUNZIP A:GAME.ZIP", world->drive_c() + "/GAMES"},
                {"/C", "PKUNZIP A:GAME.ZIP", world->drive_c() + "/G2"}}));
  // The destination question came again after the first "m".
  EXPECT_EQ(LinesOf(world->waits()[5]).at(1),
            "To which drive and path? (example: C:\\TEST\\SUB1)");
  EXPECT_EQ(world->drives().current(), 'A');
  EXPECT_EQ(world->state().targetDrive, "");
  EXPECT_EQ(world->Line(1), "GAME.ZIP A space game");
  EXPECT_EQ(world->screen().cursor_row(), 1);
}

TEST(ViewerTest, CopiedProgramNoticeNamesTheCatalogueName) {
  struct Case {
    const char* name;
    std::string line;
    std::string file;
    std::string last_line;  // of the notice
  };
  const Case cases[] = {
      {"program named without extension", "hello Says hello", "HELLO.COM",
       "Just type hello to run the program."},
      {"exe", "TOOL.EXE A tool", "TOOL.EXE",
       "Just type TOOL.EXE to run the program."},
      {"text file", "NOTES.TXT Notes", "NOTES.TXT",
       "(Or it may be an archive of a type not supported by this program.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto world = std::make_unique<World>(testing::Layout{});
    world->WriteCatalogue({c.line});
    World::WriteFile(world->disk() + "/" + c.file, "data");
    world->Type(kEnter);
    world->Type("C:\\BIN\r");
    world->Type("e");
    world->Run();
    const std::vector<std::string> shown = LinesOf(world->waits().back());
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[shown.size() - 3], c.last_line);
    EXPECT_EQ(shown.back(), "Install more programs or exit? (m/e)");
  }
}

}  // namespace
}  // namespace menu
