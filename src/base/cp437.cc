/*
 * Translates between CP437 bytes and Unicode, and makes text from elsewhere fit for a terminal.
 * Two constant tables hold the glyphs, indexed by code; the first lookup of a non-ASCII character
 * inverts them into a shared map that stays unchanged afterwards. The string functions walk their
 * input one byte or one decoded character at a time and go through those lookups. Malformed UTF-8
 * always costs exactly one byte, so each loop moves forward and picks up again at the next byte.
 */
#include "base/cp437.h"

#include <array>
#include <unordered_map>

#include "base/utf8.h"

namespace base {
namespace {

// Glyphs of codes 0-31 and 127 (the PC's control-code pictures) and 128-255.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
constexpr char32_t kHouse = 0x2302;  // the glyph of code 127
// Indexed by code minus 128: E1h is entry 97, U+00DF. No glyph may occur twice in the tables, or
// one of its codes could not be found again from its glyph.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Built once, on first use, and never deleted, so it stays usable while other statics are
// destroyed at exit. The look-alikes go one way only: Greek beta gives E1h, but E1h is still shown
// as sharp s.
const std::unordered_map<char32_t, std::uint8_t>& ReverseTable() {
  static const auto* table = [] {
    auto* t = new std::unordered_map<char32_t, std::uint8_t>();
    for (unsigned code = 255; code >= 128; --code) {
      (*t)[kHigh[code - 128]] = static_cast<std::uint8_t>(code);
    }
    // Stops at 1 because code 0 shows as a space, and a space has to lead to 32. The counter is
    // unsigned, so a test for >= 0 would never end the loop.
    for (unsigned code = 31; code >= 1; --code) {
      (*t)[kLow[code]] = static_cast<std::uint8_t>(code);
    }
    (*t)[kHouse] = 127;
    // Look-alikes that other systems use for the same glyphs.
    (*t)[0x03B2] = 0xE1;  // Greek beta for the sharp s cell
    (*t)[0x2211] = 0xE4;  // n-ary sum for the capital sigma cell
    (*t)[0x00D8] = 0xED;  // O with stroke for the phi cell
    (*t)[0x2205] = 0xED;
    (*t)[0x2208] = 0xEE;  // element-of for the epsilon cell
    (*t)[0x00B5] = 0xE6;
    return t;
  }();
  return *table;
}

}  // namespace

char32_t Cp437Glyph(std::uint8_t code) {
  if (code < 32) return kLow[code];
  if (code == 127) return kHouse;
  if (code < 128) return code;
  return kHigh[code - 128];
}

// Both U+0001 and its picture U+263A give code 1: the first by the ASCII shortcut, the second
// through the table.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t code_point) {
  if (code_point < 128) return static_cast<std::uint8_t>(code_point);
  const auto& table = ReverseTable();
  auto it = table.find(code_point);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // Only a lower bound, since every code from 128 up takes two or three bytes in UTF-8.
  out.reserve(cp437.size());
  for (char c : cp437) {
    // Where char is signed, 84h is -124 and would pass the test below 128 without this cast.
    auto code = static_cast<std::uint8_t>(c);
    if (code < 128) {
      out += c;
    } else {
      base::AppendUtf8(Cp437Glyph(code), out);
    }
  }
  return out;
}

namespace {

// Characters that reorder or hide the text around them on a terminal.
bool IsBidiControl(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F ||
         (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string Cp437FromUtf8(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    const base::Utf8Decoded d = base::DecodeUtf8(utf8);
    const std::size_t length = d.kind == base::Utf8Decoded::kCharacter ? d.length : 1;
    const std::optional<std::uint8_t> code =
        d.kind == base::Utf8Decoded::kCharacter
            ? (d.code_point < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(d.code_point))
                                   : Cp437FromUnicode(d.code_point))
            : std::nullopt;
    // Tests whether there is a code, not its value, so a NUL character stays a zero byte instead
    // of becoming '_'.
    out += code ? static_cast<char>(*code) : '_';
    utf8.remove_prefix(length);
  }
  return out;
}

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const base::Utf8Decoded d = base::DecodeUtf8(text.substr(i));
    const char32_t cp = d.code_point;
    if (d.kind != base::Utf8Decoded::kCharacter) {
      // The byte alone is taken as a code and the next one is decoded afresh: a cut E2h 80h comes
      // out as two glyphs, U+0393 and U+00C7.
      base::AppendUtf8(Cp437Glyph(static_cast<std::uint8_t>(text[start])), out);
      i = start + 1;
      continue;
    }
    i += d.length;
    if (cp < 0x20 || cp == 0x7F) {
      base::AppendUtf8(Cp437Glyph(static_cast<std::uint8_t>(cp)), out);
    } else if ((cp >= 0x80 && cp <= 0x9F) || IsBidiControl(cp)) {
      // Only a decoded character gets here: C2h 9Bh is the control U+009B and becomes '?', while a
      // lone 9Bh was already shown as a cent sign.
      out += '?';
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

bool HasTerminalControls(std::string_view utf8) {
  while (!utf8.empty()) {
    const base::Utf8Decoded d = base::DecodeUtf8(utf8);
    const char32_t cp = d.code_point;
    // The same ranges that PrintableText replaces; change both together. A byte that does not
    // decode is stepped over and does not count.
    if (d.kind == base::Utf8Decoded::kCharacter &&
        (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || IsBidiControl(cp))) {
      return true;
    }
    utf8.remove_prefix(d.kind == base::Utf8Decoded::kCharacter ? d.length : 1);
  }
  return false;
}

}  // namespace base
