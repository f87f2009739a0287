#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// A keystroke written as the BIOS key word: scan code high, character low.
BiosKey K(unsigned word) {
  return BiosKey{static_cast<std::uint8_t>(word & 0xFF), static_cast<std::uint8_t>(word >> 8)};
}

std::string Words(const std::vector<BiosKey>& keys) {
  std::string s;
  char buffer[8];
  for (const BiosKey& k : keys) {
    std::snprintf(buffer, sizeof(buffer), "%02X%02X ", k.scan, k.ch);
    s += buffer;
  }
  return s;
}

struct Case {
  const char* name;
  std::string input;
  std::vector<unsigned> expected;  // key words
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Characters with the US layout's scan codes.
      {"letters and digits", "aA1z", {0x1E61, 0x1E41, 0x0231, 0x2C7A}},
      {"space and symbols", " !@~?|", {0x3920, 0x0221, 0x0340, 0x297E, 0x353F, 0x2B7C}},
      {"m e q Q", "meqQ", {0x326D, 0x1265, 0x1071, 0x1051}},
      // Control keys.
      {"enter", "\r", {0x1C0D}},
      {"backspace as DEL and as BS", std::string("\x7f\x08"), {0x0E08, 0x0E08}},
      {"tab", "\t", {0x0F09}},
      {"ctrl letters", "\x01\x03\x1a", {0x1E01, 0x2E03, 0x2C1A}},
      {"ctrl-@", std::string(1, '\0'), {0x0300}},
      // xterm, normal and application cursor mode.
      {"xterm cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"application cursor keys", "\x1bOA\x1bOB\x1bOC\x1bOD", {0x4800, 0x5000, 0x4D00, 0x4B00}},
      {"xterm home end", "\x1b[H\x1b[F\x1bOH\x1bOF", {0x4700, 0x4F00, 0x4700, 0x4F00}},
      {"tmux and linux home end", "\x1b[1~\x1b[4~", {0x4700, 0x4F00}},
      {"rxvt home end", "\x1b[7~\x1b[8~", {0x4700, 0x4F00}},
      {"page insert delete", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {0x4900, 0x5100, 0x5200, 0x5300}},
      {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"F1-F4 CSI", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
      {"F5-F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {0x3F00, 0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
      {"shift-tab", "\x1b[Z", {0x0F00}},
      // The keys the browser acts on beyond the cursor and page keys.
      {"home", "\x1b[H", {0x4700}},
      {"end", "\x1b[F", {0x4F00}},
      {"F1", "\x1bOP", {0x3B00}},
      {"F3", "\x1bOR", {0x3D00}},
      {"F3 as rxvt sends it", "\x1b[13~", {0x3D00}},
      // Bracketed paste: the brackets are marks around the text's own keys.
      {"paste brackets", "\x1b[200~a\r\x1b[201~", {0xFE00, 0x1E61, 0x1C0D, 0xFF00}},
      {"paste brackets with nothing between", "\x1b[200~\x1b[201~", {0xFE00, 0xFF00}},
      {"a modifier on a paste bracket is no key", "\x1b[200;5~x", {0x2D78}},
      {"keypad application mode", "\x1bOM\x1bOp\x1bOk", {0x1C0D, 0x5230, 0x4E2B}},
      // Alt as Esc and the key.
      {"alt letters", "\x1b" "a\x1b" "Z\x1bm", {0x1E00, 0x2C00, 0x3200}},
      {"alt digits", "\x1b" "1\x1b" "0\x1b=", {0x7800, 0x8100, 0x8300}},
      {"alt without a BIOS code is dropped", "\x1b.\x1b\rq", {0x1071}},
      // xterm's modifier parameter.
      {"ctrl-left ctrl-right", "\x1b[1;5D\x1b[1;5C", {0x7300, 0x7400}},
      {"ctrl-up has no code: up", "\x1b[1;5A", {0x4800}},
      {"shift-up: up", "\x1b[1;2A", {0x4800}},
      {"ctrl-pgup ctrl-pgdn", "\x1b[5;5~\x1b[6;5~", {0x8400, 0x7600}},
      {"shift-F1 ctrl-F2 alt-F5", "\x1b[1;2P\x1b[1;5Q\x1b[15;3~", {0x5400, 0x5F00, 0x6C00}},
      {"old SS3 modifier", "\x1bO5P", {0x5E00}},
      {"alt as a second esc", "\x1b\x1b[A\x1b\x1b[15~", {0x4800, 0x6C00}},
      {"rxvt ctrl and shift forms", "\x1bOd\x1b[5^\x1b[2$", {0x7300, 0x8400, 0x5200}},
      // Unknown sequences go whole, nothing leaks as letters.
      {"F11 F12 give nothing", "\x1b[23~\x1b[24~x", {0x2D78}},
      {"unknown CSI", "\x1b[99~\x1b[202~a\x1b[?1;2cb", {0x1E61, 0x3062}},
      {"unknown SS3 and linux", "\x1bOZ\x1b[[Zc", {0x2E63}},
      {"CSI with intermediates", "\x1b[1 qd", {0x2064}},
      {"broken CSI: the breaking byte counts", "\x1b[1\rx", {0x1C0D, 0x2D78}},
      // UTF-8 from the terminal: the PC character set's codes.
      {"latin letters", "\xc3\xa4\xc3\xa9\xc3\x9f", {0x0084, 0x0082, 0x00E1}},
      {"box and shade", "\xe2\x95\x94\xe2\x96\x91", {0x00C9, 0x00B0}},
      {"not in the character set", "\xe4\xb8\xad" "a", {0x1E61}},
      {"control glyphs are not keys", "\xe2\x99\xaa\xe2\x98\xba" "a", {0x1E61}},
      {"invalid bytes dropped", "\xff\xc3" "a\x80" "b", {0x1E61, 0x3062}},
      {"overlong dropped", "\xe0\x80\xaf" "a", {0x1E61}},
      // Esc on its own once nothing follows.
      {"lone esc", "\x1b", {0x011B}},
      {"esc esc", "\x1b\x1b", {0x011B, 0x011B}},
      {"esc then O is alt-O", "\x1bO", {0x1800}},
      {"unfinished CSI dropped", "\x1b[1;", {}},
      // A sequence that has not ended after 32 bytes is no key, however the
      // reads cut it; the byte that ends it counts on its own.
      {"too long a CSI", "\x1b[" + std::string(40, '1') + "Ab", {0x1E41, 0x3062}},
      {"too long an SS3", "C\x1bO" + std::string(39, '=') + "8O", {0x2E43, 0x184F}},
      {"a key of 32 bytes", "\x1b[5;" + std::string(26, '0') + "5~", {0x8400}},
      {"33 bytes are too long", "\x1b[5;" + std::string(27, '0') + "5~", {0x297E}},
      {"esc before a cursor key", "\x1b\x1b\x1b[B", {0x011B, 0x5000}},
  };
  return cases;
}

std::vector<BiosKey> Expected(const Case& c) {
  std::vector<BiosKey> keys;
  for (unsigned word : c.expected) keys.push_back(K(word));
  return keys;
}

TEST(KeyDecoderTest, WholeInput) {
  for (const Case& c : Cases()) {
    KeyDecoder decoder;
    std::vector<BiosKey> keys;
    decoder.Feed(c.input, keys);
    decoder.Flush(keys);
    EXPECT_EQ(Words(keys), Words(Expected(c))) << c.name;
    EXPECT_FALSE(decoder.pending()) << c.name;
  }
}

TEST(KeyDecoderTest, InputSplitAcrossReads) {
  // Bytes arrive in pieces; as long as the pieces follow each other within
  // the Esc time-out, the keys are the same.
  for (const Case& c : Cases()) {
    for (std::size_t split = 1; split < c.input.size(); ++split) {
      KeyDecoder decoder;
      std::vector<BiosKey> keys;
      decoder.Feed(std::string_view(c.input).substr(0, split), keys);
      decoder.Feed(std::string_view(c.input).substr(split), keys);
      decoder.Flush(keys);
      EXPECT_EQ(Words(keys), Words(Expected(c))) << c.name << " split at " << split;
    }
    KeyDecoder decoder;
    std::vector<BiosKey> keys;
    for (char b : c.input) decoder.Feed(std::string_view(&b, 1), keys);
    decoder.Flush(keys);
    EXPECT_EQ(Words(keys), Words(Expected(c))) << c.name << " byte by byte";
  }
}

TEST(KeyDecoderTest, WaitsOnlyWhileASequenceMayFollow) {
  struct Step {
    const char* name;
    std::string input;
    bool pending;                    // after Feed
    std::vector<unsigned> at_once;   // delivered by Feed alone
  } steps[] = {
      {"complete sequence needs no wait", "\x1b[A", false, {0x4800}},
      {"lone esc waits", "\x1b", true, {}},
      {"esc and bracket wait", "\x1b[", true, {}},
      {"esc and O wait", "\x1bO", true, {}},
      {"parameters wait", "\x1b[15;", true, {}},
      {"half a character waits", "\xe2\x95", true, {}},
      {"letters never wait", "ab", false, {0x1E61, 0x3062}},
      {"esc esc: the first is known", "\x1b\x1b" "a", false, {0x011B, 0x1E00}},
  };
  for (const Step& s : steps) {
    KeyDecoder decoder;
    std::vector<BiosKey> keys;
    decoder.Feed(s.input, keys);
    std::vector<BiosKey> want;
    for (unsigned w : s.at_once) want.push_back(K(w));
    EXPECT_EQ(Words(keys), Words(want)) << s.name;
    EXPECT_EQ(decoder.pending(), s.pending) << s.name;
  }
}

TEST(KeyDecoderTest, FlushedEscDoesNotSwallowWhatFollows) {
  KeyDecoder decoder;
  std::vector<BiosKey> keys;
  decoder.Feed("\x1b", keys);
  decoder.Flush(keys);  // the time-out passed: Esc
  decoder.Feed("[A", keys);  // typed later: '[' and 'A', not Up
  EXPECT_EQ(Words(keys), Words({K(0x011B), K(0x1A5B), K(0x1E41)}));

  std::vector<BiosKey> more;
  decoder.Feed("\x1b[1;", more);
  decoder.Flush(more);  // a sequence broken off by the time-out is dropped
  decoder.Feed("q", more);
  EXPECT_EQ(Words(more), Words({K(0x1071)}));
}

TEST(KeyDecoderTest, EndlessParametersAreDropped) {
  KeyDecoder decoder;
  std::vector<BiosKey> keys;
  decoder.Feed("\x1b[" + std::string(100, '1'), keys);
  EXPECT_FALSE(decoder.pending());
  decoder.Feed("x", keys);
  EXPECT_EQ(Words(keys), Words({K(0x2D78)}));
}

}  // namespace
}  // namespace host
