#include "volume/fat_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "volume/image_tree.h"
#include "test_support/volume_test_util.h"

namespace volume {
namespace {

const std::string kReadme = "Read me first.\r\n";
const std::string kGame(5000, 'g');  // several clusters on every format

class FatImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("mformat") || !HaveProgram("mcopy")) GTEST_SKIP() << "mtools not installed";
    WriteFile(dir_ / "readme.txt", kReadme);
    WriteFile(dir_ / "game.exe", kGame);
  }

  // An image made by mformat with the given options, holding README.TXT at
  // the root, GAMES\GAME.EXE below it and a volume label.
  std::string Make(const std::string& format_options, const std::string& name = "disk.img") {
    std::string image = dir_ / name;
    std::string i = " -i " + Quote(image) + " ";
    EXPECT_TRUE(RunQuietly("mformat -C" + i + format_options + " -v LABEL ::"));
    EXPECT_TRUE(RunQuietly("mcopy" + i + Quote(dir_ / "readme.txt") + " ::README.TXT"));
    EXPECT_TRUE(RunQuietly("mmd" + i + "::GAMES"));
    EXPECT_TRUE(RunQuietly("mcopy" + i + Quote(dir_ / "game.exe") + " ::GAMES/GAME.EXE"));
    return image;
  }

  static std::unique_ptr<Volume> Open(const std::string& path, int* error) {
    *error = 0;
    return TakeVolume(OpenVolumeFile(path), error);
  }

  Scratch dir_;
};

TEST_F(FatImageTest, EveryFloppySizeAndFat16ImagesOpen) {
  struct Case {
    const char* name;
    std::string options;
    int fat_bits;
  } cases[] = {
      {"160 KB", "-f 160", 12},   {"180 KB", "-f 180", 12},
      {"320 KB", "-f 320", 12},   {"360 KB", "-f 360", 12},
      {"720 KB", "-f 720", 12},   {"1.2 MB", "-f 1200", 12},
      {"1.44 MB", "-f 1440", 12}, {"2.88 MB", "-f 2880", 12},
      {"16 MB FAT16", "-T 32768 -h 16 -s 32", 16},
      {"32 MB FAT16", "-T 65536 -h 16 -s 32", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string image = Make(c.options);
    int error = 0;
    std::unique_ptr<Volume> v = Open(image, &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(v->kind(), VolumeKind::kDiskImage);
    EXPECT_EQ(Names(*v, ""), (std::vector<std::string>{"GAMES/", "README.TXT"}));
    EXPECT_EQ(Names(*v, "GAMES"), (std::vector<std::string>{"GAME.EXE"}));
    std::string bytes;
    EXPECT_EQ(ReadWhole(*v, "README.TXT", bytes), 0);
    EXPECT_EQ(bytes, kReadme);
    EXPECT_EQ(ReadWhole(*v, "GAMES/GAME.EXE", bytes), 0);
    EXPECT_EQ(bytes, kGame);
    auto file = base::MemoryInput::Holding(*ReadFile(image));
    FatLayout layout;
    ASSERT_EQ(ReadFatLayout(*file, layout).error(), 0);
    EXPECT_EQ(layout.fat_bits, c.fat_bits);
    EXPECT_TRUE(layout.from_parameter_block);
    std::filesystem::remove(image);
  }
}

// The first DOS wrote floppies without a parameter block, and some images
// have lost theirs: the size and the media byte tell the format.
TEST_F(FatImageTest, EarlyFloppiesWithoutParameterBlockOpen) {
  for (const char* size : {"160", "180", "320", "360", "720", "1200", "1440", "2880"}) {
    SCOPED_TRACE(size);
    std::string bytes = *ReadFile(Make(std::string("-f ") + size));
    std::fill(bytes.begin() + 3, bytes.begin() + 62, '\0');
    auto image = base::MemoryInput::Holding(bytes);
    FatLayout layout;
    ASSERT_EQ(ReadFatLayout(*image, layout).error(), 0);
    EXPECT_FALSE(layout.from_parameter_block);
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(image), &error);
    ASSERT_NE(v, nullptr);
    std::string game;
    EXPECT_EQ(ReadWhole(*v, "GAMES/GAME.EXE", game), 0);
    EXPECT_EQ(game, kGame);
  }
}

TEST_F(FatImageTest, FirstFatPartitionBehindMasterBootRecord) {
  std::string partition = *ReadFile(Make("-T 32768 -h 16 -s 32"));
  std::string mbr(63 * 512, '\0');
  const std::size_t entry = 446 + 16;  // the second slot; the first is empty
  mbr[entry + 4] = 0x06;
  Poke32(mbr, entry + 8, 63);
  Poke32(mbr, entry + 12, static_cast<std::uint32_t>(partition.size() / 512));
  mbr[510] = 0x55;
  mbr[511] = static_cast<char>(0xAA);
  int error = 0;
  std::unique_ptr<Volume> v =
      TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(mbr + partition)), &error);
  ASSERT_NE(v, nullptr) << error;
  std::string bytes;
  EXPECT_EQ(ReadWhole(*v, "README.TXT", bytes), 0);
  EXPECT_EQ(bytes, kReadme);
}

