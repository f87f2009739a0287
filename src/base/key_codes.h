// The PC keyboard's scan codes: the high byte of a BIOS key word, which
// tells the key apart where the character code (the low byte) does not, as
// for the cursor, page and function keys (character code 0). The keys'
// character codes are the ASCII control codes of base/ascii.h.
#ifndef DISKMENU_BASE_KEY_CODES_H_
#define DISKMENU_BASE_KEY_CODES_H_

#include <cstdint>

namespace base {

inline constexpr std::uint8_t kScanF1 = 0x3B;  // F2 to F10 follow it
inline constexpr std::uint8_t kScanF3 = 0x3D;
inline constexpr std::uint8_t kScanHome = 0x47;
inline constexpr std::uint8_t kScanUp = 0x48;
inline constexpr std::uint8_t kScanPageUp = 0x49;
inline constexpr std::uint8_t kScanLeft = 0x4B;
inline constexpr std::uint8_t kScanRight = 0x4D;
inline constexpr std::uint8_t kScanEnd = 0x4F;
inline constexpr std::uint8_t kScanDown = 0x50;
inline constexpr std::uint8_t kScanPageDown = 0x51;
inline constexpr std::uint8_t kScanInsert = 0x52;
inline constexpr std::uint8_t kScanDelete = 0x53;  // the Del key

// Not keys of the keyboard: the brackets a terminal in bracketed paste
// mode sends around pasted text (ESC [ 200 ~ and ESC [ 201 ~), with
// character code 0. The terminal takes them out of the keys; in the
// keyboard buffer one kScanPasteStart stands where a paste came in, its
// text held by the terminal.
inline constexpr std::uint8_t kScanPasteStart = 0xFE;
inline constexpr std::uint8_t kScanPasteEnd = 0xFF;

}  // namespace base

#endif  // DISKMENU_BASE_KEY_CODES_H_
