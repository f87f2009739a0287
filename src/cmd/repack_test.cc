// Today's repacks of old software (7z, RAR, CAB, tar) and ZOO through the
// interpreter's commands: what each refuses or finds damaged is named, and
// nothing of a failed member is kept.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "test_support/cmd_test_util.h"
#include "archive/zip/inflater.h"
#include "base/little_endian.h"
#include "cmd/interpreter.h"

namespace cmd {

using archives::ArchiveFormat;
using archives::ExtractCommandLine;
using archives::FormatOfFileName;
namespace {

using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::TreeOf;
using test::WriteFile;

const std::string kSampleArchive = DISKMENU_BINARY_DIR "/src/test_support/sample_archive";

// One byte of `name`'s data changed where `marker` stands in the archive.
void Flip(const std::string& path, const std::string& marker) {
  std::string image = ReadFile(path).value_or("");
  const std::size_t at = image.find(marker);
  ASSERT_NE(at, std::string::npos);
  image[at + 2] = static_cast<char>(image[at + 2] ^ 1);
  WriteFile(path, image);
}

TEST(RepackTest, RefusalsAndDamageAreNamed) {
  struct Case {
    const char* name;
    const char* tool;
    std::string make;    // run in the source folder, makes ../disk/ARCHIVE
    const char* archive;
    const char* marker;  // where one byte is changed, or nullptr
    const char* expect;  // in the output
  };
  const Case cases[] = {
      {"7z with an encrypted member", "7zz", "7zz a -bd -bso0 -pSECRET ../disk/E.7Z A.TXT", "E.7Z",
       nullptr, "Skipped: A.TXT (encrypted)"},
      {"7z with encrypted headers", "7zz", "7zz a -bd -bso0 -pSECRET -mhe=on ../disk/H.7Z A.TXT",
       "H.7Z", nullptr, "Cannot read the archive: the archive header is encrypted"},
      {"a stored RAR member changed", kSampleArchive.c_str(),
       kSampleArchive + " rar ../disk/S.RAR A.TXT", "S.RAR", "line 500", "Failed: A.TXT (CRC error; not kept)"},
      // The headers are walked first, through the whole stream: its check
      // fails before any member is unpacked.
      // Made the same on every run (no times, no owners), so the byte
      // changed is always the same one.
      {"a .tar.gz whose stream is damaged", "tar",
       "tar --mtime=@0 --owner=0 --group=0 --numeric-owner -cf T.TAR A.TXT && gzip -n T.TAR && "
       "mv T.TAR.gz ../disk/T.TGZ",
       "T.TGZ", nullptr, "the gzip stream's CRC-32 disagrees"},
      {"a ZOO member changed", kSampleArchive.c_str(), kSampleArchive + " zoo ../disk/Z.ZOO A.TXT",
       "Z.ZOO", nullptr, "Failed: A.TXT ("},
  };
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of the notes\r\n";
  for (const Case& c : cases) {
    if (!test::HaveTool(c.tool)) {
      ADD_FAILURE() << c.tool << " is not installed (scripts/install-deps installs it)";
      continue;
    }
    Disks disks;
    const std::string src = disks.temp / "src";
    WriteFile(src + "/A.TXT", text);
    ASSERT_TRUE(test::Shell(src, c.make)) << c.name;
    const std::string path = disks.disk + "/" + c.archive;
    if (c.marker != nullptr) {
      Flip(path, c.marker);
    } else if (std::string(c.name).find("damaged") != std::string::npos ||
               std::string(c.name).find("changed") != std::string::npos) {
      // Compressed: a byte in the middle of the packed data.
      std::string image = ReadFile(path).value_or("");
      image[image.size() / 2] = static_cast<char>(image[image.size() / 2] ^ 0x10);
      WriteFile(path, image);
    }
    const ArchiveFormat* format = FormatOfFileName(c.archive);
    ASSERT_NE(format, nullptr) << c.name;
    std::string output;
    EXPECT_EQ(RunLine(disks, ExtractCommandLine(*format, std::string("A:") + c.archive), &output), 1)
        << c.name << "\n" << output;
    EXPECT_NE(output.find(c.expect), std::string::npos) << c.name << "\n" << output;
    EXPECT_TRUE(TreeOf(disks.dest).empty()) << c.name << "\n" << output;
  }
}

}  // namespace
}  // namespace cmd

