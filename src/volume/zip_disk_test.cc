#include "volume/zip_disk.h"

#include <gtest/gtest.h>

#include "archive/zip/zip_reader.h"
#include "test_support/legacy_zip_test_util.h"
#include "test_support/zip_image.h"
#include "volume/image_tree.h"
#include "test_support/volume_test_util.h"

namespace volume {
namespace {

std::string Pattern(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += "line " + std::to_string(i * 7919 % 1000) + "\r\n";
  s.resize(n);
  return s;
}

class ZipDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("zip")) GTEST_SKIP() << "zip not installed";
  }
  // Zips the folder `top` below the scratch folder, from inside `from`.
  std::string Zip(const std::string& from, const std::string& what, const std::string& options) {
    std::string archive = dir_ / "disk.zip";
    std::filesystem::remove(archive);
    EXPECT_TRUE(RunQuietly("cd " + Quote(dir_ / from) + " && zip -q -r " + options + " " +
                           Quote(archive) + " " + what));
    return archive;
  }
  Scratch dir_;
};

TEST_F(ZipDiskTest, TopLevelOrSingleTopFolderIsTheRoot) {
  WriteFile(dir_ / "src/DISK1/-dirlist", "GAME.EXE a game\r\n");
  WriteFile(dir_ / "src/DISK1/GAME.EXE", Pattern(3000));
  WriteFile(dir_ / "src/DISK1/DOCS/READ.ME", "docs");
  struct Case {
    const char* name;
    std::string from, what, options;
  } cases[] = {
      {"top level, deflated", "src/DISK1", ".", ""},
      {"top level, stored", "src/DISK1", ".", "-0"},
      {"one top folder", "src", "DISK1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(Zip(c.from, c.what, c.options)), &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(v->kind(), VolumeKind::kZippedDisk);
    EXPECT_EQ(Names(*v, ""), (std::vector<std::string>{"-dirlist", "DOCS/", "GAME.EXE"}));
    std::string bytes;
    EXPECT_EQ(ReadWhole(*v, "GAME.EXE", bytes), 0);
    EXPECT_EQ(bytes, Pattern(3000));
    EXPECT_EQ(ReadWhole(*v, "DOCS/READ.ME", bytes), 0);
    EXPECT_EQ(bytes, "docs");
    EXPECT_EQ(v->MakeDirectory("NEW").error(), kWriteProtected);
  }
}

// Reads in any order give the file's bytes; one that goes backwards past
// the window decodes again from the start.
TEST_F(ZipDiskTest, CompressedMemberReadAtAnyOffset) {
  const std::string big = Pattern(3u << 20);
  WriteFile(dir_ / "src/BIG.DAT", big);
  base::Result<std::shared_ptr<File>> opened_host = OpenHostFile(Zip("src", "BIG.DAT", "-9"));
  ASSERT_TRUE(opened_host.ok());
  std::shared_ptr<File> host_file = *opened_host;
  auto counting = std::make_shared<CountingFile>(host_file);
  int error = 0;
  std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(counting), &error);
  ASSERT_NE(v, nullptr);
  base::Result<std::unique_ptr<File>> opened = v->Open("BIG.DAT");
  ASSERT_EQ(opened.error(), 0);
  std::unique_ptr<File> file = std::move(*opened);
  ASSERT_EQ(file->size(), big.size());
  struct Read {
    std::uint64_t offset;
    std::size_t n;
  } reads[] = {{0, 100}, {2500000, 5000}, {100, 10}, {3145700, 200}, {1048570, 20}};
  for (const Read& r : reads) {
    SCOPED_TRACE(r.offset);
    std::string got(r.n, '\0');
    base::Result<std::size_t> n = file->ReadAt(r.offset, got.data(), r.n);
    std::size_t want = std::min<std::size_t>(r.n, big.size() - r.offset);
    ASSERT_TRUE(n.ok());
    ASSERT_EQ(*n, want);
    got.resize(want);
    EXPECT_EQ(got, big.substr(r.offset, want));
  }
  // Reading forward inside the window reads nothing more of the archive.
  std::uint64_t before = counting->read();
  char byte;
  EXPECT_EQ(*file->ReadAt(1048580, &byte, 1), 1u);
  EXPECT_EQ(counting->read(), before);
}

TEST_F(ZipDiskTest, DamagedMemberReadsAsDamaged) {
  WriteFile(dir_ / "src/A.TXT", Pattern(20000));
  std::string bytes = *ReadFile(Zip("src", "A.TXT", "-X"));
  bytes[30 + 5 + 40] ^= 0x55;  // past the local header and name: packed data
  int error = 0;
  std::unique_ptr<Volume> v =
      TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(bytes)), &error);
  ASSERT_NE(v, nullptr);
  std::string data;
  EXPECT_EQ(ReadWhole(*v, "A.TXT", data), kReadFault);
}

