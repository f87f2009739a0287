// The two LZW decoders of ARC: the fixed 12-bit form whose codes are slots of
// a hash table (methods 5 to 7), and the dynamic 9 to 12 or 13-bit form with
// a clear code (methods 8 and 9).
//
// Both rebuild the encoder's string table while decoding. A string is a code
// whose entry names the code of the string one byte shorter and the last
// byte; it is spelled out backwards onto a stack of the table's size, and a
// chain that would not fit there is refused rather than followed.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "archive/arc_codecs.h"

namespace archives {

using base::DecodeStatus;

namespace {

constexpr const char* kNoFirstByte = "crunched data does not begin with a single byte";
constexpr const char* kNeverMade = "crunched data refers to a string that was never made";

// ---- Fixed 12-bit LZW ----------------------------------------------------

constexpr int kFixedSlots = 4096;
constexpr std::uint16_t kNoPredecessor = 0xFFFF;

// The encoder's table: each string sits in the slot that the hash of its
// predecessor and last byte names, or, when that slot is taken, in the first
// free slot from 101 past the end of that slot's collision chain. The slot
// number is the code that is sent, so the decoder must place every string
// exactly where the encoder did.
class SlotTable {
 public:
  explicit SlotTable(ArcSlotHash hash) : hash_(hash) {
    for (unsigned c = 0; c < 256; ++c) Add(kNoPredecessor, static_cast<std::uint8_t>(c));
  }

  // A slot is a 12-bit code, below kFixedSlots.
  bool used(unsigned slot) const { return slots_[slot].used; }
  std::uint16_t predecessor(unsigned slot) const { return slots_[slot].predecessor; }
  std::uint8_t last(unsigned slot) const { return slots_[slot].last; }

  // Only called while a slot is free: the caller adds at most 4096 - 256
  // strings after the 256 single bytes.
  void Add(std::uint16_t predecessor, std::uint8_t last) {
    unsigned slot = Hash(predecessor, last);
    if (slots_[slot].used) {
      while (slots_[slot].next != 0) slot = slots_[slot].next;
      unsigned free = (slot + 101) & (kFixedSlots - 1);
      while (slots_[free].used) free = (free + 1) & (kFixedSlots - 1);
      slots_[slot].next = static_cast<std::uint16_t>(free);
      slot = free;
    }
    slots_[slot] = Slot{true, 0, predecessor, last};
  }

 private:
  struct Slot {
    bool used = false;
    std::uint16_t next = 0;  // next slot of the collision chain; 0 ends it
    std::uint16_t predecessor = 0;
    std::uint8_t last = 0;
  };

  // The sum of predecessor and byte is a 16-bit quantity, as the encoder
  // computed it; 0xFFFF + c wraps.
  unsigned Hash(std::uint16_t predecessor, std::uint8_t last) const {
    const std::uint32_t key = static_cast<std::uint16_t>(predecessor + last);
    if (hash_ == ArcSlotHash::kMultiplier) return (key * 15073u) & 0xFFF;
    const std::uint32_t square = (key | 0x0800) * (key | 0x0800);
    return (square >> 6) & 0xFFF;
  }

  ArcSlotHash hash_;
  std::array<Slot, kFixedSlots> slots_{};
};

}  // namespace

DecodeStatus ArcUncrunchFixed(base::InputReader& data, ArcSlotHash hash, ArcSink& sink) {
  auto table = std::make_unique<SlotTable>(hash);
  bool half = false;     // a code's low nibble is waiting in `held`
  unsigned char held = 0;
  const auto next_code = [&](unsigned& code) {
    unsigned char byte = 0;
    if (!half) {
      if (data.remaining() < 2 || !data.Next(byte) || !data.Next(held)) return false;
      code = unsigned{byte} << 4 | held >> 4;
      half = true;
    } else {
      if (!data.Next(byte)) return false;
      code = (held & 0x0Fu) << 8 | byte;
      half = false;
    }
    return true;
  };

  unsigned old_code;
  if (!next_code(old_code)) return DecodeStatus::kOk;  // an empty member
  if (!table->used(old_code) || table->predecessor(old_code) != kNoPredecessor) {
    return DecodeStatus(DecodeStatus::kCorrupt, kNoFirstByte);
  }
  std::uint8_t first = table->last(old_code);
  if (!sink.Put(&first, 1)) return sink.failure();
  int room = kFixedSlots - 256;
  std::array<std::uint8_t, kFixedSlots + 1> stack;
  unsigned code;
  while (next_code(code)) {
    std::size_t depth = stack.size();
    unsigned walk = code;
    if (!table->used(code)) {
      // The string the encoder has just made: the previous one and its own
      // first byte.
      stack[--depth] = first;
      walk = old_code;
    }
    while (table->predecessor(walk) != kNoPredecessor) {
      if (depth == 1 || !table->used(walk)) return DecodeStatus(DecodeStatus::kCorrupt, kNeverMade);
      stack[--depth] = table->last(walk);
      walk = table->predecessor(walk);
    }
    first = table->last(walk);
    stack[--depth] = first;
    if (!sink.Put(stack.data() + depth, stack.size() - depth)) return sink.failure();
    if (room > 0) {
      table->Add(static_cast<std::uint16_t>(old_code), first);
      --room;
    }
    if (!table->used(code)) return DecodeStatus(DecodeStatus::kCorrupt, kNeverMade);
    old_code = code;
  }
  return DecodeStatus::kOk;
}

// ---- Dynamic LZW ---------------------------------------------------------

namespace {

constexpr int kClearCode = 256;
constexpr int kFirstFreeCode = 257;
constexpr int kInitialBits = 9;

// Codes of the current width come in groups of `width` bytes (eight codes).
// The encoder starts a new group whenever the width changes or the table is
// cleared, leaving the rest of the old group unused, so the reader does the
// same. A group that the data cuts short yields the codes it holds whole.
class DynamicCodeReader {
 public:
  DynamicCodeReader(base::InputReader& data, int max_bits)
      : data_(data), max_bits_(max_bits), max_code_((1 << kInitialBits) - 1) {}

