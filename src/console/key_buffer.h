// The BIOS keyboard buffer: up to 15 keystrokes waiting in the order typed.
#ifndef DISKMENU_CONSOLE_KEY_BUFFER_H_
#define DISKMENU_CONSOLE_KEY_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "base/key_codes.h"

namespace console {

// A BIOS keystroke of the 83/84-key keyboard: character code and scan code.
struct Keystroke {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  std::uint16_t word() const { return static_cast<std::uint16_t>(scan << 8 | ch); }
  // Where a paste came in (its text waits in the terminal, TakePaste).
  bool is_paste_mark() const { return ch == 0 && scan == base::kScanPasteStart; }
  bool operator==(const Keystroke&) const = default;
};

class KeyBuffer {
 public:
  static constexpr std::size_t kCapacity = 15;

  // Appends a keystroke; false (and the key dropped, as the BIOS beeps and
  // drops it) when 15 are waiting already.
  bool Push(Keystroke key);
  // Takes the oldest keystroke, if any.
  std::optional<Keystroke> Pop();
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  const std::deque<Keystroke>& keys() const { return keys_; }
  // Discards what waits and puts these in its place (at most 15 kept).
  void Replace(const std::vector<Keystroke>& keys);

 private:
  std::deque<Keystroke> keys_;
};

}  // namespace console

#endif  // DISKMENU_CONSOLE_KEY_BUFFER_H_
