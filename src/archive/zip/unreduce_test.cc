#include "archive/zip/unreduce.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_support/legacy_zip_test_util.h"

namespace zip {

using base::DecodeStatus;

namespace {

using test::BitWriter;
using test::LocalMember;

constexpr int kMethodReducedByFour = 5;

DecodeStatus DecodeMember(const LocalMember& m, std::uint64_t size, std::string& out) {
  return Unreduce(m.data, m.method - 1, size, out);
}

TEST(UnreduceTest, RealMembersExpandToTheirOriginals) {
  test::ExpectCorpusExpands(
      {
          {"zip/HWREDUCE.ZIP", "TESTDAT1.TXT", "TESTDAT1.TXT"},
          {"zip/HWREDUCE.ZIP", "TESTDAT3.TXT", "TESTDAT3.TXT"},
      },
      kMethodReducedByFour, DecodeMember);
}

TEST(UnreduceTest, DamagedMembersFailCleanly) {
  test::ExpectDamageHandled("zip/HWREDUCE.ZIP", "TESTDAT3.TXT", DecodeMember);
}

TEST(UnreduceTest, HugeDeclaredSizeIsNotReserved) {
  test::ExpectHugeSizeNotReserved("zip/HWREDUCE.ZIP", "TESTDAT1.TXT", DecodeMember);
}

// The follower sets, byte 255's first; bytes not named get an empty set.
BitWriter FollowerSets(const std::map<int, std::string>& sets) {
  BitWriter w;
  for (int j = 255; j >= 0; --j) {
    auto it = sets.find(j);
    const std::string set = it == sets.end() ? "" : it->second;
    w.Bits(static_cast<std::uint32_t>(set.size()), 6).Bytes(set);
  }
  return w;
}

// With every set empty each intermediate byte is written as 8 plain bits.
std::string Plain(const std::string& intermediate) {
  return FollowerSets({}).Bytes(intermediate).Finish();
}

std::string Pattern() {
  std::string p;
  for (int i = 0; i < 300; ++i) p.push_back(static_cast<char>('a' + i % 23));
  return p;
}

// 90h and the pair for a repeat: the low 8 - factor bits of the first byte
// hold the length - 3 (all ones: a further byte adds to it), the bits above
// and the last byte the distance - 1.
std::string Repeat(int factor, unsigned distance_high, unsigned length_field,
                   unsigned distance_low) {
  return std::string{'\x90', static_cast<char>(distance_high << (8 - factor) | length_field),
                     static_cast<char>(distance_low)};
}

// A repeat whose length field is all ones, so that `addend` follows.
std::string LongRepeat(int factor, unsigned distance_high, unsigned addend,
                       unsigned distance_low) {
  std::string r = Repeat(factor, distance_high, 0xFFu >> factor, distance_low);
  r.insert(2, 1, static_cast<char>(addend));
  return r;
}

TEST(UnreduceTest, HandMadeStreams) {
  const std::string p = Pattern();
  struct Case {
    std::string name;
    int factor;
    std::string in;
    std::string want;
  };
  std::vector<Case> cases = {
      {"marked 90h", 2, Plain(std::string("a\x90\0b", 4)), "a\x90" "b"},
      {"repeat before the start", 3, Plain("ab" + Repeat(3, 0, 1, 3)), std::string("ab\0\0ab", 6)},
      {"overlapping repeat", 4, Plain("xy" + Repeat(4, 0, 4, 1)), "xyxyxyxyx"},
      // Byte 0 and 'c' have no followers; 'a' has two (1-bit index), 'b' and
      // 90h one each (still a 1-bit index). A set applies to the byte after
      // its own, 90h included.
      {"follower sets", 1,
       FollowerSets({{'a', "bc"}, {'b', "a"}, {0x90, std::string(1, '\0')}})
           .Bytes("a")
           .Bits(0, 1).Bits(1, 1)   // 'c' from the set of 'a'
           .Bytes("\x90")
           .Bits(0, 1).Bits(0, 1)   // 00h from the set of 90h
           .Bytes("b")
           .Bits(0, 1).Bits(0, 1)   // 'a' from the set of 'b'
           .Bits(1, 1).Bytes("z")   // a byte outside the set of 'a'
           .Finish(),
       "ac\x90" "baz"},
  };
  // Distance 260 needs the first pair byte's high bits, whose count is the
  // factor; a length field of all ones takes the next byte (2) as addend.
  for (int factor = 1; factor <= 4; ++factor) {
    const unsigned all_ones = 0xFFu >> factor;
    cases.push_back({"distance high bits, factor " + std::to_string(factor), factor,
                     Plain(p + Repeat(factor, 1, 1, 3)), p + p.substr(40, 4)});
    cases.push_back({"long repeat, factor " + std::to_string(factor), factor,
                     Plain(p + LongRepeat(factor, 1, 2, 3)),
                     p + p.substr(40, all_ones + 2 + 3)});
  }
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Unreduce(c.in, c.factor, c.want.size(), out), DecodeStatus::kOk) << c.name;
    EXPECT_TRUE(out == c.want) << c.name;
  }
}

TEST(UnreduceTest, RejectedStreams) {
  struct Case {
    const char* name;
    int factor;
    std::string in;
    DecodeStatus want;
  } cases[] = {
      {"factor zero", 0, Plain("abc"), DecodeStatus::kCorrupt},
      {"factor five", 5, Plain("abc"), DecodeStatus::kCorrupt},
      {"set of 33", 1, BitWriter().Bits(33, 6).Bytes(std::string(33, 'x')).Finish(),
       DecodeStatus::kCorrupt},
      {"index past its set", 1,
       FollowerSets({{0, "xyz"}}).Bits(0, 1).Bits(3, 2).Finish(), DecodeStatus::kCorrupt},
      {"ends in the sets", 1, std::string(75, '\0'), DecodeStatus::kTruncated},  // 100 empty sets
      {"ends in the data", 1, Plain("ab"), DecodeStatus::kTruncated},
      {"ends in a repeat", 1, Plain("ab\x90\x05"), DecodeStatus::kTruncated},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Unreduce(c.in, c.factor, 10, out), c.want) << c.name;
    EXPECT_LE(out.size(), 10u) << c.name;
  }
}

}  // namespace
}  // namespace zip
