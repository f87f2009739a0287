/*
 * Checks the glyph tables in both directions, then the conversion of names to UTF-8, and last what
 * PrintableText leaves of control sequences and broken UTF-8.
 */
#include "base/cp437.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Cp437Test, GlyphsOfControlAndHighCodes) {
  struct Case {
    // An int, so that a failure prints the code as a number and not as a character.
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

// Holds only while all glyphs from 1 to 255 differ. Code 0 is left out because its blank maps back
// to 32.
TEST(Cp437Test, EveryGlyphMapsBackToItsCode) {
  for (int code = 1; code < 256; ++code) {
    auto back = Cp437FromUnicode(Cp437Glyph(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code) << code;
  }
  // A Chinese character, which has no CP437 glyph.
  EXPECT_FALSE(Cp437FromUnicode(U'\u4E2D').has_value());
}

// A letter gives two bytes of UTF-8, a box-drawing character three.
TEST(Cp437Test, Utf8OfNames) {
  EXPECT_EQ(Cp437ToUtf8("MAN\x84NA.TXT"), "MAN\xC3\xA4NA.TXT");
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
}

}  // namespace
}  // namespace base

namespace base {
namespace {

TEST(PrintableTextTest, NothingATerminalActsOnGetsThrough) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  // Literals are split after \x9B because a hex escape would take the following 2 as another
  // digit. The explicit length 3 keeps the text going past its NUL.
  const Case cases[] = {
      {"plain text stays", "README.TXT \xC3\xA4", "README.TXT \xC3\xA4"},
      {"window title sequence", "\x1b]2;PWNED\x07", "\u2190]2;PWNED\u2022"},
      {"every control as its glyph", std::string("\x01\x0a\x0d\x7f", 4),
       "\u263A\u25D9\u266A\u2302"},
      {"code 0 as a blank", std::string("A\0B", 3), "A B"},
      {"C1 control (CSI) in UTF-8", "\xC2\x9B" "2J", "?2J"},
      {"bidirectional overrides", "\xE2\x80\xAE" "txt.exe\xE2\x81\xA6", "?txt.exe?"},
      {"a byte that is not UTF-8 as its CP437 glyph", "\x9B" "2J", "\u00A2" "2J"},
      {"a cut sequence", "A\xE2\x80", "A\u0393\u00C7"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableText(c.text), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace base
