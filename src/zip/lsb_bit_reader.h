// Reads bit fields from a byte string, least significant bit of each byte
// first, as the pre-deflate ZIP methods store their codes. A field may span
// bytes; its first bit read is its lowest bit. The reader never looks past the
// end of its input: a field that runs past the end is not returned at all.
#ifndef DISKMENU_ZIP_LSB_BIT_READER_H_
#define DISKMENU_ZIP_LSB_BIT_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace cmd {

class LsbBitReader {
 public:
  explicit LsbBitReader(std::string_view in) : in_(in) {}

  // Stores the next `count` (0..24) bits in `value` and consumes them.
  // Returns false, consuming nothing, when fewer than `count` bits are left.
  bool Read(int count, std::uint32_t& value) {
    if (!Peek(count, value)) return false;
    Skip(count);
    return true;
  }

  // One bit; false at the end of the input.
  bool ReadBit(std::uint32_t& bit) { return Read(1, bit); }

  // Stores the next `count` (0..24) bits in `value` without consuming them.
  // Returns false when fewer than `count` bits are left.
  bool Peek(int count, std::uint32_t& value) {
    while (held_ < count) {
      if (pos_ == in_.size()) return false;
      bits_ |= static_cast<std::uint32_t>(static_cast<unsigned char>(in_[pos_++]))
               << held_;
      held_ += 8;
    }
    value = bits_ & ((std::uint32_t{1} << count) - 1);
    return true;
  }

  // Consumes `count` bits that a successful Peek of at least `count` showed.
  void Skip(int count) {
    bits_ >>= count;
    held_ -= count;
  }

 private:
  std::string_view in_;
  std::size_t pos_ = 0;
  std::uint32_t bits_ = 0;  // not yet consumed bits, next one lowest
  int held_ = 0;            // how many of bits_ are valid (< 32)
};

}  // namespace cmd

#endif  // DISKMENU_ZIP_LSB_BIT_READER_H_
