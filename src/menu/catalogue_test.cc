/*
 * Each test builds a World of drives, files and a command tail, runs LoadCatalogue on it, and
 * checks the returned Flow with the state, drives and screen left behind. kContinue means the
 * lines are in the table from index 1, kOpen that disks were found below instead, and kEnd that
 * the catalogue is missing and the message printed. Tests with several cases make a new World for
 * each, because loading changes the current drive and the state.
 */
#include "menu/catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "menu/collection.h"
#include "test_support/menu_test_fixture.h"

namespace menu {
namespace {

using testing::Layout;
using testing::World;

// A disk folder that holds disk folders instead of a catalogue is a
// collection: no message, the chooser takes over.
TEST(CatalogueTest, CollectionInsteadOfCatalogue) {
  Layout layout;
  World world(layout);
  World::WriteFile(world.disk() + "/DISK01/-dirlist", "First\r\n");
  EXPECT_EQ(LoadCatalogue(world.state(), world.services()), Flow::kOpen);
  // LoadCatalogue clears the screen before it searches and prints no message on this way out, so
  // row 1 must be blank.
  EXPECT_EQ(world.Line(1), "");
}

// Only a file is the catalogue: a folder of that name is no catalogue, and
// the folder that holds it is a collection of the disks beside it.
TEST(CatalogueTest, AFolderNamedAsTheCatalogueIsNone) {
  Layout layout;
  World world(layout);
  World::WriteFile(world.disk() + "/-dirlist/README.TXT", "not a catalogue\r\n");
  World::WriteFile(world.disk() + "/DISK01/-dirlist", "First\r\n");
  std::vector<DiskFolder> disks;
  EXPECT_EQ(LoadCatalogue(world.state(), world.services(), &disks), Flow::kOpen);
  // The folder named -dirlist holds just a text file, neither a catalogue nor anything to install,
  // so it is no disk either and DISK01 is the only one listed.
  ASSERT_EQ(disks.size(), 1u);
  EXPECT_EQ(disks[0].name, "DISK01");
}

TEST(CatalogueTest, MissingCatalogueMessage) {
  struct Case {
    const char* name;
    std::string tail;
    std::string expected_row1;
  };
  // The whole tail is repeated in the message, "extra words" included, though only its drive
  // letter selects anything.
  const Case cases[] = {
      {"no argument", "", "-DIRLIST is not on the drive"},
      {"argument naming an empty drive", "B: extra words",
       "-DIRLIST is not on the drive B: extra words"},
      {"leading blanks and tabs skipped",
       " \t  B:", "-DIRLIST is not on the drive B:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    // B: exists but stays empty, so naming it is a valid choice and the lookup fails there.
    layout.drive_b = true;
    layout.command_tail = c.tail;
    World world(layout);
    // Something on the screen first: the message stands on a cleared one.
    world.screen().PutText("old", 10, 1, console::kReverse);
    EXPECT_EQ(LoadCatalogue(world.state(), world.services()), Flow::kEnd);
    EXPECT_EQ(world.state().ending, Ending::kNoCatalogue);
    EXPECT_EQ(world.Line(1), c.expected_row1);
    EXPECT_EQ(world.Line(10), "");
    EXPECT_EQ(world.screen().cursor_row(), 2);
    EXPECT_EQ(world.screen().cursor_column(), 1);
  }
}

TEST(CatalogueTest, DriveArgumentChoosesTheHomeDrive) {
  struct Case {
    const char* name;
    std::string tail;
    bool catalogue_on_b;
    std::string home_drive;
    Flow flow;
  };
  // "Q:" and "1" leave A: current, so its catalogue loads. "B:" without a catalogue gives kEnd
  // although A: has one: the lookup does not fall back to the starting drive.
  const Case cases[] = {
      {"no argument: the drive started on", "", false, "A:", Flow::kContinue},
      {"lower-case b:", "b:", true, "B:", Flow::kContinue},
      {"only the first letter counts", "b:\\sub extra", true,
       "B:", Flow::kContinue},
      {"a drive that does not exist changes nothing", "Q:", false,
       "A:", Flow::kContinue},
      {"a digit names no drive", "1", false, "A:", Flow::kContinue},
      {"catalogue looked up on the named drive", "B:", false, "B:", Flow::kEnd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Layout layout;
    layout.drive_b = true;
    layout.command_tail = c.tail;
    World world(layout);
    world.WriteCatalogue({"ON A"});
    if (c.catalogue_on_b) {
      World::WriteFile(world.root() + "/b/-dirlist", "ON B\r\n");
    }
    EXPECT_EQ(LoadCatalogue(world.state(), world.services()), c.flow);
    EXPECT_EQ(world.state().homeDrive, c.home_drive);
    EXPECT_EQ(world.drives().current(), c.home_drive[0]);
    if (c.flow == Flow::kContinue) {
      EXPECT_EQ(world.state().catalogueTable[1],
                c.catalogue_on_b ? "ON B" : "ON A");
    }
  }
}

TEST(CatalogueTest, LinesAsStored) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> lines;
  };
  // A line is read first and the end tested after it, so "" gives one empty line. After the third
  // line, "X\r\n", the end is reached and no empty fourth line follows.
  const Case cases[] = {
      {"empty file gives one empty line", "", {""}},
      {"last line without line end", "ONE\r\nTWO", {"ONE", "TWO"}},
      {"CR alone ends a line, LF alone does not", "A\rB\nC\r\n", {"A", "B\nC"}},
      {"end mark ends the data",
       "ONE\r\nTWO\x1a"
       "THREE\r\n",
       {"ONE", "TWO"}},
      {"blank lines kept", "\r\n\r\nX\r\n", {"", "", "X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world({});
    World::WriteFile(world.disk() + "/-dirlist", c.file);
    ASSERT_EQ(LoadCatalogue(world.state(), world.services()), Flow::kContinue);
    ASSERT_EQ(world.state().lineCount, static_cast<int>(c.lines.size()));
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(world.state().catalogueTable[i + 1], c.lines[i]) << i + 1;
    }
    EXPECT_EQ(world.state().catalogueTable[c.lines.size() + 1], "");
  }
}

TEST(CatalogueTest, ReadingStopsAfterFiveHundredLines) {
  World world({});
  // One line more than the table takes: the loop stops on its count at 500, before the end of the
  // file, and the last line is not read. Index 0 stays empty because the count is raised before
  // each store.
  world.WriteNumberedCatalogue(501);
  ASSERT_EQ(LoadCatalogue(world.state(), world.services()), Flow::kContinue);
  EXPECT_EQ(world.state().lineCount, 500);
  EXPECT_EQ(world.state().catalogueTable[500], "LINE500");
  EXPECT_EQ(world.state().catalogueTable[0], "");
}

TEST(CatalogueTest, CatalogueOfTheDiskDirectoryNotTheDriveRoot) {
  Layout layout;
  layout.disk_on_c = true;
  World world(layout);
  // A decoy: a lookup at the drive's root would load "ROOT" instead of "DISK".
  World::WriteFile(world.drive_c() + "/-dirlist", "ROOT\r\n");
  world.WriteCatalogue({"DISK"});
  ASSERT_EQ(LoadCatalogue(world.state(), world.services()), Flow::kContinue);
  EXPECT_EQ(world.state().homeDrive, "C:");
  EXPECT_EQ(world.state().diskDirectory, "C:\\DISKS\\DISK1");
  EXPECT_EQ(world.state().catalogueTable[1], "DISK");
}

}  // namespace
}  // namespace menu
