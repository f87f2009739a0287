#include "archive/zip/explode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/legacy_zip_test_util.h"

namespace zip {

using base::DecodeStatus;

namespace {

using test::BitWriter;
using test::LocalMember;

constexpr int kMethodImploded = 6;
constexpr std::uint16_t k4kTwoTrees = 0;
constexpr std::uint16_t k8kTwoTrees = kImplode8kDictionary;
constexpr std::uint16_t k4kThreeTrees = kImplodeLiteralTree;
constexpr std::uint16_t k8kThreeTrees = kImplode8kDictionary | kImplodeLiteralTree;

DecodeStatus DecodeMember(const LocalMember& m, std::uint64_t size, std::string& out) {
  return Explode(m.data, m.flags, size, out);
}

TEST(ExplodeTest, RealMembersExpandToTheirOriginals) {
  // HWIMPODE: 8 KB dictionary, three trees. PKZ110EI: 4 KB, two trees, with
  // matches that reach back before the first byte.
  test::ExpectCorpusExpands(
      {
          {"zip/HWIMPODE.ZIP", "TESTDAT1.TXT", "TESTDAT1.TXT"},
          {"zip/HWIMPODE.ZIP", "TESTDAT2.TXT", "TESTDAT2.TXT"},
          {"zip/HWIMPODE.ZIP", "TESTDAT3.TXT", "TESTDAT3.TXT"},
          {"zip/PKZ110EI.ZIP", "TEST.BMP", nullptr},  // 750,054 bytes
          {"zip/PKZ110EI.ZIP", "TEST.EXE", nullptr},
          {"zip/PKZ110EI.ZIP", "TEST.GIF", nullptr},
          {"zip/PKZ110EI.ZIP", "TEST.PCX", nullptr},
      },
      kMethodImploded, DecodeMember);
}

TEST(ExplodeTest, DamagedMembersFailCleanly) {
  test::ExpectDamageHandled("zip/HWIMPODE.ZIP", "TESTDAT3.TXT", DecodeMember);
  test::ExpectDamageHandled("zip/PKZ110EI.ZIP", "TEST.PCX", DecodeMember);
}

TEST(ExplodeTest, HugeDeclaredSizeIsNotReserved) {
  test::ExpectHugeSizeNotReserved("zip/PKZ110EI.ZIP", "TEST.BMP", DecodeMember);
}

// Tree descriptions (count of bytes - 1, then runs of (count - 1, length - 1))
// for the hand-made streams, and the codes they give, worked out from the
// format's construction (codes count up from the longest symbols, highest
// symbol first):
//   literals: all 256 of length 8; byte b has code 255 - b.
//   lengths: 0 of length 1 (code 1), 1 of length 6 (code 011111), 2..63 of
//            length 7 (code 63 - symbol).
//   distances: all 64 of length 6; symbol s has code 63 - s.
const std::string kLiteralTree = "\x0F" + std::string(16, '\xF7');
const std::string kLengthTree("\x05\x00\x05\xF6\xF6\xF6\xD6", 7);
const std::string kDistanceTree = "\x03\xF5\xF5\xF5\xF5";
// lengths: all 64 of length 16; symbol s has code 63 - s. Longer than any
// code the decoder looks up at once, so these go bit by bit past the table.
const std::string kLongLengthTree = "\x03\xFF\xFF\xFF\xFF";

class ImplodeWriter {
 public:
  explicit ImplodeWriter(std::uint16_t flags)
      : literal_tree_((flags & kImplodeLiteralTree) != 0),
        low_bits_((flags & kImplode8kDictionary) != 0 ? 7 : 6) {
    trees_ = (literal_tree_ ? kLiteralTree : "") + kLengthTree + kDistanceTree;
  }

  ImplodeWriter& Literals(const std::string& bytes) {
    for (char c : bytes) {
      const auto b = static_cast<unsigned char>(c);
      bits_.Bits(1, 1);
      if (literal_tree_) {
        bits_.Code(255u - b, 8);
      } else {
        bits_.Bits(b, 8);
      }
    }
    return *this;
  }

  ImplodeWriter& Match(unsigned distance, unsigned length) {
    const unsigned stored = distance - 1;
    bits_.Bits(0, 1).Bits(stored & ((1u << low_bits_) - 1), low_bits_);
    bits_.Code(63u - (stored >> low_bits_), 6);
    const unsigned symbol = length - (literal_tree_ ? 3 : 2);
    const unsigned coded = symbol < 63 ? symbol : 63;
    if (coded == 0) {
      bits_.Code(1, 1);
    } else if (coded == 1) {
      bits_.Code(0x1F, 6);
    } else {
      bits_.Code(63 - coded, 7);
    }
    if (coded == 63) bits_.Bits(symbol - 63, 8);
    return *this;
  }

  std::string Finish() const { return trees_ + bits_.Finish(); }

