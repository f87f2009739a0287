// Reads bit fields from packed data, least significant bit of each byte
// first, as the pre-deflate ZIP methods store their codes. A field may span
// bytes; its first bit read is its lowest bit. The bytes come from an input
// reader (bounded buffers over the archive), up to eight of them ahead of the
// fields taken; a field that runs past the end of the data is not returned
// at all.
#ifndef DISKMENU_ARCHIVE_ZIP_LSB_BIT_READER_H_
#define DISKMENU_ARCHIVE_ZIP_LSB_BIT_READER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/archive_input.h"

namespace zip {

class LsbBitReader {
 public:
  // Takes the reader's bytes from where it stands.
  explicit LsbBitReader(base::InputReader& in) : in_(&in) {}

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
    if (held_ < count && !Fill(count)) return false;
    value = static_cast<std::uint32_t>(bits_) & ((std::uint32_t{1} << count) - 1);
    return true;
  }

  // Consumes `count` bits that a successful Peek of at least `count` showed.
  void Skip(int count) {
    bits_ >>= count;
    held_ -= count;
  }

  // Passes over what is left of a byte partly read, so that the next field
  // starts on a byte boundary.
  void AlignToByte() { Skip(held_ % 8); }

 private:
  // Tops up the bits held; false when fewer than `count` are to be had.
  bool Fill(int count) {
    while (held_ <= 56) {
      if (next_ == end_) {
        std::string_view piece = in_->Peek();
        if (piece.empty()) break;
        // The bytes stay in the reader's buffer until its next Peek.
        in_->Consume(piece.size());
        next_ = reinterpret_cast<const unsigned char*>(piece.data());
        end_ = next_ + piece.size();
      }
      bits_ |= std::uint64_t{*next_++} << held_;
      held_ += 8;
    }
    return held_ >= count;
  }

  base::InputReader* in_;  // a pointer, so that a decoder can copy the reader into a local and back
  const unsigned char* next_ = nullptr;  // bytes taken from the reader, not yet bits
  const unsigned char* end_ = nullptr;
  std::uint64_t bits_ = 0;  // not yet consumed bits, next one lowest
  int held_ = 0;            // how many of bits_ are valid
};

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_LSB_BIT_READER_H_