namespace cmd {
namespace {

// The 7z start header's CRCs made right again after the end header was
// changed: the end header's CRC-32 at 28, the start header's (12 to 31) at 8.
void ResealSevenZip(std::string& image) {
  const std::uint64_t offset = base::LoadLe64(image, 12);
  const std::uint64_t size = base::LoadLe64(image, 20);
  auto put32 = [&image](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
  };
  put32(28, zip::Crc32(0, std::string_view(image).substr(32 + offset, size)));
  put32(8, zip::Crc32(0, std::string_view(image).substr(12, 20)));
}

TEST(RepackTest, AFolderWhoseDictionaryIsPastTheBoundIsRefusedNotAllocated) {
  if (!test::HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed";
  struct Case {
    const char* name;
    const char* options;  // of 7zz a
    std::string coder;    // the coder record whose dictionary is changed, in the end header
    std::size_t dictionary_at;  // where in it the dictionary's bytes begin
    std::string dictionary;     // their new value
    int occurrence;             // which record: 0 for the first
    std::set<std::string> kept;
    std::string expect;
  };
  const Case cases[] = {
      // One folder a file, the header plain: B.TXT's folder's LZMA2 coder
      // declares 4 GiB (its property byte 40); A and C unpack.
      {"an LZMA2 folder of 4 GiB", "-ms=off -mhc=off -m0=lzma2", std::string("\x21\x21\x01", 3), 3,
       std::string("\x28", 1), 1, {"A.TXT", "C.TXT"},
       "Skipped: B.TXT (a dictionary of 4096 MiB (more than 1024 MiB))"},
      {"an LZMA folder of 2 GiB", "-ms=off -mhc=off -m0=lzma", std::string("\x23\x03\x01\x01\x05", 5),
       6, std::string("\x00\x00\x00\x80", 4), 2, {"A.TXT", "B.TXT"},
       "Skipped: C.TXT (a dictionary of 2048 MiB (more than 1024 MiB))"},
      // The packed header's own LZMA coder: nothing is read.
      {"a header packed with 4 GiB", "-ms=off -mhc=on", std::string("\x23\x03\x01\x01\x05", 5), 6,
       std::string("\xff\xff\xff\xff", 4), 0, {},
       "Cannot read the archive: its header is packed with a dictionary of 4096 MiB (more than "
       "1024 MiB)"},
      // At the bound itself: read as it is.
      {"an LZMA folder of 1 GiB", "-ms=off -mhc=off -m0=lzma", std::string("\x23\x03\x01\x01\x05", 5),
       6, std::string("\x00\x00\x00\x40", 4), 1, {"A.TXT", "B.TXT", "C.TXT"}, "3 file(s)"},
  };
  for (const Case& c : cases) {
    Disks disks;
    const std::string src = disks.temp / "src";
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      WriteFile(src + "/" + name, std::string(name) + " says hello\r\n");
    }
    ASSERT_TRUE(test::Shell(src, std::string("7zz a -bd -bso0 ") + c.options +
                                     " ../disk/D.7Z A.TXT B.TXT C.TXT"));
    std::string image = *ReadFile(disks.disk + "/D.7Z");
    const std::size_t header = 32 + base::LoadLe64(image, 12);
    std::size_t at = image.find(c.coder, header);
    for (int i = 0; i < c.occurrence && at != std::string::npos; ++i) at = image.find(c.coder, at + 1);
    ASSERT_NE(at, std::string::npos) << c.name;
    image.replace(at + c.dictionary_at, c.dictionary.size(), c.dictionary);
    ResealSevenZip(image);
    WriteFile(disks.disk + "/D.7Z", image);
    std::string output;
    RunLine(disks, "7Z x A:D.7Z", &output);
    EXPECT_NE(output.find(c.expect), std::string::npos) << c.name << "\n" << output;
    EXPECT_EQ(TreeOf(disks.dest), c.kept) << c.name << "\n" << output;
  }
}

}  // namespace
}  // namespace cmd
