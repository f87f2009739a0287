// The method 4 expander over bit strings written out by hand, and what
// every method does with data that is damaged or cut short. Archives made
// by the real arj are in arj_test.cc.
#include "archive/arj_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace archives {

using base::DecodeStatus;

namespace {

// "0100 1..." as bytes, most significant bit first, the last byte padded
// with zeros. Blanks are for reading only.
std::string Bits(const std::string& text) {
  std::string out;
  int count = 0;
  unsigned byte = 0;
  for (char c : text) {
    if (c == ' ') continue;
    byte = byte << 1 | (c == '1' ? 1u : 0u);
    if (++count == 8) {
      out += static_cast<char>(byte);
      count = 0;
      byte = 0;
    }
  }
  if (count > 0) out += static_cast<char>(byte << (8 - count));
  return out;
}

struct Result {
  DecodeStatus status;
  std::string data;
};

Result Decode(int method, const std::string& packed, std::uint64_t size) {
  Result result;
  base::MemoryInput input(packed);
  base::InputReader reader(input, 0, packed.size());
  result.status = DecodeArjData(method, reader, size, [&](std::string_view piece) {
    result.data += piece;
    return true;
  });
  return result;
}

// Method 4 fields: a literal is 0 and 8 bits; a match length n + 2 is a run
// of 1 bits, ended by a 0, giving the width of the field that follows:
// "10" + "0" is 3, "10" + "1" is 4, "110" + "00" is 5; a distance d + 1 is
// "0" and 9 bits, "10" and 10 bits (plus 512), and so on.
const std::string kLiteralA = "0 01000001";
const std::string kLiteralB = "0 01000010";

TEST(ArjDecodeTest, FastMethodFields) {
  struct Case {
    const char* name;
    std::string bits;
    std::uint64_t size;
    std::string expected;
  };
  const Case cases[] = {
      {"literals", kLiteralA + kLiteralB, 2, "AB"},
      {"match of 3 at distance 1", kLiteralA + "10 0" + "0 000000000", 4, "AAAA"},
      {"match of 4 at distance 2", kLiteralA + kLiteralB + "10 1" + "0 000000001", 6, "ABABAB"},
      {"match of 5", kLiteralA + "110 00" + "0 000000000", 6, "AAAAAA"},
      // 512 + 0 + 1: the second distance field, after a 1 bit.
      {"distance from the 10-bit field", std::string() + [] {
         std::string bits;
         for (int i = 0; i < 513; ++i) bits += i % 2 ? kLiteralB : kLiteralA;
         return bits;
       }() + "10 0" + "10 0000000000", 516, [] {
         std::string text;
         for (int i = 0; i < 513; ++i) text += i % 2 ? 'B' : 'A';
         return text + "ABA";
       }()},
      {"nothing to produce", "", 0, ""},
  };
  for (const Case& c : cases) {
    Result result = Decode(4, Bits(c.bits), c.size);
    EXPECT_EQ(result.status, DecodeStatus::kOk) << c.name;
    EXPECT_EQ(result.data, c.expected) << c.name;
  }
}

// Matches of 255 at one distance, repeated past two window edges (the
// window holds 256 KB): each way a match is copied (a run at distance 1,
// byte by byte under 8, eight bytes a step from 8 on), a match that wraps
// either end, and matches that reach back over the bytes an earlier eight-
// byte step wrote ahead of its end.
TEST(ArjDecodeTest, MatchesAcrossTheWindowEdge) {
  for (unsigned distance : {1u, 3u, 8u, 13u, 16u, 300u}) {
    std::string bits, pattern;
    for (unsigned i = 0; i < distance; ++i) {
      const unsigned char c = static_cast<unsigned char>('A' + (i * 7) % 26);
      pattern += static_cast<char>(c);
      bits += "0";
      for (int bit = 7; bit >= 0; --bit) bits += (c >> bit) & 1 ? '1' : '0';
    }
    std::string field;  // distance - 1 in the 9-bit field
    for (int bit = 8; bit >= 0; --bit) field += ((distance - 1) >> bit) & 1 ? '1' : '0';
    const int matches = 2200;
    for (int i = 0; i < matches; ++i) bits += "1111111 1111110" + ("0" + field);
    const std::uint64_t size = distance + 255ull * matches;
    std::string expected;
    while (expected.size() < size) expected += pattern;
    expected.resize(size);
    Result result = Decode(4, Bits(bits), size);
    EXPECT_EQ(result.status, DecodeStatus::kOk) << distance;
    EXPECT_TRUE(result.data == expected) << "distance " << distance;
  }
}

TEST(ArjDecodeTest, DamagedDataIsRefused) {
  struct Case {
    const char* name;
    int method;
    std::string packed;
    std::uint64_t size;
    DecodeStatus expected;
  };
  const Case cases[] = {
      {"distance before the first byte", 4, Bits(kLiteralA + "10 0" + "0 000000001"), 4,
       DecodeStatus::kCorrupt},
      {"match past the declared size", 4, Bits(kLiteralA + "110 00" + "0 000000000"), 3,
       DecodeStatus::kCorrupt},
      {"fast data cut short", 4, Bits(kLiteralA), 40, DecodeStatus::kTruncated},
      {"stored data cut short", 0, "abc", 4, DecodeStatus::kTruncated},
      {"stored data longer than the member", 0, "abcde", 4, DecodeStatus::kCorrupt},
      // A block of 1 symbol whose length code is one 3-bit length of 1: not
      // a complete code.
      {"incomplete length code", 1, Bits("0000000000000001 00001 001"), 10, DecodeStatus::kCorrupt},
      {"more lengths than symbols", 2, Bits("0000000000000001 11111"), 10, DecodeStatus::kCorrupt},
      {"no data at all", 3, "", 10, DecodeStatus::kTruncated},
      {"unknown method", 5, "abc", 3, DecodeStatus::kUnsupported},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.method, c.packed, c.size).status, c.expected) << c.name;
  }
}