// The tree of stored paths: one folder for the spellings of a folder name
// that differ in case (the first spelling names it), a later member of a
// name replacing an earlier one, files and folders below any depth.
// A disk zipped on Linux holds its names in UTF-8: they are read as such,
// as PKUNZIP reads them, never as CP437 bytes.
TEST_F(ZipDiskTest, NamesZippedOnUnixAreReadAsUtf8) {
  WriteFile(dir_ / "disk/-dirlist", "\x81" "BER.TXT  about\r\n");
  WriteFile(dir_ / "disk/\u00fcber.txt", "about");
  int error = 0;
  std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(Zip("disk", ".", "")), &error);
  ASSERT_NE(v, nullptr) << error;
  EXPECT_EQ(Names(*v, ""), (std::vector<std::string>{"-dirlist", "\u00fcber.txt"}));
  std::string bytes;
  EXPECT_EQ(ReadWhole(*v, "\u00fcber.txt", bytes), 0);
  EXPECT_EQ(bytes, "about");
}

TEST(ZipDiskTreeTest, PathsMakeOneTreeWithoutRegardToCase) {
  using test_support::ZipImageMember;
  const std::string image = test_support::BuildZipImage({
      {"-dirlist", "CHESS.EXE chess\r\n"},
      {"Games/Chess.exe", "old chess"},
      {"GAMES/readme.txt", "read me", true},
      {"games/SUB/", ""},
      {"games/sub/deep/A.TXT", "a"},
      {"GAMES/CHESS.EXE", "new chess", true},
      {"./games/./sub/B.TXT", "b"},
      {"../OUT.TXT", "climbs out"},
  });
  int error = 0;
  std::unique_ptr<Volume> v =
      TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(image)), &error);
  ASSERT_NE(v, nullptr) << error;
  EXPECT_EQ(Names(*v, ""), (std::vector<std::string>{"-dirlist", "Games/"}));
  EXPECT_EQ(Names(*v, "Games"), (std::vector<std::string>{"Chess.exe", "SUB/", "readme.txt"}));
  EXPECT_EQ(Names(*v, "Games/SUB"), (std::vector<std::string>{"B.TXT", "deep/"}));
  EXPECT_EQ(Names(*v, "Games/SUB/deep"), (std::vector<std::string>{"A.TXT"}));
  std::string bytes;
  EXPECT_EQ(ReadWhole(*v, "Games/Chess.exe", bytes), 0);
  EXPECT_EQ(bytes, "new chess");
  EXPECT_EQ(ReadWhole(*v, "Games/readme.txt", bytes), 0);
  EXPECT_EQ(bytes, "read me");
}

// A disk of exactly 65,535 members: the end record counts FFFFh and has no
// ZIP64 record. It opens, lists them all and reads any of them.
TEST(ZipDiskTreeTest, DiskOf65535Members) {
  std::vector<test_support::ZipImageMember> members;
  for (int i = 0; i < 65535; ++i) {
    members.push_back({"F" + std::to_string(100000 + i) + ".TXT", "file " + std::to_string(i)});
  }
  int error = 0;
  std::unique_ptr<Volume> v = TakeVolume(
      OpenVolumeImage(base::MemoryInput::Holding(test_support::BuildZipImage(members))), &error);
  ASSERT_NE(v, nullptr) << error;
  std::vector<host::DirEntry> entries;
  ASSERT_TRUE(v->List("", entries).ok());
  EXPECT_EQ(entries.size(), 65535u);
  std::string bytes;
  EXPECT_EQ(ReadWhole(*v, "F165534.TXT", bytes), 0);
  EXPECT_EQ(bytes, "file 65534");
}