 private:
  bool literal_tree_;
  int low_bits_;
  std::string trees_;
  BitWriter bits_;
};

std::string Pattern() {
  std::string p;
  for (int i = 0; i < 300; ++i) p.push_back(static_cast<char>('a' + i % 23));
  return p;
}

TEST(ExplodeTest, HandMadeStreams) {
  const std::string p = Pattern();
  struct Case {
    std::string name;
    std::uint16_t flags;
    std::string in;
    std::string want;
  };
  std::vector<Case> cases = {
      {"overlapping match", k4kTwoTrees, ImplodeWriter(k4kTwoTrees).Literals("ab").Match(2, 5).Finish(),
       "abababa"},
      {"shortest match of two trees", k4kTwoTrees,
       ImplodeWriter(k4kTwoTrees).Literals("x").Match(1, 2).Finish(), "xxx"},
      {"shortest match of three trees", k4kThreeTrees,
       ImplodeWriter(k4kThreeTrees).Literals("x").Match(1, 3).Finish(), "xxxx"},
      {"six-bit length code", k4kThreeTrees,
       ImplodeWriter(k4kThreeTrees).Literals("ab").Match(2, 4).Literals("c").Finish(), "abababc"},
      {"length with addend", k8kThreeTrees,
       ImplodeWriter(k8kThreeTrees).Literals("q").Match(1, 3 + 63 + 10).Literals("r").Finish(),
       std::string(77, 'q') + "r"},
      {"match before the start", k4kTwoTrees,
       ImplodeWriter(k4kTwoTrees).Literals("a").Match(3, 4).Finish(), std::string("a\0\0a\0", 5)},
      {"sixteen-bit length code", k4kTwoTrees,
       kLongLengthTree + kDistanceTree +
           BitWriter().Bits(1, 1).Bits('a', 8).Bits(1, 1).Bits('b', 8)  // two literals
               .Bits(0, 1).Bits(1, 6).Code(63, 6)                       // distance 2
               .Code(60, 16)                                            // length 3 + 2
               .Bits(1, 1).Bits('c', 8).Finish(),
       "abababac"},
  };
  // Distance 150 splits into low and high bits differently for the two
  // dictionary sizes.
  for (std::uint16_t flags : {k4kTwoTrees, k8kTwoTrees, k4kThreeTrees, k8kThreeTrees}) {
    cases.push_back({"distance 150, flags " + std::to_string(flags), flags,
                     ImplodeWriter(flags).Literals(p).Match(150, 6).Literals("!").Finish(),
                     p + p.substr(150, 6) + "!"});
  }
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Explode(c.in, c.flags, c.want.size(), out), DecodeStatus::kOk) << c.name;
    EXPECT_TRUE(out == c.want) << c.name;
  }
}

TEST(ExplodeTest, RejectedStreams) {
  // A length tree of 64 codes of 16 bits leaves all but 64 patterns unused.
  const std::string sparse_lengths = "\x03\xFF\xFF\xFF\xFF";
  struct Case {
    const char* name;
    std::uint16_t flags;
    std::string in;
    DecodeStatus want;
  } cases[] = {
      {"too few lengths", k4kTwoTrees, std::string("\x00\x05", 2) + kDistanceTree,
       DecodeStatus::kCorrupt},
      {"too many lengths", k4kTwoTrees, "\x04\xF5\xF5\xF5\xF5\xF5" + kDistanceTree,
       DecodeStatus::kCorrupt},
      {"lengths overfill the codes", k4kTwoTrees, "\x03\xF0\xF0\xF0\xF0" + kDistanceTree,
       DecodeStatus::kCorrupt},
      {"bits match no code", k4kTwoTrees,
       sparse_lengths + kDistanceTree + BitWriter().Bits(0, 1 + 6 + 6).Bits(0xFFFF, 16).Finish(),
       DecodeStatus::kCorrupt},
      {"no trees", k4kThreeTrees, "", DecodeStatus::kTruncated},
      {"tree cut short", k4kTwoTrees, "\x05\x00\x05", DecodeStatus::kTruncated},
      {"literal tree missing", k4kThreeTrees, kLengthTree + kDistanceTree,
       DecodeStatus::kCorrupt},
      {"data ends", k8kTwoTrees, ImplodeWriter(k8kTwoTrees).Literals("abc").Finish(),
       DecodeStatus::kTruncated},
      // 11 of a 16-bit code's bits, ending on a byte boundary.
      {"data ends inside a long code", k4kTwoTrees,
       kLongLengthTree + kDistanceTree + BitWriter().Bits(0, 1 + 6 + 6 + 11).Finish(),
       DecodeStatus::kTruncated},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Explode(c.in, c.flags, 10, out), c.want) << c.name;
    EXPECT_LE(out.size(), 10u) << c.name;
  }
}

TEST(ExplodeTest, StopsAtTheDeclaredSize) {
  std::string out = "old";
  EXPECT_EQ(Explode(kLengthTree + kDistanceTree, k4kTwoTrees, 0, out), DecodeStatus::kOk);
  EXPECT_EQ(out, "");
  // The match is cut to fit.
  const std::string in = ImplodeWriter(k4kTwoTrees).Literals("ab").Match(2, 20).Finish();
  EXPECT_EQ(Explode(in, k4kTwoTrees, 5, out), DecodeStatus::kOk);
  EXPECT_EQ(out, "ababa");
}

}  // namespace
}  // namespace zip
