#include "archive/zoo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/little_endian.h"
#include "test_support/archivers.h"
#include "test_support/files.h"
#include "test_support/scoped_temp_dir.h"
#include "test_support/zoo_writer.h"

namespace archives {
namespace {

using base::DecodeStatus;
using test_support::HaveProgram;
using test_support::ReadFile;
using test_support::RunQuietlyIn;
using test_support::ScopedTempDir;
using test_support::WriteFile;

// Text long enough that the LZW table fills (8192 codes) and its codes
// reach 13 bits.
std::string Manual() {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "line " + std::to_string(i * 7919 % 4000) + " of the manual\n";
  return text;
}

// The packed data of the one -lh5- member of an archive jlha made (a level
// 2 header: its size in the first two bytes, the packed size at 7).
std::string Lh5DataOf(const std::string& lzh) {
  const std::size_t header = base::LoadLe16(lzh, 0);
  return lzh.substr(header, base::LoadLe32(lzh, 7));
}

struct Decoded {
  DecodeStatus status;
  std::string bytes;
};

Decoded Decode(const std::string& image, const ZooEntry& entry) {
  base::MemoryInput input(image);
  Decoded out;
  out.status = DecodeZooMember(input, entry, [&](std::string_view piece) {
    out.bytes.append(piece);
    return true;
  });
  return out;
}

ZooDirectory Read(const std::string& image) {
  base::MemoryInput input(image);
  return ReadZooDirectory(input);
}

// An LZW stream from (code, width) pairs, least significant bit first, the
// last byte filled with zero bits.
std::string PackCodes(const std::vector<std::pair<std::uint32_t, int>>& codes) {
  std::string out;
  std::uint64_t bits = 0;
  int held = 0;
  for (const auto& [code, width] : codes) {
    bits |= std::uint64_t{code} << held;
    held += width;
    for (; held >= 8; held -= 8, bits >>= 8) out += static_cast<char>(bits & 0xFF);
  }
  if (held > 0) out += static_cast<char>(bits & 0xFF);
  return out;
}

// How ZOO's own reader's table grows over an LZW stream, following its
// rules alone: one new string for each code but the first after a clear,
// with no stop at 8192; the width grows when the next free code reaches
// the width's limit; 256 starts again at 9 bits and 258.
struct TableGrowth {
  std::uint32_t highest_free = 0;  // the most the next free code reached
  int clears = 0;
  bool ended = false;  // the end code came
};

TableGrowth GrowthOf(const std::string& packed) {
  TableGrowth g;
  std::size_t at = 0;  // in bits
  int width = 9;
  std::uint32_t free = 258;
  bool after_clear = false;
  while (at + static_cast<std::size_t>(width) <= packed.size() * 8) {
    std::uint32_t code = 0;
    for (int i = 0; i < width; ++i, ++at) {
      code |= static_cast<std::uint32_t>((static_cast<unsigned char>(packed[at / 8]) >> (at % 8)) & 1) << i;
    }
    if (code == 257) {
      g.ended = true;
      break;
    }
    if (code == 256) {
      ++g.clears;
      width = 9;
      free = 258;
      after_clear = true;
      continue;
    }
    if (after_clear) {
      after_clear = false;
      continue;
    }
    ++free;
    g.highest_free = std::max(g.highest_free, free);
    if (free >= (1u << width) && width < 13) ++width;
  }
  return g;
}

class ZooTest : public ::testing::Test {
 protected:
  // Stored, LZW and -lh5- members, one in a folder with a comment, and a
  // deleted one between them.
  std::vector<test::ZooMember> Members() {
    const std::string manual = Manual();
    std::vector<test::ZooMember> members = {
        {.name = "MANUAL.TXT", .data = manual, .method = 1},
        {.name = "OLD.TXT", .data = "gone\n", .method = 0, .deleted = true},
        {.name = "HELLO.TXT", .folder = "docs/sub", .data = "hello\n", .method = 0,
         .comment = "a comment"},
    };
    if (HaveProgram("jlha")) {
      WriteFile(temp_ / "LONG.TXT", manual + manual);
      if (RunQuietlyIn(temp_.path(), "jlha ao5 L.LZH LONG.TXT")) {
        members.push_back({.name = "A Long Name.txt", .data = manual + manual, .method = 2,
                           .packed = Lh5DataOf(ReadFile(temp_ / "L.LZH").value_or(""))});
      }
    }
    return members;
  }
  ScopedTempDir temp_;
};

TEST_F(ZooTest, MembersOfEveryMethodReadAsTheReferenceReaderReadsThem) {
  const std::vector<test::ZooMember> members = Members();
  const std::string image = test::MakeZoo(members);
  const ZooDirectory dir = Read(image);
  EXPECT_TRUE(dir.status.ok()) << dir.status.words();
  std::vector<std::string> names;
  for (const ZooEntry& e : dir.entries) names.push_back(e.name);
  std::vector<std::string> want = {"MANUAL.TXT", "docs/sub/HELLO.TXT"};
  if (members.size() == 4) want.push_back("A Long Name.txt");
  ASSERT_EQ(names, want);
  EXPECT_EQ(dir.entries[1].comment, "a comment");
  for (std::size_t i = 0; i < dir.entries.size(); ++i) {
    const test::ZooMember& m = members[i == 0 ? 0 : i + 1];
    const Decoded got = Decode(image, dir.entries[i]);
    EXPECT_TRUE(got.status.ok()) << m.name << ": " << got.status.why();
    EXPECT_TRUE(got.bytes == m.data) << m.name;
  }
  // The archive as a reference reader sees it: the same files and bytes.
  if (!HaveProgram("unar")) GTEST_SKIP() << "unar is not installed";
  WriteFile(temp_ / "T.ZOO", image);
  ASSERT_TRUE(RunQuietlyIn(temp_.path(), "unar -q -o out T.ZOO"));
  EXPECT_TRUE(ReadFile(temp_ / "out/T/MANUAL.TXT") == members[0].data);
  EXPECT_EQ(ReadFile(temp_ / "out/T/docs/sub/HELLO.TXT"), "hello\n");
  if (members.size() == 4) {
    EXPECT_TRUE(ReadFile(temp_ / "out/T/A Long Name.txt") == members[3].data);
  }
}

// Streams as ZOO's own packer writes them, made code by code: a clear may
// come anywhere and starts the table and the width again.
TEST(ZooLzwTest, ReadsTheStreamsZooWrites) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, int>> codes;
    std::string want;
  };
  const Case cases[] = {
      {"a clear in mid-stream", {{256, 9}, {'A', 9}, {'B', 9}, {256, 9}, {'C', 9}, {258, 9}, {257, 9}},
       "ABCCC"},
      {"an empty member: a clear, then the end", {{256, 9}, {257, 9}}, ""},
      {"a code the table is about to hold", {{256, 9}, {'a', 9}, {258, 9}, {257, 9}}, "aaa"},
  };
  for (const Case& c : cases) {
    const std::string image = PackCodes(c.codes);
    ZooEntry entry;
    entry.method = 1;
    entry.size = static_cast<std::uint32_t>(c.want.size());
    entry.packed_size = static_cast<std::uint32_t>(image.size());
    entry.crc = test::ZooCrc16(c.want);
    const Decoded got = Decode(image, entry);
    EXPECT_TRUE(got.status.ok()) << c.name << ": " << got.status.why();
    EXPECT_EQ(got.bytes, c.want) << c.name;
  }
}

