// The PC character set (code page 437): the glyph of every code, 0 to 255,
// as a Unicode code point, and the way back. Codes 1-31 and 127 have glyphs
// of their own (smileys, card suits, arrows) that iconv does not know.
#ifndef DISKMENU_BASE_CP437_H_
#define DISKMENU_BASE_CP437_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// The glyph of a code; code 0 gives U+0020 (it shows as a blank).
char32_t Cp437Glyph(std::uint8_t code);
// The code whose glyph is this code point (ASCII maps to itself, 1-31 and
// 127 included as themselves); nullopt when CP437 has no such glyph.
std::optional<std::uint8_t> Cp437FromUnicode(char32_t code_point);
// CP437 bytes as UTF-8 text, for names and messages: bytes below 128 stay
// as they are; 128-255 become their glyphs.
std::string Cp437ToUtf8(std::string_view cp437);
// Well-formed UTF-8 (a name stored by an archiver on Unix) as the CP437
// bytes a DOS program would see: a character CP437 has no glyph for
// becomes '_'; ASCII, control codes included, keeps its byte.
std::string Cp437FromUtf8(std::string_view utf8);

// Text that came from a disk, an archive or a host name, made safe to show
// on a terminal: the text is read as UTF-8 (a byte that is not part of
// valid UTF-8 counts as a CP437 code), every code 0-31 and 127 is shown as
// its CP437 glyph (ESC as U+2190, a left arrow), and a C1 control or a
// bidirectional formatting character as '?'. Nothing that a terminal acts
// on is left. CP437 names go through Cp437ToUtf8 first.
std::string PrintableText(std::string_view text);
// Whether UTF-8 text holds a character a terminal acts on, which
// PrintableText would not show as itself: a C0 or C1 control, DEL, a
// bidirectional formatting character.
bool HasTerminalControls(std::string_view utf8);

}  // namespace base

#endif  // DISKMENU_BASE_CP437_H_
