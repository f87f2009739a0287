#include "base/utf8.h"

#include <cstdint>

namespace base {
namespace {

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Whether byte may stand second after lead: this keeps out overlong forms,
// surrogates and code points past U+10FFFF as early as they can be told.
bool ValidSecond(std::uint8_t lead, std::uint8_t byte) {
  switch (lead) {
    case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
    case 0xED: return byte >= 0x80 && byte <= 0x9F;
    case 0xF0: return byte >= 0x90 && byte <= 0xBF;
    case 0xF4: return byte >= 0x80 && byte <= 0x8F;
    default: return IsContinuation(byte);
  }
}

}  // namespace

void AppendUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

Utf8Decoded DecodeUtf8(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {Utf8Decoded::kCharacter, 1, lead};
  std::size_t length;
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, cp = lead & 0x07;
  } else {
    return {Utf8Decoded::kInvalid, 1, 0};
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == bytes.size()) return {Utf8Decoded::kIncomplete, k, 0};
    const bool fits = k == 1 ? ValidSecond(lead, byte(k)) : IsContinuation(byte(k));
    if (!fits) return {Utf8Decoded::kInvalid, k, 0};
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  return {Utf8Decoded::kCharacter, length, cp};
}

bool IsValidUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const Utf8Decoded d = DecodeUtf8(bytes);
    if (d.kind != Utf8Decoded::kCharacter) return false;
    bytes.remove_prefix(d.length);
  }
  return true;
}

}  // namespace base