// The tests' packer never lets ZOO's reader's table pass 8192 codes: it
// clears the moment the table is full, and our reader reads it back.
TEST(ZooLzwTest, TheTestsPackerClearsWhenTheTableIsFull) {
  std::string noise;
  for (std::uint32_t x = 1; noise.size() < 40000;) {
    x = x * 1103515245 + 12345;
    noise += static_cast<char>(x >> 23);
  }
  struct Case {
    const char* name;
    std::string data;
    int clears;  // the first one included
  };
  const Case cases[] = {
      {"text that fills the table", Manual(), 2},
      {"noise, which fills it fastest", noise, 5},
      {"one byte", "x", 1},
  };
  for (const Case& c : cases) {
    const std::string packed = test::ZooLzw(c.data);
    const TableGrowth g = GrowthOf(packed);
    EXPECT_TRUE(g.ended) << c.name;
    EXPECT_LE(g.highest_free, 8192u) << c.name;
    EXPECT_EQ(g.clears, c.clears) << c.name;
    ZooEntry entry;
    entry.method = 1;
    entry.size = static_cast<std::uint32_t>(c.data.size());
    entry.packed_size = static_cast<std::uint32_t>(packed.size());
    entry.crc = test::ZooCrc16(c.data);
    const Decoded got = Decode(packed, entry);
    EXPECT_TRUE(got.status.ok()) << c.name << ": " << got.status.why();
    EXPECT_TRUE(got.bytes == c.data) << c.name;
  }
}

