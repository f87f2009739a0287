/*
 * Opens disk folders inside a CD image and a floppy image made on the spot by outside tools, and
 * checks that the folder acts as the root and that paths with ".." do not lead out of it. Both
 * tests are skipped where their tools are not installed.
 */
#include "volume/sub_folder.h"

#include <gtest/gtest.h>

#include "test_support/volume_test_util.h"

namespace volume {
namespace {

TEST(SubFolderTest, AFolderOfACdImageIsAVolumeOfThatFolderAlone) {
  if (!test_support::HaveProgram("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  Scratch dir;
  test_support::WriteFile(dir / "cd/DISKS/DISK1/GAME.EXE", "MZ game");
  test_support::WriteFile(dir / "cd/DISKS/DISK1/DATA/LEVEL.DAT", "level");
  test_support::WriteFile(dir / "cd/DISKS/DISK2/OTHER.EXE", "MZ other");
  ASSERT_TRUE(test_support::RunQuietlyIn(dir.path(),
                                         "xorriso -as mkisofs -quiet -R -o SHARE.ISO cd"));
  const std::string iso = dir / "SHARE.ISO";
  int error = 0;
  std::unique_ptr<Volume> disk = TakeVolume(OpenVolumeFolder(iso + "/DISKS/DISK1"), &error);
  ASSERT_NE(disk, nullptr) << error;
  // The folder reports the kind of the image around it, not one of its own.
  EXPECT_EQ(disk->kind(), VolumeKind::kCdImage);
  EXPECT_TRUE(IsSubFolder(*disk));
  EXPECT_EQ(Names(*disk, ""), (std::vector<std::string>{"DATA/", "GAME.EXE"}));
  std::string bytes;
  EXPECT_EQ(ReadWhole(*disk, "DATA/LEVEL.DAT", bytes), 0);
  EXPECT_EQ(bytes, "level");
  // Nothing beside the folder is reached.
  EXPECT_FALSE(disk->Open("../DISK2/OTHER.EXE").ok());
  EXPECT_FALSE(disk->Stat("..").ok());
  // This name exists only in DISK2, so finding it would mean the search had left DISK1.
  EXPECT_FALSE(disk->Open("OTHER.EXE").ok());
  // A file, a missing folder, a host folder: no folder of an image.
  for (const std::string& path : {iso + "/DISKS/DISK1/GAME.EXE", iso + "/DISKS/DISK3",
                                  dir.path() + "/cd/DISKS", iso}) {
    // The first path is found but is a file, the second is not on the image, the third has no
    // volume file on its way, and the last leaves no folder name after the image.
    EXPECT_FALSE(OpenVolumeFolder(path).ok()) << path;
  }
}

TEST(SubFolderTest, TheDotDotOfAFatFolderLeadsNowhere) {
  if (!test_support::HaveProgram("mformat") || !test_support::HaveProgram("mcopy")) {
    GTEST_SKIP() << "mtools is not installed";
  }
  // A FAT folder holds a ".." entry of its own: it must not lead beside
  // the disk folder.
  Scratch dir;
  test_support::WriteFile(dir / "OTHER.EXE", "MZ other");
  // DISK2/OTHER.EXE is really put on the disk, so the failures below come from the ".." and not
  // from a missing file.
  ASSERT_TRUE(test_support::RunQuietlyIn(
      dir.path(), "mformat -C -f 1440 -i COLL.IMG :: && mmd -i COLL.IMG ::DISK1 ::DISK2 && "
                  "mcopy -i COLL.IMG OTHER.EXE ::DISK2/OTHER.EXE"));
  int error = 0;
  std::unique_ptr<Volume> disk = TakeVolume(OpenVolumeFolder(dir / "COLL.IMG/DISK1"), &error);
  ASSERT_NE(disk, nullptr) << error;
  EXPECT_EQ(disk->kind(), VolumeKind::kDiskImage);
  for (const char* path : {"../DISK2/OTHER.EXE", "..", "../DISK2"}) {
    EXPECT_FALSE(disk->Stat(path).ok()) << path;
  }
  std::string bytes;
  // Reading is tried as well as Stat, since each passes its path to the outer volume by its own
  // call.
  EXPECT_NE(ReadWhole(*disk, "../DISK2/OTHER.EXE", bytes), 0);
}

}  // namespace
}  // namespace volume
