// The output of the pre-deflate ZIP decoders (shrink, reduce, implode): a
// window of fixed size that holds the most recent output, so that matches
// can copy from it, and hands the bytes to the decoder's sink each time it
// fills. Memory stays the same whatever the member's size. None of those
// streams marks its end: each decoder stops at the size the member header
// declares, and the output never takes more than that.
#ifndef DISKMENU_ARCHIVE_ZIP_LEGACY_OUTPUT_H_
#define DISKMENU_ARCHIVE_ZIP_LEGACY_OUTPUT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/decode_status.h"

namespace zip {

// kWindowBytes: the bytes held between hand-overs; a power of two, at least
// twice the furthest a match may reach back.
template <std::size_t kWindowBytes>
class BasicWindowOutput {
 public:
  static constexpr std::size_t kWindow = kWindowBytes;
  static constexpr std::uint64_t kMaxDistance = kWindow / 2;

  BasicWindowOutput(std::uint64_t size, const base::DecodeSink& sink)
      : window_(new char[kWindow]), size_(size), sink_(sink) {}
  BasicWindowOutput(const BasicWindowOutput&) = delete;
  BasicWindowOutput& operator=(const BasicWindowOutput&) = delete;

  // True once the declared size has been produced, or the sink refused.
  bool done() const { return handed_ + pos_ >= size_; }

  // Bytes produced so far (handed over or still held).
  std::uint64_t produced() const { return handed_ + pos_; }

  // One byte; only while !done().
  void Put(unsigned char byte) {
    window_[pos_++] = static_cast<char>(byte);
    if (pos_ == kWindow) HandOver();
  }

  // Bytes from elsewhere, cut at the declared size.
  void Append(const char* bytes, std::size_t n) {
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, left()));
    while (n > 0) {
      const std::size_t k = std::min(n, kWindow - pos_);
      std::memcpy(window_.get() + pos_, bytes, k);
      pos_ += k;
      bytes += k;
      n -= k;
      if (pos_ == kWindow) HandOver();
    }
  }

  // `length` bytes copied from `distance` (1 to kMaxDistance) bytes back,
  // cut at the declared size; a copy may overlap what it writes. Where that
  // lies before the first byte the copy yields zeros, as the original
  // expanders' zero-filled windows did.
  void Repeat(std::uint64_t distance, std::uint64_t length) {
    length = std::min(length, left());
    while (length > 0) {
      if (distance > handed_ + pos_) {
        Put(0);
        --length;
        continue;
      }
      const std::size_t from = (pos_ - static_cast<std::size_t>(distance)) & (kWindow - 1);
      const std::size_t run = static_cast<std::size_t>(
          std::min<std::uint64_t>({length, kWindow - pos_, kWindow - from}));
      char* to = window_.get() + pos_;
      const char* source = window_.get() + from;
      if (distance >= run) {
        std::memcpy(to, source, run);
      } else {
        for (std::size_t i = 0; i < run; ++i) to[i] = source[i];
      }
      pos_ += run;
      length -= run;
      if (pos_ == kWindow) HandOver();
    }
  }

  // Hands what is held to the sink and gives the decoder's final status:
  // kStopped when the sink refused any of it.
  base::DecodeStatus::Code Finish(base::DecodeStatus::Code status) {
    if (!stopped_ && pos_ > 0) {
      if (!sink_(std::string_view(window_.get(), pos_))) stopped_ = true;
    }
    handed_ += pos_;
    pos_ = 0;
    return stopped_ ? base::DecodeStatus::kStopped : status;
  }

 private:
  std::uint64_t left() const { return size_ - std::min(size_, handed_ + pos_); }

  void HandOver() {
    if (!sink_(std::string_view(window_.get(), kWindow))) {
      // Nothing more is wanted: end the decoder's loop.
      stopped_ = true;
      size_ = handed_;
    }
    handed_ += kWindow;
    pos_ = 0;
  }

  std::unique_ptr<char[]> window_;
  std::size_t pos_ = 0;         // bytes in the window not yet handed over
  std::uint64_t handed_ = 0;    // bytes handed to the sink so far
  std::uint64_t size_;
  const base::DecodeSink& sink_;
  bool stopped_ = false;
};

// The window of shrink, reduce and implode, whose matches reach back at
// most 32 KB.
using WindowOutput = BasicWindowOutput<64 * 1024>;

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_LEGACY_OUTPUT_H_