TEST_F(ZooTest, DamageIsNamed) {
  std::vector<test::ZooMember> members = Members();
  const std::string image = test::MakeZoo(members);
  const ZooDirectory dir = Read(image);
  ASSERT_GE(dir.entries.size(), 2u);
  const ZooEntry& lzw = dir.entries[0];
  struct Case {
    const char* name;
    std::string image;
    ZooEntry entry;
    DecodeStatus::Code want;
  };
  std::string flipped = image;
  flipped[lzw.data_offset + 1000] = static_cast<char>(flipped[lzw.data_offset + 1000] ^ 0x40);
  ZooEntry wrong_crc = lzw;
  wrong_crc.crc = static_cast<std::uint16_t>(lzw.crc ^ 1);
  ZooEntry cut = lzw;
  cut.packed_size = lzw.packed_size / 2;
  ZooEntry longer = lzw;
  longer.size = lzw.size + 1;
  ZooEntry shorter = lzw;
  shorter.size = lzw.size - 1;
  ZooEntry unknown = lzw;
  unknown.method = 7;
  std::vector<Case> cases = {
      {"one byte of LZW data changed", flipped, lzw, DecodeStatus::kCrcMismatch},
      {"a CRC that disagrees", image, wrong_crc, DecodeStatus::kCrcMismatch},
      {"packed data cut in half", image, cut, DecodeStatus::kTruncated},
      {"data ends before the declared size", image, longer, DecodeStatus::kCorrupt},
      {"data goes on past the declared size", image, shorter, DecodeStatus::kCorrupt},
      {"an unknown method", image, unknown, DecodeStatus::kUnsupported},
  };
  if (dir.entries.size() == 3) {
    ZooEntry lh5 = dir.entries[2];
    lh5.packed_size -= 100;
    cases.push_back({"-lh5- data cut short", image, lh5, DecodeStatus::kTruncated});
  }
  for (const Case& c : cases) {
    const Decoded got = Decode(c.image, c.entry);
    // Never more than the declared size reaches the sink.
    EXPECT_LE(got.bytes.size(), c.entry.size) << c.name;
    // A changed byte may break the code stream itself rather than the CRC.
    if (c.want == DecodeStatus::kCrcMismatch && got.status.code() == DecodeStatus::kCorrupt) {
      continue;
    }
    EXPECT_EQ(got.status.code(), c.want) << c.name << ": " << got.status.why();
    EXPECT_FALSE(got.status.why().empty()) << c.name;
  }
}

TEST_F(ZooTest, ADamagedChainKeepsTheEntriesBeforeIt) {
  const std::string image = test::MakeZoo(Members());
  const ZooDirectory whole = Read(image);
  ASSERT_GE(whole.entries.size(), 2u);
  // The second live entry's header starts just before its name's folder
  // data; find its tag after the first member's data.
  const std::size_t second =
      image.find("\xDC\xA7\xC4\xFD", whole.entries[0].data_offset + whole.entries[0].packed_size);
  ASSERT_NE(second, std::string::npos);
  struct Case {
    const char* name;
    std::string image;
    std::string damage;
  };
  std::string no_tag = image;
  no_tag[second] = 'X';
  std::string loop = image;
  // The deleted entry (right after MANUAL.TXT's data) points back at the first entry.
  for (int i = 0; i < 4; ++i) loop[second + 6 + static_cast<std::size_t>(i)] = image[24 + static_cast<std::size_t>(i)];
  std::string outside = image;
  outside[42 + 24 + 3] = '\x7f';  // the high byte of MANUAL.TXT's packed size
  const Case cases[] = {
      {"an entry without its tag", no_tag, "a directory entry is damaged"},
      {"a chain that loops", loop, "its directory chain loops"},
      {"data outside the archive", outside, "data of MANUAL.TXT lies outside the archive"},
  };
  for (const Case& c : cases) {
    const ZooDirectory dir = Read(c.image);
    EXPECT_EQ(dir.status.words(), c.damage) << c.name;
    // The first member's own data is outside: nothing stands before it.
    EXPECT_EQ(dir.status.kind(), dir.entries.empty() ? base::ReadStatus::kUnreadable
                                                     : base::ReadStatus::kDamaged)
        << c.name;
    if (c.damage != cases[2].damage) {
      ASSERT_EQ(dir.entries.size(), 1u) << c.name;
      EXPECT_EQ(dir.entries[0].name, "MANUAL.TXT") << c.name;
    }
  }
  const ZooDirectory none = Read("ZOO but not really");
  EXPECT_EQ(none.status.kind(), base::ReadStatus::kUnreadable);
  EXPECT_EQ(none.status.words(), "not a ZOO archive");
}

}  // namespace
}  // namespace archives
