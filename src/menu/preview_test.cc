#include "menu/preview.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/archivers.h"
#include "test_support/menu_test_fixture.h"

namespace menu {
namespace {

using testing::World;

// A disk with a ZIP that holds a FILE_ID.DIZ, a group of two archives, a
// plain file and a ZIP cut short, its members' dates set.
class PreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HaveProgram("zip")) GTEST_SKIP() << "zip is not installed (Debian package zip)";
    const std::string work = world_.root() + "/work";
    World::WriteFile(work + "/FILE_ID.DIZ", "Star Warden 1.2\r\nA space game\r\n\x1a junk");
    World::WriteFile(work + "/GAME.EXE", std::string(1000, 'x'));
    World::WriteFile(work + "/ONE.TXT", "one\r\n");
    ASSERT_TRUE(test_support::RunQuietlyIn(work, "touch -t 199304051200 FILE_ID.DIZ GAME.EXE ONE.TXT"));
    ASSERT_TRUE(test_support::RunQuietlyIn(
        work, "zip -0 -X '" + world_.disk() + "/GAME.ZIP' GAME.EXE FILE_ID.DIZ"));
    ASSERT_TRUE(test_support::RunQuietlyIn(work, "zip -0 -X '" + world_.disk() + "/PART1.ZIP' ONE.TXT"));
    World::WriteFile(world_.disk() + "/NOTES.TXT", "notes\r\n");
    const std::string game = World::ReadFile(world_.disk() + "/GAME.ZIP");
    // The second member's entry of the central directory broken.
    std::string cut = game;
    cut[cut.find("PK\x01\x02", cut.find("PK\x01\x02") + 1) + 2] = 'X';
    World::WriteFile(world_.disk() + "/CUT.ZIP", cut);
    world_.WriteCatalogue({"GAME     A space game", " A description line", "|PART1.ZIP first part",
                           "|NOTES.TXT second part", "MISSING  not on the disk",
                           "CUT.ZIP  a cut archive"});
    world_.Run();  // the script is empty: the catalogue is loaded, then the menu ends
  }

  std::vector<std::string> Preview(int line) {
    world_.state().selectedLine = line;
    std::vector<std::string> lines;
    for (const base::Text& text : PreviewLines(world_.state(), world_.services())) {
      lines.push_back(text);
    }
    return lines;
  }

  World world_{{}};
};

TEST_F(PreviewTest, AnArchiveItsMembersAndItsDescription) {
  const std::size_t size = World::ReadFile(world_.disk() + "/GAME.ZIP").size();
  EXPECT_EQ(Preview(1), (std::vector<std::string>{
                            "Line 1: GAME     A space game",
                            "File:     A:\\GAME.ZIP, " + std::to_string(size) + " bytes",
                            "Kind:     ZIP archive, unpacked into the destination",
                            "Command:  PKUNZIP A:GAME.ZIP",
                            "",
                            "Members of GAME.ZIP (ZIP):",
                            "  Name                          Size  Date        Method",
                            "  GAME.EXE                      1000  1993-04-05  Stored",
                            "  FILE_ID.DIZ                     37  1993-04-05  Stored",
                            "  2 files, 1037 bytes",
                            "",
                            "FILE_ID.DIZ:",
                            "  Star Warden 1.2",
                            "  A space game",
                        }));
}

TEST_F(PreviewTest, AGroupShowsEveryFileEnterWouldInstall) {
  EXPECT_EQ(Preview(3), (std::vector<std::string>{
                            "Line 3: |PART1.ZIP first part",
                            "File:     A:\\PART1.ZIP, " +
                                std::to_string(World::ReadFile(world_.disk() + "/PART1.ZIP").size()) +
                                " bytes",
                            "Kind:     ZIP archive, unpacked into the destination",
                            "Command:  PKUNZIP A:PART1.ZIP",
                            "",
                            "Members of PART1.ZIP (ZIP):",
                            "  Name                          Size  Date        Method",
                            "  ONE.TXT                          5  1993-04-05  Stored",
                            "  1 file, 5 bytes",
                            "",
                            "Line 4: |NOTES.TXT second part",
                            "File:     A:\\NOTES.TXT, 7 bytes",
                            "Kind:     a file copied into the destination",
                            "Command:  copy A:NOTES.TXT",
                        }));
}

