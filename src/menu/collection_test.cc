#include "menu/collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "test_support/temp_tree.h"
#include "test_support/archivers.h"
#include "test_support/menu_test_fixture.h"
#include "test_support/volume_test_util.h"

namespace menu {
namespace {

// Copies table entries 1 to lineCount; entry 0 is left out because the chooser's lines count from
// 1.
std::vector<std::string> Lines(const MenuState& state) {
  std::vector<std::string> lines;
  for (int i = 1; i <= state.lineCount; ++i) lines.emplace_back(CatalogueLine(state, i));
  return lines;
}

TEST(CollectionTest, DiskFoldersOneAndTwoLevelsDown) {
  dos::TempTree tree;
  tree.File("cd/disk02/-dirlist", "\r\n   \r\n  \tSecond disk\r\nGAME.ZIP\r\n");
  tree.File("cd/DISK01/-DIRLIST", "First disk\r\n");
  tree.File("cd/DISKS/DISK003/-dirlist", "\x1a");  // an empty catalogue
  tree.File("cd/DISKS/README.TXT", "not a disk");
  tree.File("cd/EXTRA/NOTES.TXT", "no catalogue anywhere");
  tree.File("cd/DEEP/A/B/-dirlist", "three levels down: a collection of its own");
  dos::Drives drives =
      dos::Drives::FromEnvironment({"DISKMENU_DRIVE_A=" + (tree / "cd")}, tree.path());
  std::vector<DiskFolder> disks = FindDiskFolders(drives, "A:\\");
  ASSERT_EQ(disks.size(), 4u);
  EXPECT_EQ(disks[3].path, "DISKS\\DISK003");
  MenuState state;
  EXPECT_EQ(FillChooser(state, disks, &drives, "A:\\"), 0);
  // Natural order: 1, 2, 3 whatever the zeros; the names as the host has
  // them (a disk two down by its path), the descriptions without the
  // blanks before them.
  EXPECT_EQ(Lines(state), (std::vector<std::string>{"DEEP\\          ", "DISK01         First disk",
                                                    "disk02         Second disk",
                                                    "DISKS\\DISK003  "}));
  std::vector<DiskFolder> deep = FindDiskFolders(drives, "A:\\DEEP");
  ASSERT_EQ(deep.size(), 1u);
  EXPECT_EQ(deep[0].path, "A\\B");
  EXPECT_TRUE(FindDiskFolders(drives, "A:\\EXTRA").empty());
  EXPECT_TRUE(FindDiskFolders(drives, "A:\\NONE").empty());
}

// The chooser's order, made from keys computed once, is natural order
// (NaturalLess) over what trips it up: numbers against letters and blanks,
// leading zeros, case, a number longer than 255 digits, names that differ
// only in case or zeros (then by bytes), one name on two paths (by path),
// the same disk twice (as found). In order already, it stays as it is.
TEST(CollectionTest, TheChooserOrderIsNaturalOrder) {
  const std::string long_number(300, '7');
  const std::vector<std::pair<std::string, std::string>> shown_and_path = {
      {"Disk 10", "D10"}, {"disk 2", "D2A"}, {"Disk 02", "D2B"}, {"Disk 2", "D2C"},
      {"DISK 2", "D2D"}, {"a10b", "A1"}, {"a9b", "A2"}, {"a010b", "A3"}, {"A10B", "A4"},
      {"x", "X1"}, {"x0", "X2"}, {"x00", "X3"}, {"x1", "X4"}, {"_x", "X5"}, {"x 1", "X6"},
      {"x-1", "X7"}, {"x1a", "X8"}, {"x1 ", "X9"}, {"x:", "X10"}, {"x@", "X11"}, {"9", "N1"}, {"10", "N2"}, {"", "E"},
      {"n" + long_number, "L1"}, {"n" + long_number + "6", "L2"}, {"n8", "L3"},
      {"Same", "S2"}, {"Same", "S1"}, {"Same", "S1"}, {"Arcade\\Disk 1", "ARCADE\\DISK1"},
      {"Arcade\\Disk 10", "ARCADE\\DISK10"}, {"Arcade 2\\Disk 1", "ARCADE2\\DISK1"},
  };
  std::vector<DiskFolder> disks;
  for (std::size_t i = 0; i < shown_and_path.size(); ++i) {
    const auto& [shown, path] = shown_and_path[i];
    disks.push_back({"N" + std::to_string(i), path, std::nullopt, DiskFolder::Kind::kFolder, shown});
  }
  std::vector<DiskFolder> expected = disks;
  std::stable_sort(expected.begin(), expected.end(), [](const DiskFolder& a, const DiskFolder& b) {
    if (a.shown != b.shown) return NaturalLess(a.shown, b.shown);
    return a.path < b.path;
  });
  auto names = [](const std::vector<DiskFolder>& list) {
    std::vector<std::string> out;
    for (const DiskFolder& disk : list) out.push_back(disk.name);
    return out;
  };
  const std::vector<DiskFolder> sorted = InNaturalOrder(disks);
  EXPECT_EQ(names(sorted), names(expected));
  EXPECT_EQ(names(InNaturalOrder(sorted)), names(expected));
  std::vector<DiskFolder> reversed(disks.rbegin(), disks.rend());
  std::vector<DiskFolder> expected_reversed = reversed;
  std::stable_sort(expected_reversed.begin(), expected_reversed.end(),
                   [](const DiskFolder& a, const DiskFolder& b) {
                     if (a.shown != b.shown) return NaturalLess(a.shown, b.shown);
                     return a.path < b.path;
                   });
  EXPECT_EQ(names(InNaturalOrder(reversed)), names(expected_reversed));
  // The whole of each disk moves with it.
  for (const DiskFolder& disk : sorted) {
    const std::size_t i = std::stoul(disk.name.substr(1));
    EXPECT_EQ(disk.shown, shown_and_path[i].first);
    EXPECT_EQ(disk.path, shown_and_path[i].second);
  }
}

// A 720 KB floppy image holding a catalogue whose first line is `title`.
void MakeImage(const std::string& image, const std::string& title) {
  // Lies beside the image only until mcopy has put it inside, and is removed so that no extra file
  // stays in the folder to be searched. The image must be formatted before the copy.
  const std::string catalogue = image + ".dirlist";
  std::ofstream(catalogue, std::ios::binary) << title << "\r\nGAME.ZIP  a game\r\n";
  ASSERT_TRUE(test_support::RunQuietly("mformat -C -i '" + image + "' -f 720 ::"));
  ASSERT_TRUE(test_support::RunQuietly("mcopy -i '" + image + "' '" + catalogue + "' ::-DIRLIST"));
  std::filesystem::remove(catalogue);
}

// Disk images, zipped images and zipped disks beside disk folders; ZIPs of
// programs are no disks.
TEST(CollectionTest, ImagesAndZippedImagesAreDisks) {
  if (!test_support::HaveProgram("mformat") || !test_support::HaveProgram("zip")) {
    GTEST_SKIP() << "mtools or zip not installed";
  }
  dos::TempTree tree;
  tree.File("cd/DISK10/-dirlist", "Tenth disk\r\n");
  MakeImage(tree / "cd/DISK2.IMG", "Second disk");
  MakeImage(tree / "cd/disk1.ima", "First disk");
  tree.File("work/README.TXT", "about the game");
  MakeImage(tree / "work/DISK.IMG", "Zipped image");
  tree.File("work/PROGRAM.EXE", "MZ");
  tree.File("work/-dirlist", "Zipped disk\r\n");
  const std::string cd = tree / "cd";
  const std::string work = tree / "work";
  ASSERT_TRUE(test_support::RunQuietly("cd '" + work + "' && zip -q '" + cd +
                                       "/Game (1993)(Maker)(Disk 3 of 4).zip' DISK.IMG README.TXT"));
  ASSERT_TRUE(test_support::RunQuietly("cd '" + work + "' && zip -q '" + cd +
                                       "/PROGRAMS.ZIP' PROGRAM.EXE README.TXT"));
  ASSERT_TRUE(test_support::RunQuietly("cd '" + work + "' && zip -q '" + cd +
                                       "/ZIPPED.ZIP' -- -dirlist PROGRAM.EXE"));
  tree.File("cd/NOTDISK.IMG", "not an image at all");
  dos::Drives drives = dos::Drives::FromEnvironment({"DISKMENU_DRIVE_A=" + cd}, tree.path());
  std::vector<DiskFolder> disks = FindDiskFolders(drives, "A:\\");
  MenuState state;
  FillChooser(state, disks, &drives, "A:\\");
  // Host names, not short ones, and one column for the descriptions.
  EXPECT_EQ(Lines(state), (std::vector<std::string>{
                              "disk1.ima                            First disk",
                              "DISK2.IMG                            Second disk",
                              "DISK10                               Tenth disk",
                              "Game (1993)(Maker)(Disk 3 of 4).zip  Zipped image",
                              "ZIPPED.ZIP                           Zipped disk"}));
  ASSERT_EQ(disks.size(), 5u);
  EXPECT_EQ(disks[0].kind, DiskFolder::Kind::kVolumeFile);
  EXPECT_EQ(disks[3].shown, "Game (1993)(Maker)(Disk 3 of 4).zip");
  // Each opens on a drive of its own, the zipped image as the image.
  for (const DiskFolder& disk : disks) {
    if (disk.kind != DiskFolder::Kind::kVolumeFile) continue;
    SCOPED_TRACE(disk.shown);
    dos::Resolved place = drives.Resolve("A:\\" + disk.path);
    ASSERT_TRUE(drives.MapVolumeFile('B', place.host_path));
    EXPECT_EQ(drives.Volume('B')->kind(), disk.shown.ends_with("ZIPPED.ZIP")
                                              ? volume::VolumeKind::kZippedDisk
                                              : volume::VolumeKind::kDiskImage);
    EXPECT_TRUE(drives.Resolve("B:\\-DIRLIST").exists);
  }
}

TEST(CollectionTest, NaturalOrder) {
  std::vector<std::string> names = {"Disk 10", "disk 2", "Disk 1 of 3", "DISK01.IMG",
                                    "Game (Disk 10 of 12).zip", "Game (Disk 9 of 12).zip",
                                    "GAME_2.IMA", "GAME_11.IMA", "a", "A"};
  // std::sort does not keep the order of equal items, so "A" before "a" rests on NaturalLess's
  // last comparison, by plain characters. "Disk 10" precedes "DISK01.IMG" because a blank meets a
  // digit there, and such a pair is compared as characters, not as numbers.
  std::sort(names.begin(), names.end(), NaturalLess);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "Disk 1 of 3", "disk 2", "Disk 10",
                                             "DISK01.IMG", "Game (Disk 9 of 12).zip",
                                             "Game (Disk 10 of 12).zip", "GAME_2.IMA",
                                             "GAME_11.IMA"}));
}

