#include "host/cp437.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Cp437Test, GlyphsOfControlAndHighCodes) {
  struct Case {
    int code;
    char32_t glyph;
  } cases[] = {{0, U' '},       {1, U'\u263A'}, {13, U'\u266A'},
               {26, U'\u2192'}, {65, U'A'},     {127, U'\u2302'},
               {128, U'\u00C7'}, {0xB3, U'\u2502'}, {0xDB, U'\u2588'},
               {0xE1, U'\u00DF'}, {0xFF, U'\u00A0'}};
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(static_cast<std::uint8_t>(c.code)), c.glyph) << c.code;
  }
}

TEST(Cp437Test, EveryGlyphMapsBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    auto back = Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code) << code;
  }
  EXPECT_FALSE(Cp437FromUnicode(U'\u4E2D').has_value());
}

TEST(Cp437Test, Utf8OfNames) {
  EXPECT_EQ(Cp437ToUtf8("MAN\x84NA.TXT"), "MAN\xC3\xA4NA.TXT");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
}

}  // namespace
}  // namespace host