TEST_F(FatImageTest, WhatTheDirectoryShows) {
  std::string image = Make("-f 1440");
  std::string i = " -i " + Quote(image) + " ";
  WriteFile(dir_ / "x", "x");
  ASSERT_TRUE(RunQuietly("mcopy" + i + Quote(dir_ / "x") + " ::HIDDEN.DAT"));
  ASSERT_TRUE(RunQuietly("mcopy" + i + Quote(dir_ / "x") + " ::SYSTEM.DAT"));
  ASSERT_TRUE(RunQuietly("mcopy" + i + Quote(dir_ / "x") + " ::GONE.DAT"));
  ASSERT_TRUE(RunQuietly("mcopy" + i + Quote(dir_ / "x") + " '::A long name.text'"));
  ASSERT_TRUE(RunQuietly("mattrib" + i + "+h ::HIDDEN.DAT"));
  ASSERT_TRUE(RunQuietly("mattrib" + i + "+s ::SYSTEM.DAT"));
  ASSERT_TRUE(RunQuietly("mdel" + i + "::GONE.DAT"));
  int error = 0;
  std::unique_ptr<Volume> v = Open(image, &error);
  ASSERT_NE(v, nullptr);
  // No label, no deleted file, no long-name entries, no "." or "..": the
  // long name is seen by its 8.3 name.
  EXPECT_EQ(Names(*v, ""), (std::vector<std::string>{"ALONGN~1.TEX", "GAMES/", "HIDDEN.DAT*",
                                                     "README.TXT", "SYSTEM.DAT*"}));
  EXPECT_EQ(Names(*v, "GAMES"), (std::vector<std::string>{"GAME.EXE"}));
  base::Result<host::EntryKind> kind = v->Stat("GAMES");
  EXPECT_EQ(kind.error(), 0);
  EXPECT_EQ(kind.ok() ? *kind : host::EntryKind::kOther, host::EntryKind::kDirectory);
  EXPECT_EQ(v->Stat("NOPE").error(), 2);
  EXPECT_EQ(v->Stat("NOPE/X").error(), 3);
  EXPECT_EQ(v->Stat("README.TXT/X").error(), 3);
  EXPECT_EQ(v->Open("GAMES").error(), 5);
  EXPECT_EQ(v->MakeDirectory("NEW").error(), kWriteProtected);
  std::vector<host::DirEntry> entries;
  EXPECT_EQ(v->List("README.TXT", entries).error(), 3);
}

// Damage to an image makes the affected file unreadable, never a hang.
TEST_F(FatImageTest, DamagedImagesFailCleanly) {
  const std::string clean = *ReadFile(Make("-f 1440"));
  // 1.44 MB: one reserved sector, FAT at 512, 14 root sectors from 9728,
  // data from 16896, clusters of one sector.
  const std::size_t kFat = 512, kRoot = 9728;
  auto entry_of = [&](const std::string& b, const std::string& name83) {
    return b.find(name83);
  };
  auto set_next = [&](std::string& b, unsigned cluster, unsigned next) {
    std::size_t at = kFat + cluster * 3 / 2;
    unsigned pair = Peek16(b, at);
    pair = (cluster & 1) ? (pair & 0x000F) | (next << 4) : (pair & 0xF000) | next;
    Poke16(b, at, pair);
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* file;
    int open_error;
  } cases[] = {
      {"chain loops back to its start",
       [&](std::string& b) {
         unsigned first = Peek16(b, entry_of(b, "GAME    EXE") + 26);
         set_next(b, first + 2, first);
       },
       "GAMES/GAME.EXE", kReadFault},
      {"chain leaves the disk",
       [&](std::string& b) {
         unsigned first = Peek16(b, entry_of(b, "GAME    EXE") + 26);
         set_next(b, first, 0xFF0);
       },
       "GAMES/GAME.EXE", kReadFault},
      {"chain runs into a free cluster",
       [&](std::string& b) {
         unsigned first = Peek16(b, entry_of(b, "GAME    EXE") + 26);
         set_next(b, first + 1, 0);
       },
       "GAMES/GAME.EXE", kReadFault},
      {"size past the chain",
       [&](std::string& b) { Poke32(b, entry_of(b, "README  TXT") + 28, 100000); },
       "README.TXT", kReadFault},
      {"size past the disk",
       [&](std::string& b) { Poke32(b, entry_of(b, "README  TXT") + 28, 0xFFFFFFFF); },
       "README.TXT", kReadFault},
      {"first cluster outside the disk",
       [&](std::string& b) { Poke16(b, entry_of(b, "README  TXT") + 26, 0xFFF0); },
       "README.TXT", kReadFault},
      // 2,847 clusters, numbered 2 to 2848: cluster 2849 would start just
      // past the disk, where this image holds more bytes.
      {"first cluster one past the last, bytes behind the disk",
       [&](std::string& b) {
         Poke16(b, entry_of(b, "README  TXT") + 26, 2849);
         b += std::string(512, 'x');
       },
       "README.TXT", kReadFault},
      {"folder that contains itself",
       [&](std::string& b) {
         std::size_t games = entry_of(b, "GAMES      ");
         std::size_t sub = 16896 + (Peek16(b, games + 26) - 2) * 512;
         // GAME.EXE becomes a folder entry pointing at GAMES itself.
         b[sub + 64 + 11] = 0x10;
         Poke16(b, sub + 64 + 26, Peek16(b, games + 26));
       },
       "GAMES/GAME.EXE", 2},
      {"folder entry that points at the root",
       [&](std::string& b) {
         std::size_t games = entry_of(b, "GAMES      ");
         std::size_t sub = 16896 + (Peek16(b, games + 26) - 2) * 512;
         b[sub + 64 + 11] = 0x10;
         Poke16(b, sub + 64 + 26, 0);
       },
       "GAMES/GAME.EXE", 2},
      {"image cut short",
       [&](std::string& b) { b.resize(17000); },
       "GAMES/GAME.EXE", kReadFault},
  };
  (void)kRoot;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = clean;
    c.damage(bytes);
    int error = 0;
    std::unique_ptr<Volume> v =
        TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(bytes)), &error);
    ASSERT_NE(v, nullptr) << error;
    std::string data;
    EXPECT_EQ(ReadWhole(*v, c.file, data), c.open_error);
    Names(*v, "");
    Names(*v, "GAMES");
  }
}

