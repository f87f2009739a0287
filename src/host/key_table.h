// The tables behind KeyDecoder: which byte, which Esc-and-key pair and which
// escape sequence stands for which key of the PC's 83/84-key keyboard, and
// what Shift, Ctrl and Alt make of the keys without a character.
#ifndef DISKMENU_HOST_KEY_TABLE_H_
#define DISKMENU_HOST_KEY_TABLE_H_

#include <optional>
#include <string_view>

#include "host/key_decoder.h"

namespace host {

// The keystroke of one ASCII byte (0-127) other than Esc: printable
// characters with their US-layout scan codes, control characters as the
// Ctrl combinations that type them.
std::optional<BiosKey> KeyOfByte(unsigned char byte);
// The keystroke of Alt and the key that types this byte, for the keys that
// have one (letters, digits, '-' and '='), sent by terminals as Esc + byte.
std::optional<BiosKey> AltKeyOfByte(unsigned char byte);
// The keystroke of a whole escape sequence as it appears in the table, such
// as "\x1b[A" or "\x1bOP".
std::optional<BiosKey> KeyOfSequence(std::string_view sequence);

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};
// xterm's modifier parameter (2 Shift, 3 Alt, 5 Ctrl, ... 1 + a bit mask).
Modifiers ModifiersOfParameter(int parameter);
// The keystroke of key with these modifiers held: the combination the
// keyboard BIOS has (Ctrl before Alt before Shift), else key itself.
BiosKey WithModifiers(BiosKey key, Modifiers modifiers);

}  // namespace host

#endif  // DISKMENU_HOST_KEY_TABLE_H_
