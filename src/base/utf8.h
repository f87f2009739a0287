// UTF-8, the host's encoding of names and of terminal text: one character
// encoded, or the first character of a byte string decoded.
//
// Decoding is strict: overlong forms, UTF-16 surrogates and values past
// U+10FFFF are invalid, and a sequence is found broken at the first byte
// that cannot continue it (so "\xE0\x80" is broken at its second byte), the
// way Unicode's "maximal subpart" rule counts it.
#ifndef DISKMENU_BASE_UTF8_H_
#define DISKMENU_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(char32_t code_point, std::string& out);

struct Utf8Decoded {
  enum Kind {
    kCharacter,   // `length` bytes hold `code_point` (1 for an ASCII byte)
    kIncomplete,  // all `length` bytes (the whole input) fit, more are needed
    kInvalid,     // the first `length` bytes (at least 1) begin no character
  };
  Kind kind;
  std::size_t length;
  char32_t code_point;  // kCharacter only
};

// The first character of `bytes` (not empty).
Utf8Decoded DecodeUtf8(std::string_view bytes);

// Whether all of `bytes` is well-formed UTF-8 (an empty string is).
bool IsValidUtf8(std::string_view bytes);

}  // namespace base

#endif  // DISKMENU_BASE_UTF8_H_
