/*
 * Makes hard-disk images with sfdisk and mkfs.fat, puts a known file on each FAT volume with
 * mcopy, and reads them back through the volume opener. The helpers build a disk in two steps,
 * first the partition table and then a file system at each partition's start sector, so the
 * numbers in an sfdisk script and in the Format calls must agree. Other tests alter single bytes
 * to check the refusal messages, or count the bytes read to check that opening stays cheap.
 */
#include "volume/hard_disk.h"

#include <gtest/gtest.h>

#include "test_support/cd_image_util.h"
#include "test_support/volume_test_util.h"

namespace volume {
namespace {

const std::string kReadme = "On the hard disk.\r\n";

class HardDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"mkfs.fat", "sfdisk", "mcopy"}) {
      // Ends SetUp at once and skips the test body, so no image is attempted with a tool missing.
      if (!HaveProgram(p)) GTEST_SKIP() << p << " not installed";
    }
    WriteFile(dir_ / "README.TXT", kReadme);
  }
  // A FAT volume of `kb` at `sector` of the image, holding README.TXT.
  void Format(const std::string& image, const std::string& options, std::uint64_t sector,
              unsigned kb) {
    // mkfs.fat takes the offset in 512-byte sectors, but mcopy takes the one after @@ in bytes,
    // hence the multiplication: sector 2048 is byte 1048576. A failed ASSERT here leaves this
    // function but not the test that called it.
    ASSERT_TRUE(RunQuietly("mkfs.fat " + options + " --offset " + std::to_string(sector) + " " +
                           Quote(image) + " " + std::to_string(kb)));
    ASSERT_TRUE(RunQuietly("mcopy -i " + Quote(image + "@@" + std::to_string(sector * 512)) +
                           " " + Quote(dir_ / "README.TXT") + " ::README.TXT"));
  }
  // A sparse disk of `mb` with the partitions an sfdisk script gives.
  std::string Disk(const std::string& name, unsigned mb, const std::string& script) {
    // EXPECT is used below since a function that returns a value cannot hold ASSERT.
    const std::string image = dir_ / name;
    EXPECT_TRUE(RunQuietly("truncate -s " + std::to_string(mb) + "M " + Quote(image)));
    EXPECT_TRUE(RunQuietly("printf " + Quote("label: dos\nunit: sectors\n" + script) +
                           " | sfdisk -q " + Quote(image)));
    return image;
  }
  // The path may go on into the image, as in four.img/PART1.IMG, which opens a partition as a
  // volume of its own. The exact list of names also shows that a volume label does not appear as a
  // file.
  void ExpectReadme(const std::string& path) {
    SCOPED_TRACE(path);
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(path), &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(Names(*v, ""), (std::vector<std::string>{"README.TXT"}));
    std::string bytes;
    EXPECT_EQ(ReadWhole(*v, "README.TXT", bytes), 0);
    EXPECT_EQ(bytes, kReadme);
  }
  Scratch dir_;
};

TEST_F(HardDiskTest, Fat32BareAndInItsPartitionTypes) {
  const std::string bare = dir_ / "bare.img";
  ASSERT_TRUE(RunQuietly("truncate -s 40M " + Quote(bare)));
  // FAT32 needs at least 65,525 clusters. These 40 MB are 81,920 sectors, enough with one sector
  // per cluster; with two there would be fewer than 41,000 clusters.
  Format(bare, "-F 32 -s 1", 0, 40960);
  ExpectReadme(bare);
  for (const char* type : {"b", "c"}) {
    // With no size in the script the partition takes the rest of the 48 MB, which leaves room for
    // the 40 MB volume after the first megabyte.
    const std::string disk = Disk(std::string("fat32-") + type + ".img", 48,
                                  std::string("start=2048, type=") + type + "\n");
    Format(disk, "-F 32 -s 1", 2048, 40960);
    ExpectReadme(disk);
  }
}

