/*
 * Checks how a typed argument becomes a command tail, a start directory and an environment, and
 * what drive table follows from them. Table rows are passed through ReadDiskArgument against real
 * folders and files in a temporary tree, which also serves as the start folder. The last test goes
 * further: it builds a Drives from the result, then a second one from the entries the first hands
 * down, and expects both to hold the same drives. Tests that need a disk image make it with
 * mformat and are skipped when that is absent.
 */
#include "dos/disk_argument.h"

#include <algorithm>

#include "dos/drives.h"
#include "test_support/temp_tree.h"
#include "gtest/gtest.h"
#include "test_support/volume_test_util.h"

namespace dos {
namespace {

TEST(DiskArgumentTest, DriveLettersPathsAndNothing) {
  if (!volume::HaveProgram("mformat")) GTEST_SKIP() << "mtools not installed";
  TempTree tree;
  tree.Dir("disks/disk1");
  tree.Dir("7");
  tree.File("notes.txt", "not an image at all, just some text");
  // The image has to be a real one, since its rows expect the volume to open; notes.txt covers the
  // file that exists but does not.
  ASSERT_TRUE(volume::RunQuietly("mformat -C -i " + volume::Quote(tree / "DISK1.IMG") +
                                 " -f 360 ::"));
  // An entry starting with "HOME=/" is enough to count C as mapped; the folder itself is not
  // created here. So "comics" passes without an error while "games" fails, and with A and B mapped
  // as well the search for a free letter steps over A, B and C and stops at D.
  const std::string home = "HOME=" + (tree / "home");
  // An empty added leaves the environment unchecked, and a row with an error has only that error
  // compared.
  struct Case {
    const char* name;
    std::string tail;
    std::vector<std::string> environment;
    std::string command_tail, start, added, error;
  } cases[] = {
      {"a letter", "b", {home}, "b", tree.path(), "", ""},
      {"a letter and colon", "B:", {home}, "B:", tree.path(), "", ""},
      {"a letter, colon and more", "b:\\games", {home}, "b:\\games", tree.path(), "", ""},
      {"a folder", "disks/disk1", {home}, "", tree / "disks/disk1", "", ""},
      {"a folder by absolute path", tree / "disks", {home}, "", tree / "disks", "", ""},
      {"an image becomes A:", "DISK1.IMG", {home}, "A:", tree.path(),
       "DISKMENU_DRIVE_A=" + (tree / "DISK1.IMG"), ""},
      {"an image when A is mapped", "DISK1.IMG", {home, "DISKMENU_DRIVE_A=disks"}, "B:",
       tree.path(), "DISKMENU_DRIVE_B=" + (tree / "DISK1.IMG"), ""},
      {"an image when A, B and C are taken", "DISK1.IMG",
       {home, "DISKMENU_DRIVE_A=/x", "DISKMENU_DRIVE_B=/y"}, "D:", tree.path(),
       "DISKMENU_DRIVE_D=" + (tree / "DISK1.IMG"), ""},
      {"a file that is no volume", "notes.txt", {home}, "notes.txt", tree.path(), "",
       "diskmenu: notes.txt: not a disk image, zipped disk or CD image"},
      {"nothing and no mapped drive", "games", {home}, "games", tree.path(), "",
       "diskmenu: games: no such file or folder"},
      {"nothing, but its letter is a mapped drive", "comics", {home}, "comics", tree.path(), "",
       ""},
      {"blanks and a tab before a drive", "\t   A:", {home}, "A:", tree.path(), "", ""},
      {"blanks before a folder", "  disks/disk1", {home}, "", tree / "disks/disk1", "", ""},
      {"blanks alone are no argument", "   ", {home}, "", tree.path(), "", ""},
      {"a tab alone is no argument", "\t", {home}, "", tree.path(), "", ""},
      {"a single character that is no letter changes nothing", "1", {home}, "1", tree.path(),
       "", ""},
      {"a single punctuation mark too", " %", {home}, "%", tree.path(), "", ""},
      {"a single digit naming a folder is the folder", "7", {home}, "", tree / "7", "", ""},
      {"an unmapped letter is still a drive", "Q", {home}, "Q", tree.path(), "", ""},
      {"two characters naming nothing", "12", {home}, "12", tree.path(), "",
       "diskmenu: 12: no such file or folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskArgument got = ReadDiskArgument(c.tail, c.environment, tree.path());
    EXPECT_EQ(got.error, c.error);
    // A non-empty error means the menu does not run, so the other fields are not compared.
    if (!c.error.empty()) continue;
    EXPECT_EQ(got.command_tail, c.command_tail);
    EXPECT_EQ(got.start_directory, c.start);
    if (!c.added.empty()) {
      // The whole entry is matched, letter and absolute path together, wherever it stands in the
      // list.
      EXPECT_NE(std::find(got.environment.begin(), got.environment.end(), c.added),
                got.environment.end());
    }
  }
}

// Naming a folder moves the start directory but not the base for relative roots: "dos" becomes the
// tree's dos, not disk/dos. Comparing the whole vector also shows that a named folder adds no
// drive entry.
TEST(DiskArgumentTest, RelativeRootsStayRelativeToWhereTheProgramStarted) {
  TempTree tree;
  tree.Dir("disk");
  DiskArgument got = ReadDiskArgument("disk", {"DISKMENU_DRIVE_C=dos"}, tree.path());
  EXPECT_EQ(got.start_directory, tree / "disk");
  EXPECT_EQ(got.environment, std::vector<std::string>{"DISKMENU_DRIVE_C=" + (tree / "dos")});
}

// The folder the user stood in when naming an image is no drive: not in
// the menu's table, nor in the table of a command the menu runs there (in
// the folder that holds the image), so nothing run from the disk reaches
// it. Named as a folder, or typed at a shell prompt, the folder is a drive.
TEST(DiskArgumentTest, TheStartFolderOfANamedImageIsNoDrive) {
  if (!volume::HaveProgram("mformat")) GTEST_SKIP() << "mtools not installed";
  TempTree tree;
  tree.Dir("home/dos");
  tree.Dir("downloads/sub");
  ASSERT_TRUE(volume::RunQuietly("mformat -C -i " + volume::Quote(tree / "downloads/GAME.IMG") +
                                 " -f 360 ::"));
  const std::vector<std::string> environment = {"HOME=" + (tree / "home")};
  const std::string start = tree / "downloads";
  // Lists each existing drive with its root in letter order, so comparing the string catches an
  // unexpected extra drive as well as a wrong root.
  auto roots = [](const Drives& drives) {
    std::string all;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      if (drives.Exists(letter)) all += std::string(1, letter) + "=" + drives.Root(letter) + " ";
    }
    return all;
  };
  const std::string image = "A=" + (tree / "downloads/GAME.IMG") + " ";
  const std::string dos = "C=" + (tree / "home/dos") + " ";
  struct Case {
    const char* name;
    std::string typed;
    std::string expected;  // every drive with its root
    char current;
  } cases[] = {
      {"an image named by its path", "GAME.IMG", image + dos, 'A'},
      {"a folder named by its path", "sub", "A=" + (tree / "downloads/sub") + " " + dos, 'A'},
      {"no argument: the start folder is the disk", "", "A=" + start + " " + dos, 'A'},
  };
  for (const Case& c : cases) {
    DiskArgument disk = ReadDiskArgument(c.typed, environment, start);
    ASSERT_TRUE(disk.error.empty()) << c.name << disk.error;
    // For the image the start directory is still downloads; the disk letter, 'A' here and 0 in the
    // other rows, is what tells the two cases apart.
    Drives menu = Drives::FromEnvironment(disk.environment, disk.start_directory, disk.disk_letter);
    EXPECT_EQ(roots(menu), c.expected) << c.name;
    EXPECT_EQ(menu.current(), c.current) << c.name;
    // A command the menu runs gets its table and starts in the folder
    // that holds the current disk (for an image, the start folder).
    std::vector<std::string> handed = environment;
    // Starts from the original environment, not disk.environment, so the image can reach the child
    // only through the menu's own entries.
    for (const std::string& entry : menu.EnvironmentEntries()) handed.push_back(entry);
    // No disk letter is passed this time: the handed entries alone must keep the start folder from
    // becoming a drive.
    Drives child = Drives::FromEnvironment(handed, menu.HostDirectory(menu.current()));
    EXPECT_EQ(roots(child), c.expected) << c.name << " (child)";
    EXPECT_EQ(child.current(), c.current) << c.name << " (child)";
  }
  // At a shell prompt, with no table handed down, the working folder is
  // the current drive.
  Drives shell = Drives::FromEnvironment(environment, start);
  // The same start folder without handed entries does become A:, the counterpart of the image row.
  EXPECT_EQ(roots(shell), "A=" + start + " " + dos);
}

}  // namespace
}  // namespace dos