TEST(ArjDecodeTest, LongOutputComesInPiecesOfTheWindow) {
  // A literal and one long run of matches of 256 at distance 1: 800 KB from
  // a few KB, handed on in pieces no larger than the window.
  std::string bits = kLiteralA;
  const int matches = 3200;
  for (int i = 0; i < matches; ++i) bits += "1111111 1111111" + std::string("0 000000000");
  const std::uint64_t size = 1 + 256ull * matches;
  std::size_t largest = 0;
  std::uint64_t total = 0;
  bool all_a = true;
  const std::string packed = Bits(bits);
  base::MemoryInput input(packed);
  base::InputReader reader(input, 0, packed.size());
  DecodeStatus status = DecodeArjData(4, reader, size, [&](std::string_view piece) {
    largest = std::max(largest, piece.size());
    total += piece.size();
    all_a = all_a && piece.find_first_not_of('A') == std::string_view::npos;
    return true;
  });
  EXPECT_EQ(status, DecodeStatus::kOk);
  EXPECT_EQ(total, size);
  EXPECT_TRUE(all_a);
  EXPECT_LE(largest, 256u * 1024);
}

TEST(ArjDecodeTest, ASinkThatFailsStopsTheDecoder) {
  std::string bits = kLiteralA;
  for (int i = 0; i < 2400; ++i) bits += "1111111 1111111" + std::string("0 000000000");
  int calls = 0;
  const std::string packed = Bits(bits);
  base::MemoryInput input(packed);
  base::InputReader reader(input, 0, packed.size());
  DecodeStatus status =
      DecodeArjData(4, reader, 1 + 256 * 2400, [&](std::string_view) { return ++calls < 2; });
  EXPECT_EQ(status, DecodeStatus::kStopped);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace archives
