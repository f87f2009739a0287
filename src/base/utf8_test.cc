#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(Utf8Test, DecodesTheFirstCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    Utf8Decoded::Kind kind;
    std::size_t length;
    char32_t code_point;  // kCharacter only
  } cases[] = {
      {"ascii", "Ab", Utf8Decoded::kCharacter, 1, U'A'},
      {"two bytes", "\xC3\xA9x", Utf8Decoded::kCharacter, 2, U'\u00E9'},
      {"three bytes", "\xE2\x8C\x82", Utf8Decoded::kCharacter, 3, U'\u2302'},
      {"four bytes", "\xF0\x9F\x98\x80", Utf8Decoded::kCharacter, 4, U'\U0001F600'},
      {"highest", "\xF4\x8F\xBF\xBF", Utf8Decoded::kCharacter, 4, U'\U0010FFFF'},
      {"lead alone", "\xE2", Utf8Decoded::kIncomplete, 1, 0},
      {"two of three", "\xE2\x8C", Utf8Decoded::kIncomplete, 2, 0},
      {"three of four", "\xF0\x9F\x98", Utf8Decoded::kIncomplete, 3, 0},
      {"continuation first", "\x80", Utf8Decoded::kInvalid, 1, 0},
      {"overlong two-byte lead", "\xC0\x80", Utf8Decoded::kInvalid, 1, 0},
      {"lead past U+10FFFF", "\xF5\x80\x80\x80", Utf8Decoded::kInvalid, 1, 0},
      {"overlong three bytes", "\xE0\x80\x80", Utf8Decoded::kInvalid, 1, 0},
      {"surrogate", "\xED\xA0\x80", Utf8Decoded::kInvalid, 1, 0},
      {"overlong four bytes", "\xF0\x80\x80\x80", Utf8Decoded::kInvalid, 1, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", Utf8Decoded::kInvalid, 1, 0},
      {"broken at the third byte", "\xE2\x8C" "A", Utf8Decoded::kInvalid, 2, 0},
      {"broken by a new lead", "\xF0\x9F\xC3\xA9", Utf8Decoded::kInvalid, 2, 0},
  };
  for (const Case& c : cases) {
    const Utf8Decoded d = DecodeUtf8(c.bytes);
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_EQ(d.length, c.length) << c.name;
    if (c.kind == Utf8Decoded::kCharacter) {
      EXPECT_EQ(d.code_point, c.code_point) << c.name;
    }
  }
}

TEST(Utf8Test, EncodingDecodesBack) {
  for (char32_t cp : {U'\u0000', U'\u007F', U'\u0080', U'\u07FF', U'\u0800',
                      U'\uFFFD', U'\U00010000', U'\U0010FFFF'}) {
    std::string bytes;
    AppendUtf8(cp, bytes);
    const Utf8Decoded d = DecodeUtf8(bytes);
    EXPECT_EQ(d.kind, Utf8Decoded::kCharacter) << static_cast<unsigned>(cp);
    EXPECT_EQ(d.length, bytes.size()) << static_cast<unsigned>(cp);
    EXPECT_EQ(d.code_point, cp);
  }
}

}  // namespace
}  // namespace base
