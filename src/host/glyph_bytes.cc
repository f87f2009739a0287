/*
 * Fills a 256-entry table, one string per code. For a UTF-8 set each glyph is simply encoded;
 * otherwise a code takes the first of three that works: the plain ASCII byte, an iconv conversion,
 * or a look-alike from the tables below. LocaleCodeset yields the name that GlyphBytes expects,
 * and the two share no state.
 */
#include "host/glyph_bytes.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <string_view>

#include "base/utf8.h"
#include "base/cp437.h"

namespace host {
namespace {

// Stand-ins for codes 0-31, then 128-255; 32-126 are themselves. Picked by
// shape: arrows by their direction, box drawing by its lines ('|', '-',
// '+'), shades and blocks by their density, letters by their base letter.
constexpr std::string_view kLow =
    " oo****o#o#mfdd*><|!PS_|^v><L-^v";
constexpr std::string_view kHigh =
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"   // 128-159
    "aiounNao?--%%!<>.:#|++++++|+++++"   // 160-191
    "++++-++++++++-+++++++++++++#####"   // 192-223
    "aBGpSsutFTOd8fen=+><()/~o..vn2# ";  // 224-255
// AsciiStandIn indexes without a bounds check, so a dropped or added character must not compile.
static_assert(kLow.size() == 32 && kHigh.size() == 128);

bool IsUtf8(std::string_view codeset) {
  return codeset == "UTF-8" || codeset == "utf-8" || codeset == "UTF8" ||
         codeset == "utf8";
}

}  // namespace

char AsciiStandIn(std::uint8_t code) {
  if (code < 32) return kLow[code];
  if (code < 127) return static_cast<char>(code);
  if (code == 127) return '^';
  // Code 130 gives kHigh[2], 'e'.
  return kHigh[code - 128];
}

std::string LocaleCodeset() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) return "ANSI_X3.4-1968";
  // Copied into a string because the returned pointer may not outlive freelocale.
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset;
}

GlyphTable GlyphBytes(const std::string& codeset) {
  GlyphTable table;
  const bool utf8 = IsUtf8(codeset);
  // The value iconv_open returns on failure, so "not needed" and "set unknown" both skip the
  // conversion and the close.
  iconv_t convert = reinterpret_cast<iconv_t>(-1);
  if (!utf8) convert = iconv_open(codeset.c_str(), "UTF-8");
  for (int code = 0; code < 256; ++code) {
    std::string& bytes = table[static_cast<std::size_t>(code)];
    const auto byte = static_cast<std::uint8_t>(code);
    const char32_t glyph = base::Cp437Glyph(byte);
    if (utf8) {
      base::AppendUtf8(glyph, bytes);
      continue;
    }
    if (glyph < 0x80) {
      bytes = std::string(1, static_cast<char>(glyph));
      continue;
    }
    if (convert != reinterpret_cast<iconv_t>(-1)) {
      std::string in;
      base::AppendUtf8(glyph, in);
      char out[16];
      char* in_p = in.data();
      std::size_t in_left = in.size();
      char* out_p = out;
      std::size_t out_left = sizeof(out);
      // Returns the shared descriptor to its initial shift state, so that an earlier glyph,
      // converted or failed, cannot affect this one.
      iconv(convert, nullptr, nullptr, nullptr, nullptr);
      if (iconv(convert, &in_p, &in_left, &out_p, &out_left) !=
              static_cast<std::size_t>(-1) &&
          in_left == 0 && out_p != out) {
        bytes.assign(out, static_cast<std::size_t>(out_p - out));
        continue;
      }
    }
    bytes = std::string(1, AsciiStandIn(byte));
  }
  if (convert != reinterpret_cast<iconv_t>(-1)) iconv_close(convert);
  return table;
}

}  // namespace host
