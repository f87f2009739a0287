// The member decoders as extraction runs them: packed data read through a
// bounded buffer, output handed over in bounded pieces. Fed one byte at a
// time they must give exactly what they give with the normal buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/archive_input.h"
#include "archive/arc.h"
#include "test_support/arc_test_util.h"
#include "test_support/legacy_zip_test_util.h"
#include "archive/zip/zip_reader.h"

namespace archives {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr std::size_t kLargestPiece = 64 * 1024;

// What a decoder handed over: the bytes, and the largest piece.
struct Collected {
  std::string bytes;
  std::size_t largest = 0;
  int pieces = 0;
};

DecodeSink CollectInto(Collected& c) {
  return [&c](std::string_view piece) {
    c.bytes.append(piece);
    c.largest = std::max(c.largest, piece.size());
    ++c.pieces;
    return true;
  };
}

TEST(StreamingDecodeTest, ZipMembersReadByteByByteMatchTheNormalBuffer) {
  const char* archives[] = {"zip/HWSHRINK.ZIP", "zip/HWREDUCE.ZIP", "zip/HWIMPODE.ZIP",
                            "zip/PKZ80A1.ZIP",  "zip/PKZ110EI.ZIP", "zip/PKZ204EX.ZIP"};
  for (const char* name : archives) {
    std::optional<std::string> image = zip::test::ReadFile(zip::test::CorpusPath(name));
    if (!image) GTEST_SKIP() << "corpus not available";
    base::MemoryInput archive(*image);
    std::vector<zip::ZipMember> members;
    std::string error;
    ASSERT_TRUE(zip::ReadZipDirectory(archive, members, &error)) << name << ": " << error;
    for (const zip::ZipMember& member : members) {
      SCOPED_TRACE(std::string(name) + " " + member.name);
      Collected whole, byte_by_byte;
      ASSERT_EQ(zip::DecodeZipMember(archive, member, CollectInto(whole)).why(), "");
      ASSERT_EQ(zip::DecodeZipMember(archive, member, CollectInto(byte_by_byte), 1).why(), "");
      EXPECT_EQ(whole.bytes.size(), member.size);
      EXPECT_TRUE(byte_by_byte.bytes == whole.bytes);
      EXPECT_LE(whole.largest, kLargestPiece);
      EXPECT_LE(byte_by_byte.largest, kLargestPiece);
    }
  }
}

TEST(StreamingDecodeTest, ALargeMemberComesOutInPiecesAndStopsWhenRefused) {
  // TEST.BMP: 750,054 bytes, shrunk (method 1) and imploded (method 6).
  for (const char* name : {"zip/PKZ80A1.ZIP", "zip/PKZ110EI.ZIP"}) {
    SCOPED_TRACE(name);
    std::optional<std::string> image = zip::test::ReadFile(zip::test::CorpusPath(name));
    if (!image) GTEST_SKIP() << "corpus not available";
    base::MemoryInput archive(*image);
    std::vector<zip::ZipMember> members;
    std::string error;
    ASSERT_TRUE(zip::ReadZipDirectory(archive, members, &error));
    auto bmp = std::find_if(members.begin(), members.end(),
                            [](const zip::ZipMember& m) { return m.name == "TEST.BMP"; });
    ASSERT_NE(bmp, members.end());
    Collected pieces;
    ASSERT_EQ(zip::DecodeZipMember(archive, *bmp, CollectInto(pieces)).why(), "");
    EXPECT_GE(pieces.pieces, static_cast<int>(bmp->size / kLargestPiece));
    int calls = 0;
    const DecodeStatus refused = zip::DecodeZipMember(archive, *bmp, [&calls](std::string_view) {
      ++calls;
      return false;
    });
    EXPECT_EQ(refused.code(), DecodeStatus::kStopped);
    EXPECT_EQ(refused.why(), "write failed");
    EXPECT_EQ(calls, 1);
  }
}

// ARC members of every method the Debian arc makes, each larger than the
// pieces the output is handed over in, and the DOS-made corpus archive.
TEST(StreamingDecodeTest, ArcMembersReadByteByByteMatchTheNormalBuffer) {
  std::vector<std::string> images;
  if (std::optional<std::string> corpus =
          zip::test::ReadFile(zip::test::CorpusPath("arc/ARC601.ARC"))) {
    images.push_back(*corpus);
  }
  if (arc_test::HaveArcProgram()) {
    arc_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    arc_test::WriteFile(dir / "RANDOM.BIN", arc_test::RandomBytes(70000, 1));
    // Long runs of a few letters: squeezed by "aq" (kept small: at 100 KB the
    // archiver's squeezed form repeats the last run and fails its own CRC).
    std::string runs;
    for (int i = 0; i < 200; ++i) runs += std::string(50 + i % 13, static_cast<char>('A' + i % 7));
    arc_test::WriteFile(dir / "LONGRUNS.BIN", runs);
    arc_test::WriteFile(dir / "WORDS.TXT", arc_test::ShiftingText(8, 4000, 3));
    arc_test::WriteFile(dir / "RUNS.TXT", std::string(40, 'A') + std::string(40, 'B'));
    ASSERT_TRUE(arc_test::RunArc(dir, "a crunched.arc RANDOM.BIN WORDS.TXT RUNS.TXT"));
    ASSERT_TRUE(arc_test::RunArc(dir, "aq squashed.arc WORDS.TXT LONGRUNS.BIN"));
    images.push_back(arc_test::ReadFile(dir / "crunched.arc").value_or(""));
    images.push_back(arc_test::ReadFile(dir / "squashed.arc").value_or(""));
  }
  if (images.empty()) GTEST_SKIP() << "neither the corpus nor the arc program is available";
  std::vector<int> methods;
  for (const std::string& image : images) {
    base::MemoryInput archive(image);
    const ArcDirectory dir = ReadArcDirectory(archive);
    std::vector<ArcEntry> entries = dir.entries;
    ASSERT_EQ(dir.status.words(), "");
    for (const ArcEntry& entry : entries) {
      SCOPED_TRACE(entry.name + " method " + std::to_string(entry.method));
      methods.push_back(entry.method);
      Collected whole, byte_by_byte;
      const DecodeStatus read_whole = DecodeArcEntry(archive, entry, CollectInto(whole));
      ASSERT_TRUE(read_whole.ok()) << read_whole.why();
      const DecodeStatus read_bytes = DecodeArcEntry(archive, entry, CollectInto(byte_by_byte), 1);
      ASSERT_TRUE(read_bytes.ok()) << read_bytes.why();
      EXPECT_EQ(whole.bytes.size(), entry.size);
      EXPECT_TRUE(byte_by_byte.bytes == whole.bytes);
      EXPECT_LE(whole.largest, kLargestPiece);
    }
  }
  if (arc_test::HaveArcProgram()) {
    // Stored, packed, squeezed, crunched and squashed were all seen.
    for (int method : {2, 3, 4, 8, 9}) {
      EXPECT_NE(std::find(methods.begin(), methods.end(), method), methods.end()) << method;
    }
  }
}

}  // namespace
}  // namespace archives
