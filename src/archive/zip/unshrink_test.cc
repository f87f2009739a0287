#include "archive/zip/unshrink.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "test_support/legacy_zip_test_util.h"

namespace zip {

using base::DecodeStatus;

namespace {

using test::BitWriter;
using test::LocalMember;

constexpr int kMethodShrunk = 1;

DecodeStatus DecodeMember(const LocalMember& m, std::uint64_t size, std::string& out) {
  return Unshrink(m.data, size, out);
}

TEST(UnshrinkTest, RealMembersExpandToTheirOriginals) {
  test::ExpectCorpusExpands(
      {
          {"zip/HWSHRINK.ZIP", "TESTDAT1.TXT", "TESTDAT1.TXT"},
          {"zip/HWSHRINK.ZIP", "TESTDAT2.TXT", "TESTDAT2.TXT"},
          {"zip/HWSHRINK.ZIP", "TESTDAT3.TXT", "TESTDAT3.TXT"},  // partial clears
          {"zip/PKZ80A1.ZIP", "TEST.BMP", nullptr},              // 750,054 bytes
          {"zip/PKZ80A1.ZIP", "TEST.EXE", nullptr},              // hundreds of clears
          {"zip/PKZ80A1.ZIP", "TEST.ANS", nullptr},
          {"zip/PKZ80A1.ZIP", "TEST.PNG", nullptr},
      },
      kMethodShrunk, DecodeMember);
}

TEST(UnshrinkTest, DamagedMembersFailCleanly) {
  test::ExpectDamageHandled("zip/HWSHRINK.ZIP", "TESTDAT3.TXT", DecodeMember);
  test::ExpectDamageHandled("zip/PKZ80A1.ZIP", "TEST.PCX", DecodeMember);
}

TEST(UnshrinkTest, HugeDeclaredSizeIsNotReserved) {
  test::ExpectHugeSizeNotReserved("zip/PKZ80A1.ZIP", "TEST.BMP", DecodeMember);
}

// A code and the width it is written with.
using Codes = std::vector<std::pair<std::uint32_t, int>>;

std::string Write(const Codes& codes) {
  BitWriter w;
  for (auto [code, width] : codes) w.Bits(code, width);
  return w.Finish();
}

TEST(UnshrinkTest, HandMadeStreams) {
  struct Case {
    const char* name;
    Codes codes;
    std::string want;
  } cases[] = {
      {"bytes", {{'A', 9}, {'B', 9}, {'C', 9}}, "ABC"},
      {"new string reused", {{'A', 9}, {'B', 9}, {257, 9}}, "ABAB"},
      {"code being defined", {{'A', 9}, {257, 9}}, "AAA"},
      {"widen to ten bits", {{'A', 9}, {256, 9}, {1, 9}, {'B', 10}, {257, 10}}, "ABAB"},
      // 257 "AB", 258 "BC" are leaves; after the clear "CD" takes 257.
      {"clear frees leaves",
       {{'A', 9}, {'B', 9}, {'C', 9}, {256, 9}, {2, 9}, {'D', 9}, {257, 9}},
       "ABCDCD"},
      // 257 "AB" prefixes 259 "ABC" and survives; 258 "BA" and 259 go, and are
      // retaken lowest first by "CD" and "DA".
      {"clear keeps prefixes",
       {{'A', 9}, {'B', 9}, {257, 9}, {'C', 9}, {256, 9}, {2, 9}, {'D', 9}, {257, 9}, {258, 9},
        {259, 9}},
       "ABABCDABCDDA"},
      // The clear frees the previous code 258 "BC" too; the string added next
      // (at 257) extends code 258, which "DE" retakes before 257 is used.
      {"string extends a freed code",
       {{'A', 9}, {'B', 9}, {'C', 9}, {258, 9}, {256, 9}, {2, 9}, {'D', 9}, {'E', 9}, {257, 9}},
       "ABCBCDEDED"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Unshrink(Write(c.codes), c.want.size(), out), DecodeStatus::kOk) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(UnshrinkTest, RejectedStreams) {
  struct Case {
    const char* name;
    Codes codes;
    DecodeStatus want;
  } cases[] = {
      {"first code undefined", {{300, 9}}, DecodeStatus::kCorrupt},
      {"code past the next free", {{'A', 9}, {'B', 9}, {259, 9}}, DecodeStatus::kCorrupt},
      {"unknown control", {{'A', 9}, {256, 9}, {3, 9}}, DecodeStatus::kCorrupt},
      {"widen past 13 bits",
       {{256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11}, {256, 12}, {1, 12}, {256, 13},
        {1, 13}},
       DecodeStatus::kCorrupt},
      // After the clear 257 is free and the next string takes it with 257 as
      // its own prefix: a loop, not a string.
      {"string extends itself",
       {{'A', 9}, {'B', 9}, {257, 9}, {256, 9}, {2, 9}, {'C', 9}, {257, 9}},
       DecodeStatus::kCorrupt},
      {"freed code used", {{'A', 9}, {'B', 9}, {256, 9}, {2, 9}, {258, 9}}, DecodeStatus::kCorrupt},
      {"ends early", {{'A', 9}, {'B', 9}}, DecodeStatus::kTruncated},
      {"ends inside a control", {{'A', 9}, {256, 9}}, DecodeStatus::kTruncated},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Unshrink(Write(c.codes), 100, out), c.want) << c.name;
    EXPECT_LE(out.size(), 100u) << c.name;
  }
}

TEST(UnshrinkTest, StopsAtTheDeclaredSize) {
  std::string out = "old";
  EXPECT_EQ(Unshrink("", 0, out), DecodeStatus::kOk);
  EXPECT_EQ(out, "");
  // The last string is cut to fit: "AB" then "AB" of "ABA".
  EXPECT_EQ(Unshrink(Write({{'A', 9}, {'B', 9}, {257, 9}}), 3, out), DecodeStatus::kOk);
  EXPECT_EQ(out, "ABA");
}

}  // namespace
}  // namespace zip
