// The output of the pre-deflate ZIP decoders (shrink, reduce, implode): a
// window of fixed size that holds the most recent output, so that matches
// can copy from it, and hands the bytes to the decoder's sink each time it
// fills. Memory stays the same whatever the member's size. None of those
// streams marks its end: each decoder stops at the size the member header
// declares, and the output never takes more than that.
//
// A decoder can also be made to pause after each window it hands over and
// go on later from where it stood (LegacyDecoder), so that a reader asking
// for a member's bytes in many calls decodes it once, front to back.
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

  // With pausing on, paused() turns true each time a window has been handed
  // over, until Resume(): a decoder's loop returns there, between two codes.
  void set_pausing(bool pausing) { pausing_ = pausing; }
  bool paused() const { return paused_; }
  void Resume() { paused_ = false; }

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
    paused_ = pausing_;
  }

  std::unique_ptr<char[]> window_;
  std::size_t pos_ = 0;         // bytes in the window not yet handed over
  std::uint64_t handed_ = 0;    // bytes handed to the sink so far
  std::uint64_t size_;
  const base::DecodeSink& sink_;
  bool stopped_ = false;
  bool pausing_ = false;
  bool paused_ = false;
};

// The window of shrink, reduce and implode, whose matches reach back at
// most 32 KB.
using WindowOutput = BasicWindowOutput<64 * 1024>;

// A shrink, reduce or implode decoder whose state lives from one call to
// the next. Made to pause, each Resume decodes until one more window has
// gone to the sink; otherwise the first call decodes the whole member.
class LegacyDecoder {
 public:
  virtual ~LegacyDecoder() = default;
  LegacyDecoder(const LegacyDecoder&) = delete;
  LegacyDecoder& operator=(const LegacyDecoder&) = delete;

  // Decodes on from where the last call paused. kOk while !ended(): more
  // is to come; once ended, the outcome of the whole member, as the
  // one-call decoders give it (the same from then on).
  base::DecodeStatus::Code Resume() {
    if (ended_) return status_;
    out_.Resume();
    const base::DecodeStatus::Code code = DecodeOn();
    if (code == base::DecodeStatus::kOk && out_.paused() && !out_.done()) {
      return base::DecodeStatus::kOk;
    }
    ended_ = true;
    status_ = out_.Finish(code);
    return status_;
  }
  bool ended() const { return ended_; }

 protected:
  LegacyDecoder(std::uint64_t size, const base::DecodeSink& sink, bool pausing)
      : out_(size, sink) {
    out_.set_pausing(pausing);
  }
  // The decoder's loop, from where it stood: returns kOk when the output
  // paused or is done, or the failure that ends the member.
  virtual base::DecodeStatus::Code DecodeOn() = 0;
  // True while the loop is to go on: output left to make, no pause.
  bool more() const { return !out_.done() && !out_.paused(); }

  WindowOutput out_;

 private:
  bool ended_ = false;
  base::DecodeStatus::Code status_ = base::DecodeStatus::kOk;
};

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_LEGACY_OUTPUT_H_