// Several FAT partitions, primary and logical, make a disk of one image
// file per partition, each read as its own volume, with DOS's letters.
TEST_F(HardDiskTest, EveryFatPartitionPrimaryAndLogical) {
  // The second line is the extended partition, sectors 67584 to 267583. The two starts after it
  // lie inside and become logical partitions 5 and 6; the last lies behind it and takes primary
  // slot 3. Slot 2 gets no image file, so there is no PART2.IMG.
  const std::string disk = Disk("four.img", 140,
                                "start=2048, size=65536, type=6\n"
                                "start=67584, size=200000, type=5\n"
                                "start=69632, size=16384, type=1\n"
                                "start=88064, size=90000, type=c\n"
                                "start=270336, size=8192, type=e\n");
  // Each size in KB is half the partition's sector count, so the volume fills its partition: 65536
  // sectors are 32768 KB.
  Format(disk, "-F 16 -n SYSTEM", 2048, 32768);
  Format(disk, "-F 12", 69632, 8192);
  Format(disk, "-F 32 -s 1 -n GAMES", 88064, 45000);
  Format(disk, "-F 12 -n LAST", 270336, 4096);
  for (const std::string& with : {std::string(), std::string("vhd")}) {
    SCOPED_TRACE(with.empty() ? "raw" : "fixed VHD");
    std::string path = disk;
    if (!with.empty()) {
      path = dir_ / "four.vhd";
      std::string bytes = *ReadFile(disk);
      // A fixed VHD is the raw disk with this footer behind it, so the second pass must give the
      // same partitions, letters and files as the first.
      WriteFile(path, bytes + test_support::VhdFooter(bytes.size()));
    }
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(path), &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(Names(*v, ""),
              (std::vector<std::string>{"PART1.IMG", "PART3.IMG", "PART5.IMG", "PART6.IMG"}));
    struct Line { std::string name, summary; };
    std::vector<Line> lines;
    for (const PartitionLine& line : DescribePartitions(*v)) {
      lines.push_back({PartitionName(line), PartitionSummary(line)});
    }
    // DOS lettered the logical drives before the second primary one.
    ASSERT_EQ(lines.size(), 4u);
    // Lines come in table order, primary before logical, so the letters read C, F, D, E down the
    // list.
    EXPECT_EQ(lines[0].name, "Partition 1 (C:)");
    EXPECT_EQ(lines[0].summary, "FAT16, 32 MB, label SYSTEM");
    EXPECT_EQ(lines[1].name, "Partition 3 (F:)");
    EXPECT_EQ(lines[1].summary, "FAT12, 4 MB, label LAST");
    EXPECT_EQ(lines[2].name, "Partition 5 (D:)");
    // This volume was formatted without a label, and the summary then leaves that part out.
    EXPECT_EQ(lines[2].summary, "FAT12, 8 MB");
    EXPECT_EQ(lines[3].name, "Partition 6 (E:)");
    // 90000 sectors are 46,080,000 bytes, 43.9 MB, rounded to 44.
    EXPECT_EQ(lines[3].summary, "FAT32, 44 MB, label GAMES");
    for (const char* part : {"PART1.IMG", "PART3.IMG", "PART5.IMG", "PART6.IMG"}) {
      ExpectReadme(path + "/" + part);
    }
  }
}