// The description column stops at 40: a longer name is cut in its middle.
// A name the PC's character set lacks is shown by its DOS name.
TEST(CollectionTest, ALongNameIsCutInItsMiddleToKeepTheColumn) {
  std::vector<DiskFolder> disks = {
      {"DISK1", "DISK1", "One", DiskFolder::Kind::kFolder, "Disk 1"},
      {"VERYLO~1.ZIP", "VERYLO~1.ZIP", "Two", DiskFolder::Kind::kVolumeFile,
       "Star Warden (1993)(Maker)(Disk 10 of 10).zip"},
      {"DISK3~1", "DISK3~1", "Three", DiskFolder::Kind::kFolder, "Disk \xe4\xb8\xad"},
  };
  MenuState state;
  // The ZIP's name has 44 characters and the limit is 38, so it keeps 18 from the start and 19
  // from the end around a "~". With two blanks that makes the column 40. The third name has no
  // CP437 form, so its DOS name is used.
  FillChooser(state, disks);
  EXPECT_EQ(Lines(state), (std::vector<std::string>{
                              "Disk 1" + std::string(34, ' ') + "One",
                              "Star Warden (1993)~(Disk 10 of 10).zip  Two",
                              "DISK3~1" + std::string(33, ' ') + "Three"}));
}

