// Turns the bytes a terminal sends for keys into the keystrokes of the PC's
// 83/84-key keyboard: a character code and the key's scan code, as the
// keyboard BIOS would store them.
//
// Understood: ASCII with the US layout's scan codes, control characters,
// UTF-8 characters that the PC character set has (scan code 0), Alt-letter
// and Alt-digit sent as Esc and the key, and the cursor, page, editing and
// function keys of xterm and its kind, tmux and screen, rxvt and the Linux
// console, in normal and application cursor mode, with or without xterm's
// modifier parameter. Sequences it does not know are dropped whole, and so
// is a sequence that has not ended after 32 bytes: it is no key, and the
// byte that ends it counts on its own.
//
// A lone Esc and the start of a sequence look the same: the decoder keeps
// such bytes until more arrive or the caller, after kEscapeTimeoutMs
// without input, calls Flush.
#ifndef DISKMENU_HOST_KEY_DECODER_H_
#define DISKMENU_HOST_KEY_DECODER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// A keystroke of the PC keyboard BIOS.
struct BiosKey {
  std::uint8_t ch = 0;    // character code; 0 for keys without a character
  std::uint8_t scan = 0;  // scan code
  bool operator==(const BiosKey&) const = default;
};

class KeyDecoder {
 public:
  static constexpr int kEscapeTimeoutMs = 50;

  // Decodes bytes after those kept from earlier calls and appends the
  // keystrokes to keys. An unfinished sequence at the end is kept.
  void Feed(std::string_view bytes, std::vector<BiosKey>& keys);
  // True while bytes are kept that may be the start of a sequence.
  bool pending() const { return !pending_.empty(); }
  // No more bytes came in time: a kept Esc is the Esc key (Esc and a letter
  // Alt and that letter), anything else kept is dropped.
  void Flush(std::vector<BiosKey>& keys);
  // Forgets the bytes kept, as when the input they came with is discarded.
  void Discard() {
    pending_.clear();
    discarding_ = false;
  }

 private:
  // Decodes from pending_[at]; returns the bytes used, or 0 when more bytes
  // are needed (at_end: none will come, decide with what is there).
  std::size_t DecodeOne(std::size_t at, bool at_end, std::vector<BiosKey>& keys);
  std::size_t DecodeEscape(std::size_t at, bool at_end, std::vector<BiosKey>& keys);
  std::size_t DecodeUtf8(std::size_t at, bool at_end, std::vector<BiosKey>& keys);

  std::string pending_;
  // Dropping the rest of a sequence that grew too long to be a key.
  bool discarding_ = false;
};

}  // namespace host

#endif  // DISKMENU_HOST_KEY_DECODER_H_
