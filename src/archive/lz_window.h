// What the ARJ and LZH decoders share: a bit reader that takes fields most
// significant bit first, and the sliding window that matches copy from and
// that goes to the sink in pieces, so that a member of any size takes the
// same memory.
#ifndef DISKMENU_ARCHIVE_LZ_WINDOW_H_
#define DISKMENU_ARCHIVE_LZ_WINDOW_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/archive_input.h"
#include "base/decode_status.h"

namespace archives {
namespace lz {

using base::DecodeSink;
using base::DecodeStatus;

// Reads bit fields most significant bit first. The bits wait in a 64-bit
// word, their first at the top, refilled by one 8-byte load from the input's
// buffer while at least 8 bytes are left in it (byte by byte only at the end
// of a buffer). Past the end of the data it gives zeros, so that a look
// ahead near the end works; overrun() tells whether bits past the end were
// actually consumed.
class MsbBitReader {
 public:
  explicit MsbBitReader(base::InputReader& in) : in_(in) { TakeView(); }
  ~MsbBitReader() { in_.Consume(static_cast<std::size_t>(next_ - view_)); }
  MsbBitReader(const MsbBitReader&) = delete;
  MsbBitReader& operator=(const MsbBitReader&) = delete;

  // The next `count` (1..32) bits, without consuming them.
  unsigned Peek(int count) {
    if (held_ < count) Refill();
    return static_cast<unsigned>(bits_ >> (64 - count));
  }
  unsigned Peek16() { return Peek(16); }
  // Consumes `count` (0..32) bits.
  void Skip(int count) {
    if (held_ < count) Refill();
    bits_ <<= count;
    held_ -= count;
  }
  // Reads `count` (0..32) bits.
  unsigned Read(int count) {
    if (count == 0) return 0;
    const unsigned value = Peek(count);
    bits_ <<= count;
    held_ -= count;
    return value;
  }
  bool Bit() { return Read(1) != 0; }
  // The zeros loaded past the end are the lowest of the held bits: some of
  // them were consumed once fewer bits are held than were padded. The end is
  // where the input stops giving bytes, which for an archive cut short is
  // before the packed size its header declares.
  bool overrun() const { return padded_ * 8 > static_cast<std::uint64_t>(held_); }

 private:
  // Tops the word up to at least 56 bits.
  void Refill() {
    if (end_ - next_ >= 8) {
      // The bytes past the whole ones taken land below the held bits; the
      // next refill puts the same bytes in the same places.
      std::uint64_t word;
      std::memcpy(&word, next_, 8);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      bits_ |= word >> held_;
      next_ += (63 - held_) >> 3;
      held_ |= 56;
      return;
    }
    in_.Consume(static_cast<std::size_t>(next_ - view_));
    while (held_ <= 56) {
      unsigned char byte = 0;
      if (!in_.Next(byte)) {
        byte = 0;
        ++padded_;
      }
      // Below the held bits lie either zeros or these same bytes.
      bits_ |= std::uint64_t{byte} << (56 - held_);
      held_ += 8;
    }
    TakeView();
  }
  void TakeView() {
    const std::string_view view = in_.Peek();
    view_ = next_ = reinterpret_cast<const unsigned char*>(view.data());
    end_ = view_ + view.size();
  }

  base::InputReader& in_;
  const unsigned char* view_ = nullptr;  // the input's buffered bytes: start,
  const unsigned char* next_ = nullptr;  // the first not yet loaded,
  const unsigned char* end_ = nullptr;   // end
  std::uint64_t bits_ = 0;  // the held bits at the top, zeros or later bytes below
  int held_ = 0;
  std::uint64_t padded_ = 0;  // zero bytes loaded past the end
};

// The sliding window, handed to the sink each time it fills and at the end.
// A match may reach `reach` bytes back (a power of two, the format's
// window); the window holds twice that and at least 256 KB, so that the
// sink gets pieces of a size worth a call, and so that the few bytes a word
// copy writes past a match's end are never what a later match reaches back
// to before they are written again.
class Window {
 public:
  Window(const DecodeSink& sink, std::size_t reach)
      : sink_(sink),
        reach_(reach),
        size_(std::max<std::size_t>(reach * 2, std::size_t{1} << 18)),
        buffer_(new unsigned char[size_ + kSlack]()) {}

  bool Put(unsigned char byte) {
    buffer_[pos_++] = byte;
    ++produced_;
    return pos_ != size_ || Flush();
  }
  // Copies `length` bytes from `distance` back. False when the distance
  // reaches before the first byte or the sink stops (stopped() tells).
  bool Copy(std::size_t distance, std::size_t length) {
    if (distance == 0 || distance > produced_ || distance > reach_) return false;
    std::size_t from = (pos_ + size_ - distance) & (size_ - 1);
    if (from + length <= size_ && pos_ + length < size_) {
      // Neither end wraps.
      unsigned char* out = buffer_.get() + pos_;
      const unsigned char* in = buffer_.get() + from;
      if (distance >= 8) {
        // Eight bytes at a step: each reads only bytes written before it
        // (the source is at least 8 back). The last may write up to 7
        // bytes past the end, into bytes not yet produced or the slack.
        for (std::size_t i = 0; i < length; i += 8) std::memcpy(out + i, in + i, 8);
      } else if (distance == 1) {
        std::memset(out, *in, length);
      } else {
        // The source overlaps what it writes: byte by byte.
        for (std::size_t i = 0; i < length; ++i) out[i] = in[i];
      }
      pos_ += length;
      produced_ += length;
      return true;
    }
    while (length-- > 0) {
      buffer_[pos_++] = buffer_[from];
      from = (from + 1) & (size_ - 1);
      ++produced_;
      if (pos_ == size_ && !Flush()) return false;
    }
    return true;
  }
  bool Flush() {
    std::size_t n = pos_;
    pos_ &= size_ - 1;
    if (n == 0) return true;
    if (!sink_(std::string_view(reinterpret_cast<const char*>(buffer_.get()), n))) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  bool stopped() const { return stopped_; }

 private:
  // Room past the window for the word copy's last step (reads and writes).
  static constexpr std::size_t kSlack = 8;

  const DecodeSink& sink_;
  std::size_t reach_;
  std::size_t size_;  // a power of two
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t pos_ = 0;
  std::uint64_t produced_ = 0;
  bool stopped_ = false;
};

inline DecodeStatus Failed(const Window& window) {
  return window.stopped() ? DecodeStatus::kStopped : DecodeStatus::kCorrupt;
}

}  // namespace lz
}  // namespace archives

#endif  // DISKMENU_ARCHIVE_LZ_WINDOW_H_