// Every disk has its line, however many.
TEST(CollectionTest, OverFiveHundredDisksEveryOneHasItsLine) {
  std::vector<DiskFolder> disks;
  for (int i = 1; i <= 503; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "DISK%04d", i);
    disks.push_back({name, name, "Disk " + std::to_string(i)});
  }
  MenuState state;
  EXPECT_EQ(FillChooser(state, disks), 0);
  EXPECT_EQ(state.lineCount, 503);
  EXPECT_EQ(CatalogueLine(state, 1), "DISK0001  Disk 1");
  EXPECT_EQ(CatalogueLine(state, 503), "DISK0503  Disk 503");
  EXPECT_EQ(CatalogueLine(state, 504), "");
}

// A disk's first line is read when its line is first asked for (and a
// page ahead), not before: a catalogue changed after the chooser was made
// shows as it is then, until its line has been made.
TEST(CollectionTest, FirstLinesAreReadWhenTheirLinesAreAskedFor) {
  dos::TempTree tree;
  for (int i = 1; i <= 100; ++i) {
    tree.File("cd/DISK" + std::to_string(i) + "/-dirlist", "Disk " + std::to_string(i) + "\r\n");
  }
  dos::Drives drives =
      dos::Drives::FromEnvironment({"DISKMENU_DRIVE_A=" + (tree / "cd")}, tree.path());
  std::vector<DiskFolder> disks = FindDiskFolders(drives, "A:\\");
  ASSERT_EQ(disks.size(), 100u);
  MenuState state;
  FillChooser(state, disks, &drives, "A:\\");
  tree.File("cd/DISK2/-dirlist", "Second, read ahead with the first page\r\n");
  EXPECT_EQ(CatalogueLine(state, 1), "DISK1     Disk 1");
  tree.File("cd/DISK2/-dirlist", "changed once read: not shown\r\n");
  tree.File("cd/DISK90/-dirlist", "Ninetieth, read when asked for\r\n");
  EXPECT_EQ(CatalogueLine(state, 2), "DISK2     Second, read ahead with the first page");
  EXPECT_EQ(CatalogueLine(state, 90), "DISK90    Ninetieth, read when asked for");
}

