/*
 * Checks the drive table against a real temporary directory tree instead of a fake file system.
 * The fixture builds the tree anew for each test, and the tests then build a table from
 * environment strings and a start directory. From there they resolve DOS paths, select drives or
 * change directories, and compare the results with host paths in the tree. The last test feeds the
 * table's own environment entries into a second table, as a parent does for its child.
 */
#include "dos/drives.h"

#include <cerrno>
#include <string>
#include <vector>

#include "test_support/temp_tree.h"
#include "gtest/gtest.h"

namespace dos {
namespace {

// base/disk is the disk (drive A), base/other drive B, base/outside lies
// beside both, base/home the user's home.
class DrivesTest : public ::testing::Test {
 protected:
  // The entries are chosen for the name rules in Resolve. "shareware" matches no entry, so it is
  // cut to 8.3 and finds SHAREWAR, while FULLNAMEFOLDER is found by its full name before any cut
  // is tried.
  void SetUp() override {
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on an empty tree
    // path.
    ASSERT_FALSE(tree_.path().empty());
    disk_ = tree_ / "disk";
    tree_.File("disk/README.DOC", "r");
    tree_.File("disk/GAMES/SUB/x.txt", "x");
    tree_.Dir("disk/Long Dir/Inner");
    tree_.File("disk/top.txt", "t");
    tree_.File("other/B.TXT", "b");
    tree_.File("outside/SECRET.TXT", "s");
    tree_.Dir("home");
    tree_.Dir("disk/SHAREWAR");
    tree_.Dir("disk/FULLNAMEFOLDER");
    tree_.Link("GAMES", "disk/INSIDE");
    // This target lies outside the drive's root. As the last component the link resolves like a
    // new name, with error 0 and exists false; with a component after it, the result is error 3.
    tree_.Link(tree_ / "outside", "disk/OUTSIDE");
  }
  // HOME makes C: a mapped drive unless the test maps C itself. As home/dos is not there at first,
  // C: has no volume, cannot be picked as the disk holding the start directory, and still occupies
  // its letter.
  Drives Make(std::vector<std::string> env, const std::string& start) {
    env.push_back("HOME=" + (tree_ / "home"));
    return Drives::FromEnvironment(env, start);
  }

