// The table of archive formats, row by row: each row is reached from its
// command words and from its file endings, its start finder finds its own
// sample (bare and behind a self-extractor's stub), and its extractor
// unpacks that sample with its folders kept or flattened as the row says. A
// format added in part fails here.
#include "archive/archive_formats.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "archive/archive_listing.h"
#include "archive/crc16.h"
#include "base/ascii.h"

#include "test_support/cmd_test_util.h"
#include "cmd/interpreter.h"

namespace cmd {

using archives::ArchiveFormat;
using archives::ArchiveFormats;
using archives::ArchiveListing;
using archives::Crc16;
using archives::DetectArchive;
using archives::FormatOfFileName;
using archives::ListedMember;
namespace {

using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::TreeOf;
using test::WriteFile;

// How the test makes a small archive of each format with the archiver that
// makes it (for ZOO and RAR, which no Debian tool writes, the test-only
// writer): one member, in a folder where the format stores folders.
struct Sample {
  std::string tool;     // the program that must be installed
  std::string command;  // makes SAMPLE.<ending> in the current folder
  const char* member;   // the member's stored path
  int crc_bits;         // the check value its headers carry: CRC-16, CRC-32, or 0 (none shown)
  bool behind_stub;     // its self-extractors carry it behind a DOS program
};

const std::string kSampleArchive = DISKMENU_BINARY_DIR "/src/test_support/sample_archive";

const std::map<std::string_view, Sample> kSamples = {
    {"ZIP", {"zip", "zip -q SAMPLE.ZIP SUB/A.TXT", "SUB/A.TXT", 32, true}},
    {"LZH", {"jlha", "jlha aq SAMPLE.LZH SUB/A.TXT", "SUB/A.TXT", 16, true}},
    {"ARC", {"arc", "arc aq SAMPLE.ARC A.TXT", "A.TXT", 16, true}},
    {"ARJ", {"arj", "arj a -y SAMPLE.ARJ SUB/A.TXT", "SUB/A.TXT", 32, true}},
    {"ZOO", {kSampleArchive, kSampleArchive + " zoo SAMPLE.ZOO SUB/A.TXT", "SUB/A.TXT", 16, false}},
    {"7Z", {"7zz", "7zz a -bd -bso0 SAMPLE.7Z SUB/A.TXT", "SUB/A.TXT", 0, false}},
    {"RAR", {kSampleArchive, kSampleArchive + " rar SAMPLE.RAR SUB/A.TXT", "SUB/A.TXT", 0, false}},
    {"CAB", {"gcab", "gcab -c SAMPLE.CAB SUB/A.TXT", "SUB/A.TXT", 0, false}},
    {"TAR", {"tar", "tar cf SAMPLE.TAR SUB/A.TXT", "SUB/A.TXT", 0, false}},
};

const std::string kText = "A line to unpack.\r\nAnd another one, a little longer.\r\n";

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A DOS program's beginning, as a self-extractor's stub starts.
std::string Stub() {
  std::string stub = "MZ";
  for (std::size_t i = stub.size(); i < 700; ++i) stub += static_cast<char>((i * 7 + 3) % 251);
  return stub;
}

TEST(ArchiveFormatsTest, EveryRowIsReachedFromItsCommandWords) {
  for (const ArchiveFormat& format : ArchiveFormats()) {
    SCOPED_TRACE(std::string(format.name));
    ASSERT_FALSE(format.extract.program.empty());
    ASSERT_FALSE(format.extensions.empty());
    const std::string file = "A:GAME" + std::string(format.extensions[0]);
    const std::string line = ExtractCommandLine(format, file);
    for (const std::string& typed : {line, Lower(line)}) {
      const Command command = ParseCommandLine(typed);
      EXPECT_EQ(command.kind, CommandKind::kExtract) << typed;
      EXPECT_EQ(command.format, &format) << typed;
      ASSERT_EQ(command.args.size(), 1u) << typed;
    }
    // The program's name alone is a usage line naming the command.
    const Command bare = ParseCommandLine(format.extract.program);
    EXPECT_EQ(bare.kind, CommandKind::kUsage);
    EXPECT_NE(bare.message.find(CommandText(format.extract)), std::string::npos)
        << bare.message;
  }
}

TEST(ArchiveFormatsTest, EveryEndingNamesItsOwnRow) {
  for (const ArchiveFormat& format : ArchiveFormats()) {
    for (std::string_view ending : format.extensions) {
      SCOPED_TRACE(std::string(format.name) + " " + std::string(ending));
      EXPECT_EQ(ending, base::AsciiUpper(ending));
      EXPECT_EQ(FormatOfFileName("GAME" + std::string(ending)), &format);
      EXPECT_EQ(FormatOfFileName("A:\\DISK1\\GAME" + std::string(ending)), &format);
    }
  }
  EXPECT_EQ(FormatOfFileName("README.TXT"), nullptr);
  EXPECT_EQ(FormatOfFileName("ZIP"), nullptr);
}

TEST(ArchiveFormatsTest, EveryRowUnpacksItsOwnSample) {
  for (const ArchiveFormat& format : ArchiveFormats()) {
    SCOPED_TRACE(std::string(format.name));
    const auto sample = kSamples.find(format.name);
    ASSERT_NE(sample, kSamples.end()) << "no sample archive for this format";
    if (!test::HaveTool(sample->second.tool)) {
      std::cout << "skipped: " << sample->second.tool << " is not installed\n";
      continue;
    }
    Disks disks;
    const std::string src = disks.temp / "src";
    WriteFile(src + "/" + sample->second.member, kText);
    ASSERT_TRUE(test::Shell(src, sample->second.command));
    const std::string name = "SAMPLE" + std::string(format.extensions[0]);
    const std::optional<std::string> bytes = ReadFile(src + "/" + name);
    ASSERT_TRUE(bytes.has_value());

    // Its start finder: the sample bare, and behind a stub as a
    // self-extractor carries it.
    base::MemoryInput bare(*bytes);
    EXPECT_EQ(DetectArchive(bare), &format);
    if (sample->second.behind_stub) {
      const std::string program = Stub() + *bytes;
      base::MemoryInput behind_stub(program);
      EXPECT_EQ(DetectArchive(behind_stub), &format);
    }

    // Its extractor, with the folders kept or not as the row says.
    WriteFile(disks.disk + "/" + name, *bytes);
    std::string output;
    EXPECT_EQ(RunLine(disks, ExtractCommandLine(format, "A:" + name), &output), 0) << output;
    const std::string member = sample->second.member;
    const bool in_folder = member.find('/') != std::string::npos;
    const std::set<std::string> expected =
        format.keeps_folders && in_folder
            ? std::set<std::string>{"SUB", member}
            : std::set<std::string>{member.substr(member.rfind('/') + 1)};
    EXPECT_EQ(TreeOf(disks.dest), expected) << output;
    const std::string written = disks.dest + "/" + *expected.rbegin();
    EXPECT_EQ(ReadFile(written), kText);
  }
}

// A member as a walk sees it: its DOS path, its size and its check value.
using Seen = std::map<std::string, std::pair<std::uint64_t, std::uint32_t>>;

std::uint32_t CheckValue(const std::string& bytes, int bits) {
  if (bits == 0) return 0;
  if (bits == 16) return Crc16(0, bytes);
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

TEST(ArchiveFormatsTest, EveryReadersWalkGivesTheMembersItsExtractionWrites) {
  for (const ArchiveFormat& format : ArchiveFormats()) {
    SCOPED_TRACE(std::string(format.name));
    const auto sample = kSamples.find(format.name);
    ASSERT_NE(sample, kSamples.end()) << "no sample archive for this format";
    if (!test::HaveTool(sample->second.tool)) {
      std::cout << "skipped: " << sample->second.tool << " is not installed\n";
      continue;
    }
    Disks disks;
    const std::string src = disks.temp / "src";
    WriteFile(src + "/" + sample->second.member, kText);
    WriteFile(src + "/B.TXT", kText + kText + "Third.\r\n");
    WriteFile(src + "/EMPTY.TXT", "");
    ASSERT_TRUE(test::Shell(src, sample->second.command + " B.TXT EMPTY.TXT"));
    const std::string name = "SAMPLE" + std::string(format.extensions[0]);
    const std::optional<std::string> bytes = ReadFile(src + "/" + name);
    ASSERT_TRUE(bytes.has_value());

    // The reader's walk, as listing and testing see it: files under the
    // names extraction gives them.
    base::MemoryInput input(*bytes);
    const ArchiveListing listing = ListArchive(input, format);
    EXPECT_EQ(listing.damage, "");
    Seen walked;
    for (const ListedMember& m : listing.members) {
      if (m.is_folder) continue;
      std::string path = m.name;
      if (!format.keeps_folders) path = path.substr(path.find_last_of('\\') + 1);
      walked[base::AsciiUpper(path)] = {m.size, m.crc};
    }
    EXPECT_EQ(walked.size(), 3u);

    // What its extraction writes, read back.
    WriteFile(disks.disk + "/" + name, *bytes);
    std::string output;
    EXPECT_EQ(RunLine(disks, ExtractCommandLine(format, "A:" + name), &output), 0) << output;
    Seen written;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(disks.dest)) {
      if (!entry.is_regular_file()) continue;
      std::string path = std::filesystem::relative(entry.path(), disks.dest).string();
      std::replace(path.begin(), path.end(), '/', '\\');
      const std::string data = *ReadFile(entry.path().string());
      written[base::AsciiUpper(path)] = {data.size(), CheckValue(data, sample->second.crc_bits)};
    }
    EXPECT_EQ(walked, written) << output;
  }
}

}  // namespace
}  // namespace cmd
