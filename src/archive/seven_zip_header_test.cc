// The 7z header reader over plain headers written out by hand: the memory
// each coder kind declares, files without data, and counts that no header
// of its size can hold read as unknown rather than allocated.
#include "archive/seven_zip_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "test_support/archivers.h"
#include "test_support/files.h"
#include "test_support/scoped_temp_dir.h"

namespace archives {
namespace {

std::string Le(std::uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

// A 7z image whose end header, right after the start header, is `header`
// (the CRCs are not read here).
std::string SevenZip(const std::string& header) {
  return std::string("7z\xBC\xAF\x27\x1C\x00\x04", 8) + Le(0, 4) + Le(0, 8) +
         Le(header.size(), 8) + Le(0, 4) + header;
}

// A plain header: one pack stream, the folders given (each a coder
// record), one stream each, then the files section.
std::string Header(const std::string& folders, int folder_count, const std::string& files) {
  return std::string("\x01\x04\x06\x00\x01\x09\x0A\x00\x07\x0B", 10) +
         static_cast<char>(folder_count) + std::string(1, '\0') + folders + "\x0C" +
         std::string(static_cast<std::size_t>(folder_count), '\x0A') + std::string("\x00\x00", 2) +
         "\x05" + files + std::string(1, '\0');
}

const std::string kLzma2Of1MiB("\x01\x21\x21\x01\x10", 5);        // property 16
const std::string kLzmaOf8MiB("\x01\x23\x03\x01\x01\x05\x5D\x00\x00\x80\x00", 11);
const std::string kPpmdOf16MiB("\x01\x23\x03\x04\x01\x05\x06\x00\x00\x00\x01", 11);
const std::string kCopy("\x01\x01\x00", 3);

TEST(SevenZipHeaderTest, TheMemoryEachFilesFolderDeclares) {
  struct Case {
    const char* name;
    std::string header;
    std::vector<std::uint64_t> files;
  };
  const Case cases[] = {
      {"LZMA2", Header(kLzma2Of1MiB, 1, std::string("\x01\x00", 2)), {1u << 20}},
      {"LZMA", Header(kLzmaOf8MiB, 1, std::string("\x01\x00", 2)), {8u << 20}},
      {"PPMd", Header(kPpmdOf16MiB, 1, std::string("\x01\x00", 2)), {16u << 20}},
      {"stored", Header(kCopy, 1, std::string("\x01\x00", 2)), {0}},
      // Three files, the second without data (kEmptyStream: bit 1 of 3).
      {"a file without data between two folders", Header(kLzma2Of1MiB + kLzmaOf8MiB, 2,
                                                         std::string("\x03\x0E\x01\x40", 4)),
       {1u << 20, 0, 8u << 20}},
  };
  for (const Case& c : cases) {
    const std::string image = SevenZip(c.header);
    base::MemoryInput input(image);
    std::optional<SevenZipMemory> memory = ReadSevenZipMemory(input);
    ASSERT_TRUE(memory.has_value()) << c.name;
    EXPECT_EQ(memory->header, 0u) << c.name;
    EXPECT_EQ(memory->files, c.files) << c.name;
  }
}

TEST(SevenZipHeaderTest, CountsNoHeaderOfItsSizeHoldsAreUnknownNotAllocated) {
  struct Case {
    const char* name;
    std::string header;
  };
  // 0xFE then seven bytes: a number of 2^55 and more.
  const std::string huge("\xFE\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8);
  std::string folders = Header(kLzma2Of1MiB, 1, std::string("\x01\x00", 2));
  folders.replace(10, 1, huge);
  const Case cases[] = {
      {"folders", folders},
      {"files", Header(kLzma2Of1MiB, 1, huge + std::string(1, '\0'))},
      {"cut short", Header(kLzma2Of1MiB, 1, std::string("\x01\x00", 2)).substr(0, 14)},
  };
  for (const Case& c : cases) {
    const std::string image = SevenZip(c.header);
    base::MemoryInput input(image);
    EXPECT_FALSE(ReadSevenZipMemory(input).has_value()) << c.name;
  }
}

// Archives of 7zz, their headers packed as 7zz packs them: the memory of
// each file's folder as 7zz's own listing gives its methods (LZMA2:16 is a
// dictionary of 2^16; BCJ2's folder has three LZMA coders, 64 KiB and two
// of 768 KiB; PPMD:mem20 a model of 2^20).
TEST(SevenZipHeaderTest, ArchivesOf7zzWithTheirHeadersPacked) {
  if (!test_support::HaveProgram("7zz")) GTEST_SKIP() << "7zz is not installed";
  test_support::ScopedTempDir temp;
  std::string noise(300000, '\0');
  std::uint32_t x = 99;
  for (char& c : noise) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  std::string text;
  for (int i = 0; i < 60000; ++i) text += std::to_string(i) + "\n";
  test_support::WriteFile(temp / "src/BIG.BIN", noise);
  test_support::WriteFile(temp / "src/B.TXT", text);
  test_support::WriteFile(temp / "src/EMPTY.TXT", "");
  test_support::WriteFile(temp / "src/SUB/X", "");
  std::filesystem::remove(temp / "src/SUB/X");
  struct Case {
    const char* name;
    const char* options;
    std::uint64_t memory;  // of each of the two files with data
  };
  const Case cases[] = {
      {"LZMA2, solid", "-m0=lzma2 -md=64k", 1u << 16},
      {"LZMA, a folder a file", "-ms=off -m0=lzma -md=64k", 1u << 16},
      {"PPMd", "-m0=ppmd:mem=1m", 1u << 20},
      {"BCJ2 and LZMA", "-mf=BCJ2 -m0=lzma -md=64k", (1u << 16) + 2 * (768u << 10)},
  };
  for (const Case& c : cases) {
    const std::string archive = temp / (std::string("T") + std::to_string(&c - cases) + ".7z");
    ASSERT_TRUE(test_support::RunQuietlyIn(temp / "src", std::string("7zz a -bso0 ") + c.options +
                                                             " '" + archive +
                                                             "' BIG.BIN EMPTY.TXT SUB B.TXT"))
        << c.name;
    const std::string image = test_support::ReadFile(archive).value_or("");
    base::MemoryInput input(image);
    std::optional<SevenZipMemory> memory = ReadSevenZipMemory(input);
    ASSERT_TRUE(memory.has_value()) << c.name;
    EXPECT_GT(memory->header, 0u) << c.name << ": the header is packed";
    std::vector<std::uint64_t> files = memory->files;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::uint64_t>{0, 0, c.memory, c.memory})) << c.name;
  }
}

}  // namespace
}  // namespace archives