// Disks of the same name in two folders keep their folders' names; a
// description is cut at the screen's width instead of running on into the
// next row.
TEST(CollectionTest, NestedDisksByTheirPathsAndRowsCutAtTheWidth) {
  dos::TempTree tree;
  const std::string longer(100, 'x');
  tree.File("cd/Arcade/Disk 1/-dirlist", "Arcade games " + longer + "\r\n");
  tree.File("cd/Puzzle/Disk 1/-dirlist", "Puzzles\r\n");
  dos::Drives drives =
      dos::Drives::FromEnvironment({"DISKMENU_DRIVE_A=" + (tree / "cd")}, tree.path());
  std::vector<DiskFolder> disks = FindDiskFolders(drives, "A:\\");
  MenuState state;
  FillChooser(state, disks, &drives, "A:\\");
  EXPECT_EQ(Lines(state),
            (std::vector<std::string>{
                ("Arcade\\Disk 1  Arcade games " + longer).substr(0, console::kColumns),
                "Puzzle\\Disk 1  Puzzles"}));
}

// A disk opened from the chooser is the collection's drive A: itself: the
// commands it runs get the disk as A: and no drive for the collection's
// folder (nor for the disks beside it), and coming back to the chooser
// puts the collection back on A: for the next disk.
TEST(CollectionTest, AChosenDiskIsDriveAAndTheCollectionNoDrive) {
  testing::Layout layout;
  layout.interpreter_extra =
      "env | grep '^DISKMENU_DRIVE_' | sort | tr '\\n' ' ' >>\"${0%/*}/drives\"; "
      "echo >>\"${0%/*}/drives\"";
  testing::World world(layout);
  for (const char* name : {"DISK01", "DISK02"}) {
    testing::World::WriteFile(world.disk() + "/" + name + "/-dirlist", "GAME.ZIP  a game\r\n");
    testing::World::WriteFile(world.disk() + "/" + name + "/GAME.ZIP", "disk file");
  }
  world.Type(testing::kDown + testing::kEnter);  // DISK02
  world.Type(testing::kEnter);
  world.Type("C:\\X\r");
  world.Type("\r");  // no file to view
  world.Type("m");
  world.Type(testing::kEsc);
  world.Type(testing::kUp + testing::kEnter);  // DISK01
  world.Type(testing::kEnter);
  world.Type("C:\\Y\r");
  world.Type("\r");
  world.Type("e");
  world.Run();
  const std::vector<testing::Call> calls = world.Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].command, "PKUNZIP A:GAME.ZIP");
  const std::string c = "DISKMENU_DRIVE_C=" + world.drive_c() + " ";
  EXPECT_EQ(testing::World::ReadFile(world.root() + "/drives"),
            "DISKMENU_DRIVE_A=" + world.disk() + "/DISK02 " + c + "\n" +
            "DISKMENU_DRIVE_A=" + world.disk() + "/DISK01 " + c + "\n");
}


