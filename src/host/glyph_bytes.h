// The bytes that show each CP437 code's glyph on the user's terminal, in the
// character set of the user's locale. In a UTF-8 locale that is the glyph's
// UTF-8 encoding. In any other (LANG=C, an ISO 8859 locale) the glyph is
// converted to the locale's set where the set has it (é in Latin-1), and
// otherwise shown by an ASCII stand-in of one cell ('+' for a box corner,
// '#' for a block, 'e' for é in ASCII): never as raw UTF-8, which such a
// terminal would show as several wrong characters.
#ifndef DISKMENU_HOST_GLYPH_BYTES_H_
#define DISKMENU_HOST_GLYPH_BYTES_H_

#include <array>
#include <cstdint>
#include <string>

namespace host {

using GlyphTable = std::array<std::string, 256>;

// The character set of the locale the environment asks for (LC_ALL,
// LC_CTYPE, LANG), as nl_langinfo names it: "UTF-8", "ANSI_X3.4-1968",
// "ISO-8859-1". The process's own locale is not changed.
std::string LocaleCodeset();

// The bytes for each code in the character set codeset (a name iconv
// knows; an unknown set is taken as ASCII).
GlyphTable GlyphBytes(const std::string& codeset);

// The one-cell ASCII character that stands in for a code's glyph.
char AsciiStandIn(std::uint8_t code);

}  // namespace host

#endif  // DISKMENU_HOST_GLYPH_BYTES_H_