// Reading a deflated member from start to end decodes it once: the archive
// is read about once, not again for each window. A read back before what is
// held starts again, with the right bytes; a wrong CRC-32 shows at the last
// piece and not before.
TEST(ZipDiskTreeTest, DeflatedMemberReadForwardDecodesOnce) {
  std::string big;
  for (long i = 0; big.size() < (5u << 20); ++i) big += "row " + std::to_string(i * 7919 % 100000) + "\n";
  std::string image = test_support::BuildZipImage({{"BIG.DAT", big, true}});
  const std::uint64_t packed = image.size();
  for (bool bad_crc : {false, true}) {
    SCOPED_TRACE(bad_crc ? "wrong CRC" : "right CRC");
    std::string bytes = image;
    if (bad_crc) bytes[bytes.find("PK\x01\x02") + 16] ^= 1;  // the directory's CRC
    auto counting = std::make_shared<CountingFile>(base::MemoryInput::Holding(bytes));
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(counting), &error);
    ASSERT_NE(v, nullptr) << error;
    base::Result<std::unique_ptr<File>> opened = v->Open("BIG.DAT");
    ASSERT_TRUE(opened.ok());
    File& file = **opened;
    const std::uint64_t before = counting->read();
    std::string piece(40000, '\0');
    bool failed = false;
    for (std::uint64_t at = 0; at < big.size(); at += piece.size()) {
      base::Result<std::size_t> got = file.ReadAt(at, piece.data(), piece.size());
      const bool last = at + piece.size() >= big.size();
      if (!got.ok()) {
        EXPECT_TRUE(bad_crc && last) << at;
        EXPECT_EQ(got.error(), kReadFault);
        failed = true;
        break;
      }
      ASSERT_TRUE(std::string_view(piece.data(), *got) == std::string_view(big).substr(at, *got)) << at;
    }
    EXPECT_EQ(failed, bad_crc);
    EXPECT_LT(counting->read() - before, packed + 256 * 1024);
    // Back to the start: decoded again, the same bytes.
    base::Result<std::size_t> got = file.ReadAt(10, piece.data(), 100);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(std::string_view(piece.data(), *got), std::string_view(big).substr(10, 100));
  }
}

// Members of the old methods as their plainest encoders write them, every
// byte a literal: shrunk (9-bit codes, the strings they add never used),
// reduced (empty follower sets, 90h written 90h 00h), imploded (4 KB
// dictionary, no literal tree, length and distance trees of 64 codes of 6
// bits).
std::string ShrunkLiterals(std::string_view data) {
  zip::test::BitWriter bits;
  for (char c : data) bits.Bits(static_cast<unsigned char>(c), 9);
  return bits.Finish();
}
std::string ReducedLiterals(std::string_view data) {
  zip::test::BitWriter bits;
  for (int set = 0; set < 256; ++set) bits.Bits(0, 6);
  for (char c : data) {
    bits.Bits(static_cast<unsigned char>(c), 8);
    if (static_cast<unsigned char>(c) == 0x90) bits.Bits(0, 8);
  }
  return bits.Finish();
}
std::string ImplodedLiterals(std::string_view data) {
  const std::string tree("\x03\xF5\xF5\xF5\xF5", 5);
  zip::test::BitWriter bits;
  for (char c : data) bits.Bits(1, 1).Bits(static_cast<unsigned char>(c), 8);
  return tree + tree + bits.Finish();
}

// Reads the whole file front to back in pieces of `piece` bytes.
::testing::AssertionResult ReadsForward(File& file, std::string_view want, std::size_t piece) {
  std::string buffer(piece, '\0');
  for (std::uint64_t at = 0; at < want.size(); at += piece) {
    base::Result<std::size_t> got = file.ReadAt(at, buffer.data(), piece);
    const std::size_t expected = std::min<std::size_t>(piece, want.size() - at);
    if (!got.ok()) return ::testing::AssertionFailure() << "error " << got.error() << " at " << at;
    if (*got != expected || std::string_view(buffer.data(), *got) != want.substr(at, expected)) {
      return ::testing::AssertionFailure() << "wrong bytes at " << at;
    }
  }
  return ::testing::AssertionSuccess();
}

// A shrunk, reduced or imploded member read from start to end decodes once
// (the archive is read about once, where decoding again for every read
// past a window would read it several times over), with the right bytes
// across the decoder's windows; a read back to the start decodes again,
// and a wrong CRC-32 shows at the last piece.
TEST(ZipDiskTreeTest, OldMethodsReadForwardDecodeOnce) {
  const std::string big = Pattern(3u << 20) + "\x90\x90 end";
  struct Case {
    const char* method;
    std::string packed;
    unsigned number;
  } cases[] = {
      {"shrunk", ShrunkLiterals(big), 1},
      {"reduced", ReducedLiterals(big), 3},
      {"imploded", ImplodedLiterals(big), 6},
  };
  for (const Case& c : cases) {
    for (bool bad_crc : {false, true}) {
      SCOPED_TRACE(std::string(c.method) + (bad_crc ? ", wrong CRC" : ""));
      test_support::ZipImageMember member{"BIG.DAT", big, false, c.packed, c.number, 0};
      std::string bytes = test_support::BuildZipImage({member});
      if (bad_crc) bytes[bytes.find("PK\x01\x02") + 16] ^= 1;  // the directory's CRC
      auto counting = std::make_shared<CountingFile>(base::MemoryInput::Holding(bytes));
      int error = 0;
      std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(counting), &error);
      ASSERT_NE(v, nullptr) << error;
      base::Result<std::unique_ptr<File>> opened = v->Open("BIG.DAT");
      ASSERT_TRUE(opened.ok());
      File& file = **opened;
      const std::uint64_t before = counting->read();
      // The first bytes cost a window's worth of decoding, not the member's.
      std::string first(100, '\0');
      ASSERT_TRUE(file.ReadAt(0, first.data(), first.size()).ok());
      EXPECT_EQ(first, big.substr(0, 100));
      EXPECT_LT(counting->read() - before, 256 * 1024);
      ::testing::AssertionResult forward = ReadsForward(file, big, 40000);
      if (bad_crc) {
        EXPECT_FALSE(forward);
        EXPECT_NE(std::string(forward.message()).find("at " + std::to_string(big.size() / 40000 * 40000)),
                  std::string::npos) << forward.message();
      } else {
        EXPECT_TRUE(forward);
      }
      EXPECT_LT(counting->read() - before, c.packed.size() + 256 * 1024);
      std::string head(100, '\0');
      base::Result<std::size_t> got = file.ReadAt(10, head.data(), head.size());
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(head, big.substr(10, 100));
    }
  }
}