  // The next code, read with the width the table size calls for, or -1
  // when the data is used up. free_code is the next code the table will
  // give; `cleared` asks for a fresh start at 9 bits.
  int Next(int free_code, bool cleared) {
    if (cleared || bit_ + static_cast<std::size_t>(width_) > group_bits_ ||
        free_code > max_code_) {
      if (free_code > max_code_) {
        ++width_;
        max_code_ = width_ == max_bits_ ? (1 << max_bits_) : (1 << width_) - 1;
      }
      if (cleared) {
        width_ = kInitialBits;
        max_code_ = (1 << kInitialBits) - 1;
      }
      std::size_t take = 0;
      while (take < static_cast<std::size_t>(width_) && data_.Next(group_[take])) ++take;
      group_bits_ = take * 8;
      bit_ = 0;
      if (static_cast<std::size_t>(width_) > group_bits_) return -1;
    }
    unsigned code = 0;
    for (int i = 0; i < width_;) {
      const std::size_t at = bit_ + static_cast<std::size_t>(i);
      const unsigned byte = group_[at / 8];
      const int shift = static_cast<int>(at % 8);
      const int count = std::min(8 - shift, width_ - i);
      code |= ((byte >> shift) & ((1u << count) - 1)) << i;
      i += count;
    }
    bit_ += static_cast<std::size_t>(width_);
    return static_cast<int>(code);
  }

 private:
  base::InputReader& data_;
  int max_bits_;
  int width_ = kInitialBits;
  int max_code_;
  std::array<unsigned char, 16> group_{};  // the current group's bytes
  std::size_t group_bits_ = 0;  // bits in the current group
  std::size_t bit_ = 0;         // bits of the current group used
};

}  // namespace

DecodeStatus ArcUncrunchDynamic(base::InputReader& data, int max_bits, ArcSink& sink) {
  if (max_bits < kInitialBits || max_bits > 13) {
    return DecodeStatus(DecodeStatus::kCorrupt,
                        "crunched data uses codes of " + std::to_string(max_bits) + " bits");
  }
  const int table_size = 1 << max_bits;
  std::vector<std::uint16_t> prefix(static_cast<std::size_t>(table_size));
  std::vector<std::uint8_t> suffix(static_cast<std::size_t>(table_size));
  std::vector<std::uint8_t> stack(static_cast<std::size_t>(table_size) + 1);
  DynamicCodeReader reader(data, max_bits);
  int free_code = kFirstFreeCode;
  bool cleared = false;
  int old_code = -1;  // no string yet: the next code must be a single byte
  std::uint8_t first = 0;
  for (;;) {
    int code = reader.Next(free_code, cleared);
    cleared = false;
    if (code < 0) return DecodeStatus::kOk;
    if (code == kClearCode) {
      cleared = true;
      free_code = kFirstFreeCode;
      old_code = -1;
      continue;
    }
    if (old_code < 0) {
      if (code > 255) return DecodeStatus(DecodeStatus::kCorrupt, kNoFirstByte);
      first = static_cast<std::uint8_t>(code);
      if (!sink.Put(&first, 1)) return sink.failure();
      old_code = code;
      continue;
    }
    std::size_t depth = stack.size();
    int walk = code;
    if (code >= free_code) {
      if (code > free_code) return DecodeStatus(DecodeStatus::kCorrupt, kNeverMade);
      // The string the encoder has just made: the previous one and its own
      // first byte.
      stack[--depth] = first;
      walk = old_code;
    }
    while (walk > 255) {
      if (depth == 1) {
        return DecodeStatus(DecodeStatus::kCorrupt,
                            "crunched data holds a string longer than its table");
      }
      stack[--depth] = suffix[static_cast<std::size_t>(walk)];
      walk = prefix[static_cast<std::size_t>(walk)];
    }
    first = static_cast<std::uint8_t>(walk);
    stack[--depth] = first;
    if (!sink.Put(stack.data() + depth, stack.size() - depth)) return sink.failure();
    if (free_code < table_size) {
      prefix[static_cast<std::size_t>(free_code)] = static_cast<std::uint16_t>(old_code);
      suffix[static_cast<std::size_t>(free_code)] = first;
      ++free_code;
    }
    old_code = code;
  }
}

}  // namespace archives