// The members are listed as Enter would install them: PKUNZIP keeps no
// folders, so a member in one shows under its file name, and a folder
// entry makes no row.
TEST_F(PreviewTest, MembersShowAsTheyWouldBeInstalled) {
  const std::string work = world_.root() + "/deep";
  World::WriteFile(work + "/DOCS/ONE.TXT", "one\r\n");
  ASSERT_TRUE(test_support::RunQuietlyIn(work, "touch -t 199304051200 DOCS/ONE.TXT DOCS"));
  std::filesystem::remove(world_.disk() + "/PART1.ZIP");
  ASSERT_TRUE(test_support::RunQuietlyIn(work, "zip -q -r -X '" + world_.disk() + "/PART1.ZIP' DOCS"));
  const std::vector<std::string> lines = Preview(3);
  const auto row = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("ONE.TXT") != std::string::npos; });
  ASSERT_NE(row, lines.end());
  EXPECT_EQ(row->substr(0, 12), "  ONE.TXT   ") << *row;
  for (const std::string& line : lines) EXPECT_EQ(line.find("DOCS"), std::string::npos) << line;
}

TEST_F(PreviewTest, LinesThatFindNoFile) {
  for (const int line : {2, 5, 99}) {
    SCOPED_TRACE(line);
    const std::vector<std::string> lines = Preview(line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "This line does not match a filename on the disk.");
  }
}

TEST_F(PreviewTest, ADamagedArchiveSaysSoAndListsWhatCouldBeRead) {
  const std::vector<std::string> lines = Preview(6);
  ASSERT_EQ(lines.size(), 16u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[7], "  GAME.EXE                      1000  1993-04-05  Stored");
  EXPECT_EQ(lines[9], "  2 files, 1037 bytes");
  EXPECT_EQ(lines[10], "The archive is damaged: the central directory is damaged.");
  EXPECT_EQ(lines[11], "Only the members above could be read.");
}

TEST_F(PreviewTest, TheInstallersFieldsStayAsTheyWere) {
  world_.state().entryName = "BEFORE";
  world_.state().foundName = "BEFORE.ZIP";
  world_.state().groupFlag = base::kFalse;
  Preview(3);
  EXPECT_EQ(world_.state().entryName, "BEFORE");
  EXPECT_EQ(world_.state().foundName, "BEFORE.ZIP");
  EXPECT_EQ(world_.state().groupFlag, base::kFalse);
  EXPECT_EQ(world_.state().selectedLine, 3);
}

// Paged as the viewer pages: 24 lines and the pause; Esc or Q at a pause
// stops, and the page comes back with the cursor where it was.
TEST(PreviewPagingTest, PagesThenTheSamePageAndRow) {
  struct Case {
    const char* name;
    std::string key;  // F3 or v
    std::vector<std::string> pauses;
    std::size_t pages_seen;
  };
  const std::string f3("\0=", 2);
  const Case cases[] = {
      {"every page", f3, {"\r", " ", "x"}, 3},
      {"Esc at the first pause", "v", {"\x1b"}, 1},
      {"q at the second", "v", {"\r", "q"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world({});
    std::vector<std::string> catalogue = {"TITLE  the group below"};
    for (int i = 1; i <= 12; ++i) {
      const std::string name = "F" + std::to_string(10 + i) + ".TXT";
      World::WriteFile(world.disk() + "/" + name, "x");
      catalogue.push_back("|" + name + " part " + std::to_string(i));
    }
    world.WriteCatalogue(catalogue);
    world.Type(testing::kDown + testing::kDown);
    world.Type(c.key);
    for (const std::string& key : c.pauses) world.Type(key);
    world.Type("");
    world.Run();
    const auto& waits = world.waits();
    ASSERT_EQ(waits.size(), 4 + c.pauses.size());
    // Each block is 4 lines and a blank: 11 files from line 3 on, 54 lines.
    EXPECT_EQ(testing::LineOf(waits[2], 1), "Line 3: |F12.TXT part 2");
    EXPECT_EQ(testing::LineOf(waits[2], 25), "Press Enter to continue, Q to quit.");
    if (c.pages_seen >= 2) {
      EXPECT_EQ(testing::LineOf(waits[3], 2), "Line 8: |F17.TXT part 7");
    }
    const console::Screen& back = waits.back();
    EXPECT_EQ(testing::LineOf(back, 1), "TITLE  the group below");
    EXPECT_EQ(back.cursor_row(), 3);
    EXPECT_TRUE(world.Calls().empty());
  }
}

}  // namespace
}  // namespace menu