// Past kJudgedAtOnce folders each folder has its line at once, judged when
// the line is drawn: a disk shows its first line, a folder of disks is a
// collection of its own, and one that holds no disk says so (the lines do
// not change in number while the user pages).
TEST(CollectionTest, ThousandsOfFoldersAreJudgedWhenTheirLinesAreDrawn) {
  dos::TempTree tree;
  const int count = static_cast<int>(kJudgedAtOnce) + 1;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "DISK%04d", i);
    tree.File(std::string("cd/") + name + "/-dirlist", "Disk " + std::to_string(i) + "\r\n");
  }
  tree.File("cd/DISK0002/-dirlist", "");
  std::filesystem::remove(tree / "cd/DISK0002/-dirlist");
  tree.File("cd/DISK0002/NOTES.TXT", "no disk here");
  tree.File("cd/DISK0003/-dirlist", "");
  std::filesystem::remove(tree / "cd/DISK0003/-dirlist");
  tree.File("cd/DISK0003/SET/DISK1/-dirlist", "A disk further down\r\n");
  dos::Drives drives =
      dos::Drives::FromEnvironment({"DISKMENU_DRIVE_A=" + (tree / "cd")}, tree.path());
  std::vector<DiskFolder> disks = FindDiskFolders(drives, "A:\\");
  ASSERT_EQ(disks.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(disks[1].kind, DiskFolder::Kind::kUnjudged);
  MenuState state;
  FillChooser(state, disks, &drives, "A:\\");
  EXPECT_EQ(state.lineCount, count);
  EXPECT_EQ(CatalogueLine(state, 1), "DISK0001  Disk 1");
  EXPECT_EQ(CatalogueLine(state, 2), "DISK0002  (no disk in this folder)");
  EXPECT_EQ(CatalogueLine(state, 3), "DISK0003\\ ");
  EXPECT_EQ(CatalogueLine(state, count), "DISK0" + std::to_string(count) + "  Disk " +
                                             std::to_string(count));
  DiskFolder judged = disks[2];
  JudgeFolder(*drives.Volume('A'), judged);
  EXPECT_EQ(judged.kind, DiskFolder::Kind::kCollection);
  judged = disks[0];
  JudgeFolder(*drives.Volume('A'), judged);
  EXPECT_EQ(judged.kind, DiskFolder::Kind::kFolder);
  EXPECT_EQ(judged.source, "DISK0001/-dirlist");
}

// A volume that counts the files opened through it.
class CountingVolume final : public volume::Volume {
 public:
  explicit CountingVolume(std::unique_ptr<volume::Volume> inner) : inner_(std::move(inner)) {}
  volume::VolumeKind kind() const override { return inner_->kind(); }
  base::Status List(std::string_view relative,
                    std::vector<host::DirEntry>& entries) const override {
    return inner_->List(relative, entries);
  }
  base::Result<host::EntryKind> Stat(std::string_view relative) const override {
    return inner_->Stat(relative);
  }
  base::Result<std::int64_t> ModifiedTime(std::string_view relative) const override {
    return inner_->ModifiedTime(relative);
  }
  base::Result<std::unique_ptr<volume::File>> Open(std::string_view relative) const override {
    ++opens;
    return inner_->Open(relative);
  }
  base::Status MakeDirectory(std::string_view relative) const override {
    return inner_->MakeDirectory(relative);
  }
  mutable int opens = 0;