// A disk with nothing this reader reads says what it holds.
TEST_F(HardDiskTest, WhatIsNotReadSaysSoByName) {
  struct Case {
    std::string name;
    // Called in the loop and not while the array is built, so an image is made under its own
    // case's trace.
    std::function<std::string()> make;
    std::string why;
  };
  const Case cases[] = {
      {"NTFS", [&] {
         const std::string d = Disk("ntfs.img", 8, "start=2048, type=7\n");
         std::string bytes = *ReadFile(d);
         // Puts the name at byte 3 of the partition's boot sector. Type 7 alone would give "NTFS
         // or HPFS partition, not read", so the expected text shows that the boot sector was
         // consulted.
         bytes.replace(2048 * 512 + 3, 8, "NTFS    ");
         WriteFile(d, bytes);
         return d;
       }, "NTFS partition, not read"},
      {"Linux", [&] { return Disk("linux.img", 8, "start=2048, type=83\n"); },
       "Linux partition, not read"},
      {"dynamic VHD", [&] {
         const std::string d = dir_ / "dynamic.vhd";
         // Type 3 marks the footer as dynamic. It stands at both ends as in a real dynamic VHD,
         // and here the one at the end is found first.
         WriteFile(d, test_support::VhdFooter(1 << 20, 3) + std::string(4096, '\0') +
                          test_support::VhdFooter(1 << 20, 3));
         return d;
       }, "dynamic VHD, not read"},
      {"FAT32 of a later version", [&] {
         const std::string d = dir_ / "v1.img";
         EXPECT_TRUE(RunQuietly("truncate -s 40M " + Quote(d)));
         EXPECT_TRUE(RunQuietly("mkfs.fat -F 32 -s 1 " + Quote(d)));
         std::string bytes = *ReadFile(d);
         // Bytes 42 and 43 of a FAT32 boot sector are the minor and major version, so this makes
         // it 1.0.
         bytes[43] = 1;
         WriteFile(d, bytes);
         return d;
       }, "FAT32: version 1.0 of the file system is not read"},
      {"FAT32 whose root folder lies outside it", [&] {
         const std::string d = dir_ / "root.img";
         EXPECT_TRUE(RunQuietly("truncate -s 40M " + Quote(d)));
         EXPECT_TRUE(RunQuietly("mkfs.fat -F 32 -s 1 " + Quote(d)));
         std::string bytes = *ReadFile(d);
         // The root folder's first cluster is stored at 44. 0x0FFFFFF0 is the 268435440 in the
         // message, far more clusters than 40 MB can hold.
         Poke32(bytes, 44, 0x0FFFFFF0);
         WriteFile(d, bytes);
         return d;
       }, "FAT32: the root folder's cluster 268435440 lies outside the disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make();
    std::string why;
    int error = 0;
    EXPECT_EQ(TakeVolume(OpenVolumeFile(path, &why), &error), nullptr);
    EXPECT_EQ(error, kNotAVolume);
    EXPECT_EQ(why, c.why);
  }
}

// Opening a file of a large FAT32 image reads a few sectors of its FAT,
// not the whole table.
TEST_F(HardDiskTest, Fat32ReadsItsTableAsChainsNeedIt) {
  const std::string bare = dir_ / "big.img";
  ASSERT_TRUE(RunQuietly("truncate -s 600M " + Quote(bare)));
  Format(bare, "-F 32 -s 1", 0, 600 * 1024);  // a FAT of about 4.7 MB
  // A file past cluster 65535, where the entry's high cluster word counts.
  WriteFile(dir_ / "FILLER.DAT", std::string(34 << 20, 'f'));
  // The 34 MB file before it takes 69,632 one-sector clusters, so this one starts beyond 65535.
  // Without the high word its cluster number would fall inside the filler, and the text read would
  // be a run of f.
  WriteFile(dir_ / "LATE.TXT", "late\r\n");
  ASSERT_TRUE(RunQuietly("mcopy -i " + Quote(bare) + " " + Quote(dir_ / "FILLER.DAT") + " " +
                         Quote(dir_ / "LATE.TXT") + " ::"));
  base::Result<std::shared_ptr<File>> host = OpenHostFile(bare);
  ASSERT_TRUE(host.ok());
  // Wraps the host file so that the bytes the volume asks for can be counted.
  auto counting = std::make_shared<CountingFile>(*host);
  int error = 0;
  std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(counting), &error);
  ASSERT_NE(v, nullptr) << error;
  std::string bytes;
  ASSERT_EQ(ReadWhole(*v, "README.TXT", bytes), 0);
  EXPECT_EQ(bytes, kReadme);
  // Covers opening the volume and reading README.TXT together. Loading the whole table would take
  // some 4.7 MB, far over this limit.
  EXPECT_LT(counting->read(), 64u * 1024);
  ASSERT_EQ(ReadWhole(*v, "LATE.TXT", bytes), 0);
  EXPECT_EQ(bytes, "late\r\n");
}

}  // namespace
}  // namespace volume
