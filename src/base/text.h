// Text: the menu's string type, a byte string of 0 to 32,766 bytes of any
// value (the DOS code page, CP437 on screen), held by value.
//
// The original runtime kept all texts in one 32,768-byte store and cut a
// result that did not fit. That store is not emulated: only the per-text
// limit of 32,766 bytes is kept, and operations that build a longer text cut
// it there. Positions count from 1; counts are 16-bit values compared without
// sign, so a negative count acts as a very large one.
#ifndef DISKMENU_BASE_TEXT_H_
#define DISKMENU_BASE_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

using Text = std::string;

inline constexpr std::size_t kMaxTextLength = 32766;

// Truth values of the menu: all 16 bits set for true, 0 for false.
using Truth = std::int16_t;
inline constexpr Truth kTrue = -1;
inline constexpr Truth kFalse = 0;

// The first n bytes; the whole text when n is larger than the length or
// negative; the empty text when n is 0.
Text Left(std::string_view text, int n);
// The last n bytes, with the same edges as Left.
Text Right(std::string_view text, int n);
// The bytes from position p on, at most n of them. Empty when p is 0,
// negative or past the end; n of 0 gives the empty text; 32,767 or a negative
// n takes the rest.
Text Mid(std::string_view text, int p, int n = 32767);
// Position of the leftmost occurrence of pattern, or 0. An empty pattern gives
// 1 for a non-empty text and 0 for the empty text. Case matters.
int Instr(std::string_view text, std::string_view pattern);
// First byte 0..255, or -1 for the empty text.
int Asc(std::string_view text);
// One-byte text holding the low 8 bits of code.
Text Chr(int code);
// a-z become A-Z; every other byte, 128-255 included, is unchanged.
Text Ucase(std::string_view text);
// a followed by b, cut to kMaxTextLength (as much of a as fits, then of b).
Text Concat(std::string_view a, std::string_view b);
// text cut to kMaxTextLength.
Text Capped(std::string_view text);

}  // namespace base

#endif  // DISKMENU_BASE_TEXT_H_
