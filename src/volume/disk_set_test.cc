#include "volume/disk_set.h"

#include <gtest/gtest.h>

#include "test_support/archivers.h"
#include "test_support/files.h"
#include "test_support/volume_test_util.h"

namespace volume {
namespace {

TEST(DiskSetTest, NumbersInNames) {
  struct Case {
    const char* name;
    const char* set;  // "" for no number
    unsigned number;
    const char* shown;
  } cases[] = {
      {"Game (1993)(Maker)(Disk 2 of 3).img", "GAME (1993)(MAKER)(DISK # OF 3).IMG", 2,
       "Game (1993)(Maker)"},
      {"game (disk 10 of 12).IMA", "GAME (DISK # OF 12).IMA", 10, "game"},
      {"DISK1.IMG", "DISK#.IMG", 1, "DISK"},
      {"GAME_12.IMA", "GAME_#.IMA", 12, "GAME"},
      {"disk3.dsk", "DISK#.DSK", 3, "disk"},
      {"STAR.IMG", "", 0, ""},
      {"1.IMG", "", 0, ""},                    // a number alone names no set
      {"DISK1.TXT", "", 0, ""},                // no disk image
      {"DISK1.ARJ", "", 0, ""},
      {"Game (Disk 1 of 3).zip", "GAME (DISK # OF 3).ZIP", 1, "Game"},  // a zipped image
      {"DISK2.ZIP", "DISK#.ZIP", 2, "DISK"},
      {"(Disk of 3).img", "", 0, ""},
      {"DISK123456.IMG", "", 0, ""},           // no floppy set is that long
  };
  for (const Case& c : cases) {
    std::optional<DiskNumber> got = DiskNumberOf(c.name);
    if (c.set[0] == '\0') {
      EXPECT_FALSE(got.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(got->set, c.set) << c.name;
    EXPECT_EQ(got->number, c.number) << c.name;
    EXPECT_EQ(got->shown, c.shown) << c.name;
  }
}

TEST(DiskSetTest, TheSetStartsAtTheDiskAndGoesRound) {
  Scratch dir;
  for (const char* name : {"DISK1.IMG", "disk2.img", "DISK10.IMG", "DISK3.IMA", "OTHER1.IMG",
                           "Game (Disk 1 of 2).img", "Game (Disk 2 of 2).img",
                           "Game (Disk 2 of 3).img"}) {
    test_support::WriteFile(dir / name, "x");
  }
  const std::string d = dir.path();
  EXPECT_EQ(DiskSetOf(d + "/disk2.img"),
            (std::vector<std::string>{d + "/disk2.img", d + "/DISK10.IMG", d + "/DISK1.IMG"}));
  EXPECT_EQ(DiskSetOf(d + "/Game (Disk 2 of 2).img"),
            (std::vector<std::string>{d + "/Game (Disk 2 of 2).img",
                                      d + "/Game (Disk 1 of 2).img"}));
  // Alone in its set, or no set at all: the image itself.
  EXPECT_EQ(DiskSetOf(d + "/OTHER1.IMG"), (std::vector<std::string>{d + "/OTHER1.IMG"}));
  EXPECT_EQ(DiskSetOf(d + "/DISK3.IMA"), (std::vector<std::string>{d + "/DISK3.IMA"}));
}

TEST(DiskSetTest, ZippedImagesAndImagesOnACdFormSetsToo) {
  for (const char* tool : {"mformat", "zip", "xorriso"}) {
    if (!test_support::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  // Disks 1 and 3 are zipped floppy images; "Game (Disk 2 of 3).zip" holds
  // a program's files, no image, and is of no set; DISK1.IMA, DISK2.IMA on a CD.
  Scratch dir;
  const std::string d = dir.path();
  test_support::WriteFile(dir / "GAME.EXE", "MZ");
  ASSERT_TRUE(test_support::RunQuietlyIn(
      d, "mformat -C -f 1440 -i DISK1.IMA :: && cp DISK1.IMA DISK2.IMA && "
         "zip -q 'Game (Disk 1 of 3).zip' DISK1.IMA && zip -q 'Game (Disk 3 of 3).zip' DISK2.IMA && "
         "zip -q 'Game (Disk 2 of 3).zip' GAME.EXE && mkdir -p cd/DISKS && "
         "cp DISK1.IMA DISK2.IMA cd/DISKS/ && xorriso -as mkisofs -quiet -R -J -o CD.ISO cd"));
  EXPECT_EQ(DiskSetOf(d + "/Game (Disk 3 of 3).zip"),
            (std::vector<std::string>{d + "/Game (Disk 3 of 3).zip", d + "/Game (Disk 1 of 3).zip"}));
  EXPECT_EQ(DiskSetOf(d + "/CD.ISO/DISKS/DISK2.IMA"),
            (std::vector<std::string>{d + "/CD.ISO/DISKS/DISK2.IMA", d + "/CD.ISO/DISKS/DISK1.IMA"}));
}

}  // namespace
}  // namespace volume
