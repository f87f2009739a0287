// Today's repacks of old software (7z, RAR, CAB, tar) and ZOO through the
// interpreter's commands: what each refuses or finds damaged is named, and
// nothing of a failed member is kept.
#include <gtest/gtest.h>

#include <string>

#include "test_support/cmd_test_util.h"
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
      {"a .tar.gz whose stream is damaged", "tar", "tar czf ../disk/T.TGZ A.TXT", "T.TGZ", nullptr,
       "the gzip stream's CRC-32 disagrees"},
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
