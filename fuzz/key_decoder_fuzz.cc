// Any terminal input through the key decoder, whole and cut into pieces at
// arbitrary points (one byte at a time, and pieces drawn from the first
// input byte). Checked: every cutting gives the same keystrokes as the
// whole feed; never more keystrokes than bytes, nor more Esc keys than Esc
// bytes; nothing is kept after Flush; and every keystroke without a
// character (code 0) carries a scan code that the 83/84-key keyboard gives
// to such a key, so that ReadKey's two-byte result, 0 and the scan code,
// tells the key (or is one of the two marks of a bracketed paste).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "base/key_codes.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/split.h"
#include "host/key_decoder.h"

namespace {

using fuzz::Check;
using host::BiosKey;

// Scan codes of keystrokes with character code 0 on the 83/84-key keyboard:
// Ctrl-2 (the NUL byte), Shift-Tab, the Alt letters, F1-F10, the cursor,
// page and editing keys, Shift/Ctrl/Alt with F1-F10, Ctrl with the cursor
// and page keys, Alt with the digit row.
const std::set<int>& ExtendedScanCodes() {
  static const std::set<int> codes = [] {
    std::set<int> c = {0x03, 0x0F, 0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
    for (int s = 0x10; s <= 0x19; ++s) c.insert(s);
    for (int s = 0x1E; s <= 0x26; ++s) c.insert(s);
    for (int s = 0x2C; s <= 0x32; ++s) c.insert(s);
    for (int s = 0x3B; s <= 0x44; ++s) c.insert(s);
    for (int s = 0x54; s <= 0x71; ++s) c.insert(s);
    for (int s = 0x73; s <= 0x84; ++s) c.insert(s);
    // Not keys: where a bracketed paste starts and ends.
    c.insert(base::kScanPasteStart);
    c.insert(base::kScanPasteEnd);
    return c;
  }();
  return codes;
}

std::vector<BiosKey> Decode(const std::vector<std::string_view>& pieces) {
  host::KeyDecoder decoder;
  std::vector<BiosKey> keys;
  for (std::string_view piece : pieces) decoder.Feed(piece, keys);
  decoder.Flush(keys);
  Check(!decoder.pending(), "bytes kept after Flush");
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::vector<BiosKey> whole = Decode({input});
  Check(whole.size() <= input.size(), "more keystrokes than bytes");
  Check(Decode(fuzz::SplitBytes(input)) == whole,
        "fed one byte at a time, the keystrokes differ from the whole feed");
  Check(Decode(fuzz::SplitBySeed(input, data[0], 1 + data[0] % 8)) == whole,
        "fed in pieces, the keystrokes differ from the whole feed");

  const auto esc_bytes = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\x1b'));
  const auto esc_keys = static_cast<std::size_t>(
      std::count(whole.begin(), whole.end(), BiosKey{0x1B, 0x01}));
  Check(esc_keys <= esc_bytes, "more Esc keys than Esc bytes");
  for (const BiosKey& key : whole) {
    if (key.ch == 0) {
      Check(ExtendedScanCodes().count(key.scan) == 1,
            "a key without a character has no scan code of such a key");
    }
  }
  return 0;
}
