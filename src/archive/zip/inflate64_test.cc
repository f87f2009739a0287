#include "archive/zip/inflate64.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support/legacy_zip_test_util.h"

namespace zip {

using base::DecodeStatus;

namespace {

using test::BitWriter;

DecodeStatus Expand(const std::string& packed, std::uint64_t size, std::string& out) {
  out.clear();
  base::MemoryInput input(packed);
  base::InputReader reader(input, 0, packed.size());
  return Inflate64(reader, size, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

// Symbols of the fixed code: literals 0..143 take 8 bits from 30h, 144..255
// 9 bits from 190h, 256..279 7 bits from 0, 280..287 8 bits from C0h;
// distances 5 bits.
BitWriter& Symbol(BitWriter& w, int symbol) {
  if (symbol < 144) return w.Code(0x30 + static_cast<std::uint32_t>(symbol), 8);
  if (symbol < 256) return w.Code(0x190 + static_cast<std::uint32_t>(symbol - 144), 9);
  if (symbol < 280) return w.Code(static_cast<std::uint32_t>(symbol - 256), 7);
  return w.Code(0xC0 + static_cast<std::uint32_t>(symbol - 280), 8);
}

// A last fixed-code block: 'a', then a match of `length_code` with `extra`
// length bits at distance code `distance_code` with `distance_extra` bits,
// then the end of the block.
std::string OneMatch(int length_code, std::uint32_t extra, int extra_bits, int distance_code,
                     std::uint32_t distance_extra, int distance_bits) {
  BitWriter w;
  w.Bits(1, 1).Bits(1, 2);
  Symbol(w, 'a');
  Symbol(w, length_code).Bits(extra, extra_bits);
  w.Code(static_cast<std::uint32_t>(distance_code), 5).Bits(distance_extra, distance_bits);
  Symbol(w, 256);
  return w.Finish();
}

TEST(Inflate64Test, StreamsOfTheWiderFormat) {
  struct Case {
    const char* name;
    std::string packed;
    std::uint64_t size;
    DecodeStatus::Code want;
    std::string out;  // when kOk
  };
  BitWriter stored;
  stored.Bits(1, 1).Bits(0, 2).Bits(0, 5).Bits(3, 16).Bits(0xFFFC, 16).Bytes("abc");
  BitWriter bad_stored;
  bad_stored.Bits(1, 1).Bits(0, 2).Bits(0, 5).Bits(3, 16).Bits(0xFFFD, 16).Bytes("abc");
  BitWriter reserved;
  reserved.Bits(1, 1).Bits(3, 2);
  const std::string long_match = OneMatch(285, 1000, 16, 0, 0, 0);
  const Case cases[] = {
      // Code 285: a base of 3 and 16 extra bits, not deflate's fixed 258.
      {"length code 285 with 16 extra bits", long_match, 1004, DecodeStatus::kOk,
       std::string(1004, 'a')},
      {"stored block", stored.Finish(), 3, DecodeStatus::kOk, "abc"},
      {"stored block whose length check fails", bad_stored.Finish(), 3, DecodeStatus::kCorrupt, ""},
      {"reserved block type", reserved.Finish(), 1, DecodeStatus::kCorrupt, ""},
      {"a distance before the first byte", OneMatch(257, 0, 0, 1, 0, 0), 4,
       DecodeStatus::kCorrupt, ""},
      {"more bytes than the declared size", long_match, 1003, DecodeStatus::kCorrupt, ""},
      {"fewer bytes than the declared size", long_match, 1005, DecodeStatus::kCorrupt, ""},
      {"cut inside the match", long_match.substr(0, 3), 1004, DecodeStatus::kTruncated, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    const DecodeStatus status = Expand(c.packed, c.size, out);
    EXPECT_EQ(status.code(), c.want) << c.name;
    if (c.want == DecodeStatus::kOk) {
      EXPECT_EQ(out, c.out) << c.name;
    }
  }
}

// Distance codes 30 and 31 reach into the upper half of the 64 KB window.
TEST(Inflate64Test, DistanceCodesOfTheUpperWindow) {
  BitWriter w;
  w.Bits(0, 1).Bits(0, 2).Bits(0, 5).Bits(0xFFFF, 16).Bits(0, 16);
  std::string first(0xFFFF, '\0');
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<char>(i * 7 + i / 251);
  w.Bytes(first);
  // A match of 4 at distance 49153 + 100 (code 31, 14 extra bits).
  w.Bits(1, 1).Bits(1, 2);
  Symbol(w, 258);
  w.Code(31, 5).Bits(100, 14);
  Symbol(w, 256);
  std::string out;
  ASSERT_TRUE(Expand(w.Finish(), 0xFFFF + 4, out).ok());
  const std::size_t from = 0xFFFF - (49153 + 100);
  EXPECT_EQ(out.substr(0xFFFF), first.substr(from, 4));
}

}  // namespace
}  // namespace zip
