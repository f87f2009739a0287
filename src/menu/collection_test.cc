#include "menu/collection.h"

#include <gtest/gtest.h>

#include "test_support/temp_tree.h"

namespace menu {
namespace {

std::vector<std::string> Lines(const MenuState& state) {
  std::vector<std::string> lines;
  for (int i = 1; i <= state.lineCount; ++i) lines.emplace_back(CatalogueLine(state, i));
  return lines;
}

TEST(CollectionTest, DiskFoldersOneAndTwoLevelsDown) {
  dos::TempTree tree;
  tree.File("cd/disk02/-dirlist", "\r\n   \r\nSecond disk\r\nGAME.ZIP\r\n");
  tree.File("cd/DISK01/-DIRLIST", "First disk\r\n");
  tree.File("cd/DISKS/DISK003/-dirlist", "\x1a");  // an empty catalogue
  tree.File("cd/DISKS/README.TXT", "not a disk");
  tree.File("cd/EXTRA/NOTES.TXT", "no catalogue anywhere");
  tree.File("cd/DEEP/A/B/-dirlist", "three levels down is too deep");
  dos::Drives drives =
      dos::Drives::FromEnvironment({"DISKMENU_DRIVE_A=" + (tree / "cd")}, tree.path());
  std::vector<DiskFolder> disks = FindDiskFolders(drives, "A:\\");
  ASSERT_EQ(disks.size(), 3u);
  EXPECT_EQ(disks[0].path, "DISKS\\DISK003");
  MenuState state;
  EXPECT_EQ(FillChooser(state, disks), 0);
  EXPECT_EQ(Lines(state), (std::vector<std::string>{"DISK003   ", "DISK01    First disk",
                                                    "DISK02    Second disk"}));
  EXPECT_TRUE(FindDiskFolders(drives, "A:\\EXTRA").empty());
  EXPECT_TRUE(FindDiskFolders(drives, "A:\\NONE").empty());
}

TEST(CollectionTest, OverFiveHundredDisksTheFirstLineCountsTheRest) {
  std::vector<DiskFolder> disks;
  for (int i = 1; i <= 503; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "DISK%04d", i);
    disks.push_back({name, name, "Disk " + std::to_string(i)});
  }
  MenuState state;
  EXPECT_EQ(FillChooser(state, disks), -1);
  EXPECT_EQ(state.lineCount, kTableSize);
  EXPECT_EQ(CatalogueLine(state, 1), " 4 more disks are not shown");
  EXPECT_EQ(CatalogueLine(state, 2), "DISK0001  Disk 1");
  EXPECT_EQ(CatalogueLine(state, 500), "DISK0499  Disk 499");
}

}  // namespace
}  // namespace menu