  // Roots in the table have passed through host::RealPath, so comparing them with paths built from
  // this tree needs the tree's own path to be canonical.
  TempTree tree_;
  std::string disk_;
};

// No mapped root holds disk_, so the start directory takes the first free letter, A, and paths
// without a prefix resolve there.
TEST_F(DrivesTest, ResolvesPathsBeneathTheRoot) {
  Drives drives = Make({"DISKMENU_DRIVE_B=" + (tree_ / "other")}, disk_);
  struct Case {
    const char* name;
    std::string path;
    int error;
    const char* dos_path;
    const char* host_below;  // host path below the disk
    bool exists;
    bool is_directory;
  } cases[] = {
      {"root", "\\", 0, "\\", "", true, true},
      {"empty is the current directory", "", 0, "\\", "", true, true},
      {"case-insensitive", "games", 0, "\\GAMES", "/GAMES", true, true},
      {"slashes", "/games/sub", 0, "\\GAMES\\SUB", "/GAMES/SUB", true, true},
      {"drive prefix", "a:\\GAMES\\SUB\\X.TXT", 0, "\\GAMES\\SUB\\X.TXT",
       "/GAMES/SUB/x.txt", true, false},
      {"dot-dot stays at the root", "A:\\GAMES\\..\\..\\..\\README.DOC", 0,
       "\\README.DOC", "/README.DOC", true, false},
      {"dots", ".\\GAMES\\.\\SUB\\..", 0, "\\GAMES", "/GAMES", true, true},
      {"new last component", "games\\newdir", 0, "\\GAMES\\NEWDIR",
       "/GAMES/NEWDIR", false, false},
      {"long host name by short name", "LONGDI~1\\inner", 0, "\\LONGDI~1\\INNER",
       "/Long Dir/Inner", true, true},
      {"long host name typed", "long dir", 0, "\\LONGDI~1", "/Long Dir", true, true},
      {"a longer name finds its 8.3 cut", "shareware", 0, "\\SHAREWAR",
       "/SHAREWAR", true, true},
      {"unless the full name is there", "FullNameFolder", 0, "\\FULLNA~1",
       "/FULLNAMEFOLDER", true, true},
      {"a new longer name is cut", "GAMES\\NEWFOLDERNAME.TEXT", 0,
       "\\GAMES\\NEWFOLDE.TEX", "/GAMES/NEWFOLDE.TEX", false, false},
      {"link inside", "INSIDE\\SUB", 0, "\\INSIDE\\SUB", "/INSIDE/SUB", true, true},
      {"link outside is absent", "OUTSIDE", 0, "\\OUTSIDE", "/OUTSIDE", false, false},
      {"through a link outside", "OUTSIDE\\SECRET.TXT", 3, "", "", false, false},
      {"missing directory on the way", "NOPE\\X", 3, "", "", false, false},
      {"file on the way", "README.DOC\\X", 3, "", "", false, false},
      {"drive without mapping", "Q:\\X", 3, "", "", false, false},
      {"not a drive letter", "1:\\X", 3, "", "", false, false},
      {"byte 0 ends the name", std::string("GAMES\0JUNK", 10), 0, "\\GAMES",
       "/GAMES", true, true},
  };
  for (const Case& c : cases) {
    Resolved r = drives.Resolve(c.path);
    EXPECT_EQ(r.error, c.error) << c.name;
    // Resolve returns early on an error and leaves the paths unset, so nothing else is compared.
    if (c.error != 0) continue;
    EXPECT_EQ(r.drive, 'A') << c.name;
    EXPECT_EQ(r.dos_path, c.dos_path) << c.name;
    EXPECT_EQ(r.host_path, disk_ + c.host_below) << c.name;
    EXPECT_EQ(r.exists, c.exists) << c.name;
    EXPECT_EQ(r.is_directory, c.is_directory) << c.name;
  }
}

TEST_F(DrivesTest, ResolveLimitsAndOtherDrives) {
  Drives drives = Make({"DISKMENU_DRIVE_B=" + (tree_ / "other")}, disk_);
  std::string long_path = "\\" + std::string(78, 'A');  // 79 characters
  // The limit counts the whole path, not one component. The 78-letter name is cut to 8.3, and as
  // the last component it need not exist, so there is no error.
  EXPECT_EQ(drives.Resolve(long_path).error, 0);
  // One more letter makes 80, over the limit, and the path is refused before any lookup.
  EXPECT_EQ(drives.Resolve(long_path + "A").error, 3);

  Resolved b = drives.Resolve("b:b.txt");
  EXPECT_EQ(b.error, 0);
  EXPECT_EQ(b.drive, 'B');
  EXPECT_EQ(b.host_path, tree_ / "other/B.TXT");
  EXPECT_TRUE(b.exists);

  // Relative paths start at the drive's own current directory.
  drives.SetCurrentDirectory('A', "\\GAMES");
  EXPECT_EQ(drives.Resolve("SUB").dos_path, "\\GAMES\\SUB");
  EXPECT_EQ(drives.Resolve("..").dos_path, "\\");
  // After the prefix is removed the path is empty, so B's own directory is used and A's \GAMES
  // plays no part.
  EXPECT_EQ(drives.Resolve("B:").dos_path, "\\");
  EXPECT_EQ(drives.HostDirectory('A'), disk_ + "/GAMES");
  // A vanished current directory falls back to the root.
  drives.SetCurrentDirectory('A', "\\GONE");
  // SetCurrentDirectory stores \GONE without looking at the host. Resolve then reports no error
  // but exists false, and HostDirectory returns the root.
  EXPECT_EQ(drives.HostDirectory('A'), disk_);
}

// Free letters are tried from A upward. With A and B mapped elsewhere and C held by the HOME
// default, the start directory becomes D. The relative root ".." is taken against the start
// directory: from disk/GAMES/SUB it gives disk/GAMES, leaving \SUB as the current directory.
TEST_F(DrivesTest, DefaultsFromTheEnvironment) {
  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::string start;
    char current;
    const char* directory;
    std::string current_root;
  } cases[] = {
      {"the start directory is A", {}, disk_, 'A', "\\", disk_},
      {"a mapped root holds the start directory",
       {"DISKMENU_DRIVE_D=" + tree_.path()}, disk_ + "/Long Dir/Inner", 'D',
       "\\DISK\\LONGDI~1\\INNER", tree_.path()},
      {"the deepest root holding it wins",
       {"DISKMENU_DRIVE_D=" + tree_.path(), "DISKMENU_DRIVE_E=" + disk_},
       disk_ + "/GAMES", 'E', "\\GAMES", disk_},
      {"A mapped elsewhere", {"DISKMENU_DRIVE_A=" + (tree_ / "other")}, disk_,
       'B', "\\", disk_},
      {"A and B mapped elsewhere",
       {"DISKMENU_DRIVE_A=" + (tree_ / "other"), "DISKMENU_DRIVE_B=" + (tree_ / "home")},
       disk_, 'D', "\\", disk_},
      {"relative mapping", {"DISKMENU_DRIVE_G=.."}, disk_ + "/GAMES/SUB", 'G',
       "\\SUB", disk_ + "/GAMES"},
      {"restored state",
       {"DISKMENU_DRIVE_B=" + (tree_ / "other"), "DISKMENU_DIR_A=\\GAMES\\SUB",
        "DISKMENU_CURRENT=A"},
       disk_, 'A', "\\GAMES\\SUB", disk_},
      {"restored current drive",
       {"DISKMENU_DRIVE_B=" + (tree_ / "other"), "DISKMENU_CURRENT=b"}, disk_, 'B',
       "\\", tree_ / "other"},
      {"restored drive that does not exist",
       {"DISKMENU_CURRENT=Q"}, disk_, 'A', "\\", disk_},
  };
  for (const Case& c : cases) {
    Drives drives = Make(c.env, c.start);
    EXPECT_EQ(drives.current(), c.current) << c.name;
    EXPECT_EQ(drives.CurrentDirectory(drives.current()), c.directory) << c.name;
    EXPECT_EQ(drives.Root(drives.current()), c.current_root) << c.name;
  }
}

TEST_F(DrivesTest, DriveCIsMadeOnFirstSelection) {
  Drives drives = Make({"DISKMENU_DRIVE_F=" + (tree_ / "missing")}, disk_);
  // C: counts as existing before its folder does, because it is marked to be made on selection. F:
  // was mapped explicitly and has no such mark, so its missing folder makes it absent.
  EXPECT_TRUE(drives.Exists('C'));
  EXPECT_FALSE(tree_.IsDir("home/dos"));
  EXPECT_FALSE(drives.Exists('F'));
  drives.Select('F');
  EXPECT_EQ(drives.current(), 'A');
  drives.Select('Q');
  EXPECT_EQ(drives.current(), 'A');
  drives.Select('c');
  EXPECT_EQ(drives.current(), 'C');
  EXPECT_TRUE(tree_.IsDir("home/dos"));
  // Select makes the folder, replaces the root with its canonical path and opens the volume before
  // C: becomes current.
  EXPECT_EQ(drives.Root('C'), tree_ / "home/dos");

  // A mapped C is used as it is and never made.
  EXPECT_TRUE(drives.Mapped('F'));
  EXPECT_FALSE(drives.Mapped('Q'));
  EXPECT_EQ(drives.RootMakeError('C'), 0);
  // An explicit DISKMENU_DRIVE_C keeps the HOME default from being applied, so selecting C:
  // creates nothing.
  Drives mapped = Make({"DISKMENU_DRIVE_C=" + (tree_ / "nothing")}, disk_);
  EXPECT_FALSE(mapped.Exists('C'));
  mapped.Select('C');
  EXPECT_EQ(mapped.current(), 'A');
  EXPECT_FALSE(tree_.IsDir("nothing"));
}

TEST_F(DrivesTest, DriveCThatCannotBeMadeSaysWhy) {
  tree_.File("plain", "a file where the home folder should be");
  // Make is bypassed because it would add the tree's usable home folder as HOME. Here C:'s root is
  // plain/dos, below a regular file, so it cannot be made.
  Drives drives = Drives::FromEnvironment({"HOME=" + (tree_ / "plain")}, disk_);
  EXPECT_TRUE(drives.Mapped('C'));
  drives.Select('C');
  EXPECT_EQ(drives.current(), 'A');
  // A file holds the place of the folder (or of one above it).
  EXPECT_EQ(drives.RootMakeError('C'), EEXIST);
}

TEST_F(DrivesTest, EnvironmentEntriesRestoreTheState) {
  Drives drives = Make({"DISKMENU_DRIVE_B=" + (tree_ / "other")}, disk_);
  drives.Select('C');
  drives.SetCurrentDirectory('A', "\\GAMES\\SUB");
  std::vector<std::string> entries = drives.EnvironmentEntries();
  std::vector<std::string> expected = {
      "DISKMENU_DRIVE_A=" + disk_,          "DISKMENU_DIR_A=\\GAMES\\SUB",
      "DISKMENU_DRIVE_B=" + (tree_ / "other"), "DISKMENU_DIR_B=\\",
      "DISKMENU_DRIVE_C=" + (tree_ / "home/dos"), "DISKMENU_DIR_C=\\",
      "DISKMENU_CURRENT=C"};
  // Order matters in this comparison: the table is a map sorted by letter, each drive gives its
  // root and then its directory, and the current drive comes last.
  EXPECT_EQ(entries, expected);

  // A child started anywhere below sees the same table.
  Drives child = Drives::FromEnvironment(entries, tree_ / "home/dos");
  // The entries hold no HOME, so the child's C: comes from DISKMENU_DRIVE_C. The start directory
  // is that root, so it needs no free letter of its own.
  EXPECT_EQ(child.current(), 'C');
  EXPECT_EQ(child.CurrentDirectory('A'), "\\GAMES\\SUB");
  EXPECT_EQ(child.HostDirectory('A'), disk_ + "/GAMES/SUB");
  EXPECT_EQ(child.Root('B'), tree_ / "other");
}

}  // namespace
}  // namespace dos
