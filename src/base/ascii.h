// ASCII: the control codes the keyboard and the teletype deal in, and case
// folding of the letters A to Z only (bytes 128 to 255 are CP437 characters
// and keep their case, as DOS kept them).
#ifndef DISKMENU_BASE_ASCII_H_
#define DISKMENU_BASE_ASCII_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr std::uint8_t kCtrlC = 0x03;
inline constexpr std::uint8_t kBell = 0x07;
inline constexpr std::uint8_t kBackspace = 0x08;
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kLineFeed = 0x0A;
inline constexpr std::uint8_t kCarriageReturn = 0x0D;  // the Enter key
inline constexpr std::uint8_t kCancel = 0x18;
inline constexpr std::uint8_t kSubstitute = 0x1A;      // Ctrl-Z, DOS's end of text
inline constexpr std::uint8_t kEscape = 0x1B;
inline constexpr std::uint8_t kDeleteCharacter = 0x7F;  // the byte, not the Del key

constexpr bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

// Equal when compared without regard to the case of A to Z.
constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace base

#endif  // DISKMENU_BASE_ASCII_H_
