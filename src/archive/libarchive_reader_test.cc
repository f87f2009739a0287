/*
 * Checks the reader against archives made on the spot by real command-line tools, and the format
 * detection against hand-written signatures. Walk drives a reader the way a caller would, Open,
 * then Next and ReadData in turn, and gathers the outcome in a Walked that the tests compare. The
 * same archives are then damaged or cut short to see that the reader notices.
 */
#include "archive/libarchive_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/file_input.h"
#include "test_support/archivers.h"
#include "test_support/files.h"
#include "test_support/scoped_temp_dir.h"

namespace archives {
namespace {

using base::DecodeStatus;
using test_support::HaveProgram;
using test_support::ReadFile;
using test_support::RunQuietlyIn;
using test_support::ScopedTempDir;
using test_support::WriteFile;

// damage holds either the error from Open or the reader's damage() at the end of the walk.
struct Walked {
  std::map<std::string, std::string> files;  // name: bytes
  std::vector<std::string> folders;
  std::vector<std::string> failures;         // "NAME: why"
  std::string damage;
};

Walked Walk(base::ArchiveInput& input, LibarchiveFormat format) {
  Walked walked;
  std::string error;
  std::unique_ptr<LibarchiveReader> reader = LibarchiveReader::Open(input, format, &error);
  if (reader == nullptr) {
    walked.damage = error;
    return walked;
  }
  LibarchiveMember member;
  while (reader->Next(member)) {
    if (member.is_folder) {
      walked.folders.push_back(member.name);
      continue;
    }
    std::string bytes;
    // The declared size is the limit when there is one; otherwise the member may be of any length.
    const DecodeStatus status = reader->ReadData(
        [&](std::string_view piece) {
          bytes.append(piece);
          return true;
        },
        member.size_known ? member.size : UINT64_MAX);
    // Only members that decoded without error enter files; the partial bytes of a failed one are
    // dropped. The truncation check below relies on this.
    if (status.ok()) {
      walked.files[member.name] = bytes;
    } else {
      walked.failures.push_back(member.name + ": " + status.why());
    }
  }
  walked.damage = reader->damage();
  return walked;
}

class LibarchiveReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(temp_ / "src/README.TXT", "Install me.\r\n");
    std::string big;
    // The numbers run 0, 2919, 838 and so on, and repeat after 5,000 lines. The result is 195,560
    // bytes, more than the reader's 64 KiB buffer, so plain reads need several callbacks.
    for (int i = 0; i < 20000; ++i) big += "line " + std::to_string(i * 7919 % 5000) + "\n";
    big_ = big;
    WriteFile(temp_ / "src/DATA/BIG.TXT", big_);
  }
  ScopedTempDir temp_;
  std::string big_;
};

