#include "console/key_buffer.h"

namespace console {

bool KeyBuffer::Push(Keystroke key) {
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(key);
  return true;
}

std::optional<Keystroke> KeyBuffer::Pop() {
  if (keys_.empty()) return std::nullopt;
  const Keystroke key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyBuffer::Replace(const std::vector<Keystroke>& keys) {
  keys_.clear();
  for (const Keystroke& key : keys) {
    if (keys_.size() >= kCapacity) break;
    keys_.push_back(key);
  }
}

}  // namespace console
