/*
 * Checks the decoding of Rock Ridge and Joliet names on hand-built bytes, without an image file.
 * Small builders assemble system use entries, which are joined into areas and passed to the
 * parser. Continuation areas come from a lambda over one in-memory block, so the test can count
 * reads and refuse other blocks. Joliet identifiers are written out as big-endian 16-bit units.
 */
#include "volume/iso_extensions.h"

#include <gtest/gtest.h>

#include <string>

namespace volume {
namespace {

// One system use entry: signature, length, version 1, then its data.
std::string Entry(const std::string& signature, const std::string& data) {
  // The length byte counts the four header bytes too, so data may be at most 251 bytes before the
  // cast wraps.
  return signature + static_cast<char>(4 + data.size()) + '\x01' + data;
}
// Flag 1 says the name goes on in the next NM; 2 and 4 mark "." and "..".
std::string Nm(unsigned char flags, const std::string& part) {
  return Entry("NM", std::string(1, static_cast<char>(flags)) + part);
}
// Stores the value little-endian, then big-endian: 20 becomes 14 00 00 00 00 00 00 14.
std::string Both32(std::uint32_t v) {
  std::string le, be;
  for (int i = 0; i < 4; ++i) le += static_cast<char>(v >> (8 * i) & 0xFF);
  for (int i = 3; i >= 0; --i) be += static_cast<char>(v >> (8 * i) & 0xFF);
  return le + be;
}
// A CE entry naming `length` bytes at `offset` of block 20.
std::string Ce(std::uint32_t offset, std::uint32_t length) {
  return Entry("CE", Both32(20) + Both32(offset) + Both32(length));
}

TEST(IsoExtensionsTest, RockRidgeNames) {
  // Block 20 of the image: two continuation areas, the second ending the
  // name, and one at offset 100 that names itself again.
  std::string block(2048, '\0');
  // Built before `first`, whose CE entry must hold this size. `first` takes 38 bytes, so it ends
  // short of offset 50.
  const std::string tail = Nm(0, "end.txt");
  const std::string first = Nm(1, "-the-") + Ce(50, static_cast<std::uint32_t>(tail.size()));
  block.replace(0, first.size(), first);
  block.replace(50, tail.size(), tail);
  // Built only to be measured: the CE fields have a fixed width, so the real entry has the same 34
  // bytes.
  const std::string loop = Nm(1, "x") + Ce(100, 0);
  std::string loop_entry = Nm(1, "x") + Ce(100, static_cast<std::uint32_t>(loop.size()));
  block.replace(100, loop_entry.size(), loop_entry);
  int reads = 0;
  ContinuationReader read = [&](std::uint64_t b, std::uint64_t offset, std::uint64_t length,
                                std::string& out) {
    ++reads;
    if (b != 20 || offset + length > block.size()) return false;
    out = block.substr(offset, length);
    return true;
  };
  // In the cut-short case the length byte claims 64 bytes where 4 remain; the name gathered before
  // it must survive.
  struct Case {
    const char* name;
    std::string area;
    std::string expected;
  } cases[] = {
      {"one NM", Entry("PX", std::string(32, '\0')) + Nm(0, "readme.txt"), "readme.txt"},
      {"NM in parts", Nm(1, "read") + Nm(0, "me.txt"), "readme.txt"},
      {"a second NM after a whole name", Nm(0, "a") + Nm(0, "b"), "a"},
      {"NM for . and ..", Nm(2, "") + Nm(4, ""), ""},
      {"continued in two CE areas", Nm(1, "start") + Ce(0, static_cast<std::uint32_t>(first.size())),
       "start-the-end.txt"},
      {"CE outside the image", Nm(1, "kept") + Entry("CE", Both32(99) + Both32(0) + Both32(10)),
       "kept"},
      {"an entry cut short", Nm(0, "ok") + std::string("NM\x40\x01", 4), "ok"},
      {"ST ends the area", Entry("ST", "") + Nm(0, "late"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadRockRidge(c.area, read).name, c.expected) << c.name;
  }
  // A continuation area that names itself: the reading ends.
  reads = 0;
  RockRidge looped = ReadRockRidge(Ce(100, static_cast<std::uint32_t>(loop_entry.size())), read);
  // Each pass adds one "x", so this bounds the passes while the next check wants at least three.
  EXPECT_LE(reads, 20);
  EXPECT_EQ(looped.name.substr(0, 3), "xxx");

  RockRidge moved = ReadRockRidge(Entry("RE", ""), read);
  EXPECT_TRUE(moved.relocated);
  RockRidge link = ReadRockRidge(Entry("CL", Both32(77)), read);
  ASSERT_TRUE(link.child_link.has_value());
  EXPECT_EQ(*link.child_link, 77u);
}

TEST(IsoExtensionsTest, SharingProtocolMark) {
  // The explicit length keeps the final zero, which is the skip count.
  EXPECT_EQ(SharingProtocolSkip(Entry("SP", std::string("\xBE\xEF\0", 3)) + Nm(0, "x")), 0u);
  EXPECT_EQ(SharingProtocolSkip(Entry("SP", "\xBE\xEF\x05")), 5u);
  EXPECT_FALSE(SharingProtocolSkip(Entry("SP", std::string("\xBE\xEE\0", 3))).has_value());
  EXPECT_FALSE(SharingProtocolSkip(Nm(0, "x")).has_value());
  EXPECT_FALSE(SharingProtocolSkip("SP").has_value());
}

TEST(IsoExtensionsTest, JolietNames) {
  // Literals are split before "1" and "a" so that the escape ahead doesn't absorb them. D83D DE00
  // joins into one character; D83D before "a" becomes U+FFFD and the "a" stays.
  struct Case {
    const char* name;
    std::string identifier;
    std::string expected;
  } cases[] = {
      {"ASCII with version", std::string("\0R\0E\0A\0D\0.\0T\0X\0T\0;\0" "1", 20), "READ.TXT"},
      {"final dot dropped", std::string("\0N\0O\0.", 6), "NO"},
      {"accented", std::string("\0c\0a\0f\0\xe9", 8), "caf\xc3\xa9"},
      {"surrogate pair", std::string("\xd8\x3d\xde\x00", 4), "\xf0\x9f\x98\x80"},
      {"lone surrogate", std::string("\xd8\x3d\0a", 4), "\xef\xbf\xbd" "a"},
      {"odd length", std::string("\0a\0", 3), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JolietName(c.identifier), c.expected) << c.name;
  }
  for (const std::string& bad : {std::string(), std::string("."), std::string(".."),
                                 std::string("a/b"), std::string("a\0b", 3)}) {
    // The empty string matters because JolietName returns it for an odd length; the volume then
    // keeps the primary name.
    EXPECT_FALSE(UsableLongName(bad)) << bad;
  }
  EXPECT_TRUE(UsableLongName("Some Long Name.txt"));
}

}  // namespace
}  // namespace volume
