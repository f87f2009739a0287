// What the ARJ and LZH decoders share: a bit reader that takes fields most
// significant bit first, and the sliding window that matches copy from and
// that goes to the sink in pieces, so that a member of any size takes the
// same memory.
#ifndef DISKMENU_ARCHIVE_LZ_WINDOW_H_
#define DISKMENU_ARCHIVE_LZ_WINDOW_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/archive_input.h"
#include "base/decode_status.h"

namespace archives {
namespace lz {

using base::DecodeSink;
using base::DecodeStatus;

// Reads bit fields most significant bit first. Past the end of the data it
// gives zeros, so that a look ahead near the end works; overrun() tells
// whether bits past the end were actually consumed.
class MsbBitReader {
 public:
  explicit MsbBitReader(base::InputReader& in) : in_(in), limit_(in.remaining() * 8) {}

  // The next 16 bits, without consuming them.
  unsigned Peek16() {
    Fill();
    return static_cast<unsigned>(bits_ >> (held_ - 16)) & 0xFFFF;
  }
  // Consumes `count` (0..24) bits.
  void Skip(int count) {
    Fill();
    held_ -= count;
    consumed_ += static_cast<std::uint64_t>(count);
  }
  // Reads `count` (0..24) bits.
  unsigned Read(int count) {
    if (count == 0) return 0;
    Fill();
    held_ -= count;
    consumed_ += static_cast<std::uint64_t>(count);
    return static_cast<unsigned>(bits_ >> held_) & ((1u << count) - 1);
  }
  bool Bit() { return Read(1) != 0; }
  bool overrun() const { return consumed_ > limit_; }

 private:
  void Fill() {
    while (held_ <= 56) {
      unsigned char byte = 0;
      if (!in_.Next(byte)) byte = 0;
      bits_ = (bits_ << 8) | byte;
      held_ += 8;
    }
  }

  base::InputReader& in_;
  std::uint64_t bits_ = 0;
  int held_ = 0;  // valid bits in the low end of bits_
  std::uint64_t consumed_ = 0;
  std::uint64_t limit_;
};

// The sliding window, handed to the sink each time it fills and at the end.
// A match may reach `reach` bytes back (a power of two, the format's
// window); the window holds that much and at least 32 KB, so that the sink
// gets pieces of a size worth a call.
class Window {
 public:
  Window(const DecodeSink& sink, std::size_t reach)
      : sink_(sink),
        reach_(reach),
        size_(std::max<std::size_t>(reach, std::size_t{1} << 15)),
        buffer_(new unsigned char[size_]) {}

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
    produced_ += length;
    if (from + length <= size_ && pos_ + length < size_) {
      // Neither end wraps: a plain forward copy, byte by byte because the
      // source may overlap what it writes.
      unsigned char* out = buffer_.get() + pos_;
      const unsigned char* in = buffer_.get() + from;
      for (std::size_t i = 0; i < length; ++i) out[i] = in[i];
      pos_ += length;
      return true;
    }
    produced_ -= length;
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