// A file whose bytes happen to hold a CD's descriptor signature where a CD
// image keeps it does not make a FAT disk a CD.
TEST_F(FatImageTest, BootSectorWinsOverCdSignatureInData) {
  std::string bytes = *ReadFile(Make("-f 1440"));
  bytes.replace(16 * 2048, 6, std::string("\x01" "CD001", 6));
  int error = 0;
  std::unique_ptr<Volume> v =
      TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(bytes)), &error);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind(), VolumeKind::kDiskImage);
}

// Folders 12 deep, each folder's entry A copied as B into the free slot
// after it: 2^12 paths through 12 folders; the walk takes each once.
TEST_F(FatImageTest, AFolderNamedTwiceIsListedOnce) {
  constexpr int kDepth = 12;
  const std::string image = dir_ / "twice.img";
  const std::string i = " -i " + Quote(image) + " ";
  ASSERT_TRUE(RunQuietly("mformat -C" + i + "-f 160 ::"));
  std::string folder;
  for (int level = 0; level < kDepth; ++level) {
    folder += "/A";
    ASSERT_TRUE(RunQuietly("mmd" + i + "::" + folder));
  }
  std::string bytes = *ReadFile(image);
  int copied = 0;
  for (std::size_t at = 0; at + 64 <= bytes.size(); at += 32) {
    if (bytes.compare(at, 11, "A          ") == 0 && bytes[at + 11] == 0x10 &&
        (at + 32) % 512 != 0 && bytes[at + 32] == 0) {
      bytes.replace(at + 32, 32, "B" + bytes.substr(at + 1, 31));
      ++copied;
    }
  }
  ASSERT_EQ(copied, kDepth);
  std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(bytes)), &copied);
  ASSERT_NE(v, nullptr);
  int folders = 0;
  std::vector<std::string> pending = {""};
  while (!pending.empty() && folders < 10000) {
    const std::string at = pending.back();
    pending.pop_back();
    std::vector<host::DirEntry> entries;
    ASSERT_TRUE(v->List(at, entries).ok()) << at;
    for (const host::DirEntry& e : entries) {
      if (e.kind != host::EntryKind::kDirectory) continue;
      ++folders;
      pending.push_back(at.empty() ? e.name : at + "/" + e.name);
    }
  }
  EXPECT_EQ(folders, kDepth);
  EXPECT_EQ(Names(*v, "A"), (std::vector<std::string>{"A/"}));
}

TEST(FatLayoutTest, NotAFatImage) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one short sector", std::string(100, '\0')},
      {"zeros the size of a 1.44 MB floppy", std::string(1474560, '\0')},
      {"text", std::string(4096, 'a')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int error = 0;
    EXPECT_EQ(TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(c.bytes)), &error), nullptr);
    EXPECT_EQ(error, 11);
  }
}

}  // namespace
}  // namespace volume