 private:
  std::unique_ptr<volume::Volume> inner_;
};

// A CD whose records all name one ZIP: the ZIP is opened and judged once,
// and every record is a disk of its own name.
TEST(CollectionTest, AVolumeFileIsJudgedOncePerExtent) {
  if (!test_support::HaveProgram("zip")) GTEST_SKIP() << "zip not installed";
  dos::TempTree tree;
  tree.File("work/-dirlist", "Zipped disk\r\n");
  tree.File("work/GAME.EXE", "MZ");
  ASSERT_TRUE(test_support::RunQuietly("cd '" + (tree / "work") + "' && zip -q ../DISK.ZIP -- -dirlist GAME.EXE"));
  std::ifstream in(tree / "DISK.ZIP", std::ios::binary);
  const std::string zip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr int kRecords = 300;
  volume::HandIso iso(24);
  std::vector<volume::IsoRecord> records;
  for (int i = 0; i < kRecords; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "D%04d.ZIP;1", i);
    records.push_back({id, 60, static_cast<std::uint32_t>(zip.size()), false, ""});
  }
  iso.Put(60, zip);
  const std::uint32_t size = iso.PutFolder(20, 20, records);
  iso.SetRoot(20, size);
  base::Result<std::unique_ptr<volume::Volume>> cd =
      volume::OpenVolumeImage(base::MemoryInput::Holding(iso.bytes()));
  ASSERT_TRUE(cd.ok());
  CountingVolume counted(std::move(*cd));
  std::vector<DiskFolder> disks = FindDiskFoldersIn(counted, "");
  ASSERT_EQ(disks.size(), static_cast<std::size_t>(kRecords));
  EXPECT_EQ(counted.opens, 1);
  EXPECT_EQ(disks[7].name, "D0007.ZIP");
  EXPECT_EQ(disks[7].source, "D0007.ZIP");
  EXPECT_EQ(disks[7].kind, DiskFolder::Kind::kVolumeFile);
}

TEST(CollectionTest, ADiskFolderOfACdImageIsDriveAToo) {
  if (!test_support::HaveProgram("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  // The collection is a CD image of disk folders, on drive A:.
  testing::Layout layout;
  layout.interpreter_extra =
      "env | grep '^DISKMENU_DRIVE_' | sort | tr '\\n' ' ' >>\"${0%/*}/drives\"; "
      "echo >>\"${0%/*}/drives\"";
  testing::World world(layout);
  const std::string cd = world.root() + "/cd";
  for (const char* name : {"DISK01", "DISK02"}) {
    testing::World::WriteFile(cd + "/" + name + "/-dirlist", "GAME.ZIP  a game\r\n");
    testing::World::WriteFile(cd + "/" + name + "/GAME.ZIP", "disk file");
  }
  const std::string iso = world.root() + "/SHARE.ISO";
  ASSERT_TRUE(test_support::RunQuietlyIn(world.root(),
                                         "xorriso -as mkisofs -quiet -R -o SHARE.ISO cd"));
  ASSERT_TRUE(world.drives().MapVolumeFile('A', iso));
  world.Type(testing::kDown + testing::kEnter);  // DISK02
  world.Type(testing::kEnter);
  world.Type("C:\\X\r");
  world.Type("\r");  // no file to view
  world.Type("e");
  world.Run();
  const std::vector<testing::Call> calls = world.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command, "PKUNZIP A:GAME.ZIP");
  EXPECT_EQ(testing::World::ReadFile(world.root() + "/drives"),
            "DISKMENU_DRIVE_A=" + iso + "/DISK02 DISKMENU_DRIVE_C=" + world.drive_c() + " \n");
}

}  // namespace
}  // namespace menu
