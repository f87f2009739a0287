#include "console/child_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace console {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> pieces;  // the stream as it arrives
  std::string expected;             // CP437 bytes, Flush included
};

std::string Decode(const std::vector<std::string>& pieces) {
  ChildOutputDecoder decoder;
  std::string out;
  for (const std::string& piece : pieces) out += decoder.Feed(piece);
  return out + decoder.Flush();
}

TEST(ChildOutputDecoder, TextBecomesCp437) {
  const std::vector<Case> cases = {
      {"ASCII and the console's controls", {"Ab 1\r\n\b\a\tz\x7f"},
       "Ab 1\r\n\b\a\tz\x7f"},
      {"other C0 controls stay", {std::string("\x01\x00\x1f", 3)},
       std::string("\x01\x00\x1f", 3)},
      {"Latin letters", {"caf\xc3\xa9 \xc3\x9c"}, "caf\x82 \x9a"},
      {"box drawing", {"\xe2\x94\x80\xe2\x95\x90\xe2\x96\x88"}, "\xc4\xcd\xdb"},
      {"glyph of a low code", {"\xe2\x98\xba\xe2\x86\x90"}, "\x01\x1b"},
      {"no glyph", {"\xe2\x82\xac|\xf0\x9f\x98\x80|\xe4\xb8\xad"}, "?|?|?"},
      {"glyphs the teletype would act on",
       {"\xe2\x80\xa2\xe2\x97\x98\xe2\x97\x8b\xe2\x97\x99\xe2\x99\xaa"},
       "?????"},
      {"lone continuation byte", {"a\x82z"}, "a\x82z"},
      {"lead byte cut short by ASCII", {"\xc3(\xe2\x94" "A"}, "\xc3(\xe2\x94" "A"},
      {"overlong form", {"\xc0\xaf\xe0\x80\xaf"}, "\xc0\xaf\xe0\x80\xaf"},
      {"surrogate", {"\xed\xa0\x80"}, "\xed\xa0\x80"},
      {"past U+10FFFF", {"\xf4\x90\x80\x80\xf5"}, "\xf4\x90\x80\x80\xf5"},
      {"lead byte after a lead byte", {"\xc3\xc3\xa9"}, "\xc3\x82"},
      {"sequence split across pieces", {"x\xe2", "\x94", "\x80y"}, "x\xc4y"},
      {"unfinished sequence at the end", {"a\xe2\x94"}, "a\xe2\x94"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.pieces), c.expected) << c.name;
  }
}

TEST(ChildOutputDecoder, EscapeSequencesAreSkipped) {
  const std::vector<Case> cases = {
      {"colour", {"\x1b[1;31mred\x1b[0m!"}, "red!"},
      {"private mode and cursor moves", {"\x1b[?25l\x1b[2J\x1b[H\x1b[10;5Hx"},
       "x"},
      {"CSI split across pieces", {"a\x1b", "[3", "1mb"}, "ab"},
      {"control inside CSI still acts", {"\x1b[1\r2mA"}, "\rA"},
      {"CAN breaks off CSI", {"\x1b[12\x18x"}, "x"},
      {"ESC inside CSI starts afresh", {"\x1b[1\x1b[0mz"}, "z"},
      {"OSC ended by BEL", {"\x1b]0;title\x07ok"}, "ok"},
      {"OSC ended by ST", {"\x1b]0;t\xc3\xa9tle\x1b\\ok"}, "ok"},
      {"OSC with a BEL-free body across pieces", {"\x1b]2;a", "b\r\nc", "\x07."},
       "."},
      {"ESC other than ST ends OSC", {"\x1b]0;t\x1b[1mz"}, "z"},
      {"DCS ended by ST", {"\x1bPq#0\x1b\\d"}, "d"},
      {"ESC and one character", {"\x1b" "7a\x1b" "8\x1b" "cX\x1b=Y"}, "aXY"},
      {"ESC with intermediates", {"\x1b(Bx\x1b#8y"}, "xy"},
      {"ESC ESC", {"\x1b\x1b[mq"}, "q"},
      {"ESC before a non-ASCII byte", {"\x1b\xc3\xa9"}, "\x82"},
      {"8-bit CSI in UTF-8", {"\xc2\x9b" "31mx"}, "x"},
      {"8-bit OSC in UTF-8", {"\xc2\x9d" "0;t\x07y"}, "y"},
      {"unfinished sequence at the end is dropped", {"a\x1b[3"}, "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.pieces), c.expected) << c.name;
  }
}

TEST(ChildOutputDecoder, FlushStartsAFreshStream) {
  ChildOutputDecoder decoder;
  EXPECT_EQ(decoder.Feed("a\x1b]0;never ended"), "a");
  EXPECT_EQ(decoder.Flush(), "");
  EXPECT_EQ(decoder.Feed("b\xc3"), "b");
  EXPECT_EQ(decoder.Flush(), "\xc3");
  EXPECT_EQ(decoder.Feed("\xa9"), "\xa9");
}

}  // namespace
}  // namespace console