// Real members, with their matches and clears, read forward through the
// volume in pieces that straddle the decoders' 64 KB windows give what
// decoding each in one go gives.
TEST(ZipDiskTreeTest, OldMethodsReadForwardAsDecodedWhole) {
  struct Case {
    const char* archive;
    const char* member;
  } cases[] = {
      {"zip/PKZ80A1.ZIP", "TEST.EXE"},     // shrunk, hundreds of clears
      {"zip/HWREDUCE.ZIP", "TESTDAT3.TXT"},  // reduced
      {"zip/PKZ110EI.ZIP", "TEST.BMP"},    // imploded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    std::optional<std::string> bytes = ReadFile(zip::test::CorpusPath(c.archive));
    if (!bytes) GTEST_SKIP() << "the corpus is not there";
    auto image = base::MemoryInput::Holding(*bytes);
    std::vector<zip::ZipMember> members;
    std::string error_text;
    ASSERT_TRUE(zip::ReadZipDirectory(*image, members, &error_text)) << error_text;
    auto m = std::find_if(members.begin(), members.end(),
                          [&](const zip::ZipMember& z) { return z.name == c.member; });
    ASSERT_NE(m, members.end());
    ASSERT_NE(m->method, 8);
    ASSERT_NE(m->method, 0);
    std::string whole;
    ASSERT_TRUE(zip::DecodeZipMember(*image, *m, [&](std::string_view piece) {
                  whole.append(piece);
                  return true;
                }).ok());
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(image), &error);
    ASSERT_NE(v, nullptr) << error;
    base::Result<std::unique_ptr<File>> opened = v->Open(c.member);
    ASSERT_TRUE(opened.ok());
    EXPECT_TRUE(ReadsForward(**opened, whole, 65535));
  }
}

// An archive inside a zipped disk is read at its end first, then from its
// start: a member larger than the window held keeps what was decoded in a
// spill file and reads it back from there, decoded once; where no spill
// file can be made it is decoded again from its start. The bytes are right
// either way.
TEST(ZipDiskTreeTest, ReadingBackAfterTheEndReadsTheSpillFile) {
  std::string big;
  for (long i = 0; big.size() < (5u << 20); ++i) big += "line " + std::to_string(i * 7919 % 100000) + "\n";
  const std::string image = test_support::BuildZipImage({{"INNER.ZIP", big, true}});
  const std::uint64_t packed = image.size();
  Scratch dir;
  struct Case {
    const char* name;
    std::string tmpdir;
    std::uint64_t most_read;  // of the archive, after opening the member
  } cases[] = {
      {"spill file", dir.path(), packed + 256 * 1024},
      {"no spill file", dir / "absent", 3 * packed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv tmpdir("TMPDIR", c.tmpdir);
    auto counting = std::make_shared<CountingFile>(base::MemoryInput::Holding(image));
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(counting), &error);
    ASSERT_NE(v, nullptr) << error;
    base::Result<std::unique_ptr<File>> opened = v->Open("INNER.ZIP");
    ASSERT_TRUE(opened.ok());
    File& file = **opened;
    const std::uint64_t before = counting->read();
    std::string piece(40000, '\0');
    for (std::uint64_t at : {std::uint64_t{big.size() - 30000}, std::uint64_t{0},
                             std::uint64_t{big.size() / 2}, std::uint64_t{100}}) {
      base::Result<std::size_t> got = file.ReadAt(at, piece.data(), piece.size());
      ASSERT_TRUE(got.ok()) << at;
      EXPECT_TRUE(std::string_view(piece.data(), *got) == std::string_view(big).substr(at, piece.size()))
          << at;
    }
    EXPECT_LT(counting->read() - before, c.most_read);
    EXPECT_GT(counting->read() - before, packed / 2);
  }
}

}  // namespace
}  // namespace volume