// Each format as its own tool makes it: every member comes out whole, and a
// copy with one byte changed in the packed data fails with a reason.
TEST_F(LibarchiveReaderTest, ArchivesMadeByTheirToolsReadWhole) {
  struct Case {
    const char* tool;
    const char* command;  // run in src/, makes ../OUT.bin
    LibarchiveFormat format;
    bool checked = true;  // the format checks its data (plain tar checks headers only)
  };
  const Case cases[] = {
      {"7zz", "7zz a -bd ../OUT.bin README.TXT DATA", LibarchiveFormat::kSevenZip},
      {"7zz", "7zz a -bd -ms=off -m0=PPMd ../OUT.bin README.TXT DATA", LibarchiveFormat::kSevenZip},
      {"gcab", "gcab -c -z ../OUT.bin README.TXT DATA/BIG.TXT", LibarchiveFormat::kCab},
      {"tar", "tar czf ../OUT.bin README.TXT DATA", LibarchiveFormat::kTar},
      {"tar", "tar cJf ../OUT.bin README.TXT DATA", LibarchiveFormat::kTar},
      {"tar", "tar cjf ../OUT.bin README.TXT DATA", LibarchiveFormat::kTar},
      {"tar", "tar cf ../OUT.bin README.TXT DATA", LibarchiveFormat::kTar, false},
  };
  for (const Case& c : cases) {
    if (!HaveProgram(c.tool)) {
      // A missing tool fails the test but the loop goes on, so the other formats are still tried.
      ADD_FAILURE() << c.tool << " is not installed (scripts/install-deps installs it)";
      continue;
    }
    // "7zz a" adds to an archive that already exists, so the file of the previous case has to go
    // first.
    std::remove((temp_ / "OUT.bin").c_str());
    ASSERT_TRUE(RunQuietlyIn(temp_ / "src", c.command)) << c.command;
    const std::string image = ReadFile(temp_ / "OUT.bin").value_or("");
    base::MemoryInput input(image);
    EXPECT_EQ(DetectLibarchiveFormat(input), c.format) << c.command;
    const Walked walked = Walk(input, c.format);
    EXPECT_EQ(walked.damage, "") << c.command;
    // front() is evaluated only when the expectation fails, which is when failures is not empty.
    EXPECT_TRUE(walked.failures.empty()) << c.command << ": " << walked.failures.front();
    EXPECT_EQ(walked.files.at("README.TXT"), "Install me.\r\n") << c.command;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both long strings.
    EXPECT_TRUE(walked.files.at("DATA/BIG.TXT") == big_) << c.command;
    if (!c.checked) continue;
    // One byte of the packed data changed, well inside the big member.
    std::string damaged = image;
    // XOR with a non-zero value always changes the byte. The middle of the archive falls in
    // BIG.TXT because README.TXT is only 13 bytes.
    damaged[image.size() / 2] = static_cast<char>(damaged[image.size() / 2] ^ 0x21);
    base::MemoryInput damaged_input(damaged);
    const Walked bad = Walk(damaged_input, c.format);
    // Either form of failure will do: the damage may stop the walk or spoil just one member.
    const bool refused = !bad.damage.empty() || !bad.failures.empty();
    EXPECT_TRUE(refused) << c.command << ": a changed byte went unnoticed";
    // Cut short inside the big member's data.
    const std::string cut = image.substr(0, image.size() * 6 / 10);
    base::MemoryInput cut_input(cut);
    const Walked short_walk = Walk(cut_input, c.format);
    EXPECT_TRUE(!short_walk.damage.empty() || !short_walk.failures.empty()) << c.command;
    // A truncated member must not be listed as whole, whichever way the failure was reported.
    EXPECT_FALSE(short_walk.files.count("DATA/BIG.TXT")) << c.command;
  }
}

TEST_F(LibarchiveReaderTest, AMemberLargerThanItsLimitFails) {
  if (!HaveProgram("tar")) GTEST_SKIP();
  ASSERT_TRUE(RunQuietlyIn(temp_ / "src", "tar cf ../OUT.bin DATA/BIG.TXT"));
  const std::string image = ReadFile(temp_ / "OUT.bin").value_or("");
  base::MemoryInput input(image);
  std::string error;
  auto reader = LibarchiveReader::Open(input, LibarchiveFormat::kTar, &error);
  ASSERT_NE(reader, nullptr) << error;
  LibarchiveMember member;
  ASSERT_TRUE(reader->Next(member));
  std::uint64_t got = 0;
  // The limit is one byte under the real size, so the block that would cross it is refused before
  // it reaches the sink, and got stays below member.size.
  const DecodeStatus status = reader->ReadData(
      [&](std::string_view piece) {
        got += piece.size();
        return true;
      },
      member.size - 1);
  EXPECT_EQ(status.code(), DecodeStatus::kCorrupt);
  EXPECT_LT(got, member.size);
}

TEST(LibarchiveDetectTest, OnlyTheFormatsItReads) {
  struct Case {
    std::string bytes;
    std::optional<LibarchiveFormat> want;
  };
  std::string tar(512, '\0');
  // Overwrites 5 bytes in place, so the block keeps its 512 bytes and has its only signature at
  // offset 257.
  tar.replace(257, 5, "ustar");
  // Lengths are given where a NUL is part of the bytes. The last two cases are a signature the
  // reader does not know and an input too short for any signature.
  const Case cases[] = {
      {std::string("7z\xBC\xAF\x27\x1C\0\x04", 8), LibarchiveFormat::kSevenZip},
      {std::string("Rar!\x1A\x07\x00", 7), LibarchiveFormat::kRar},
      {std::string("Rar!\x1A\x07\x01\x00", 8), LibarchiveFormat::kRar},
      {"MSCF\0\0\0\0", LibarchiveFormat::kCab},
      {tar, LibarchiveFormat::kTar},
      {"PK\x03\x04", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    base::MemoryInput input(c.bytes);
    EXPECT_EQ(DetectLibarchiveFormat(input), c.want) << c.bytes.substr(0, 4);
  }
}

}  // namespace
}  // namespace archives
