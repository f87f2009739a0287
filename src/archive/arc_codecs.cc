// Bounded output, run-length expansion and squeeze decoding of ARC members.
#include "archive/arc_codecs.h"

#include <algorithm>
#include <array>

#include "archive/crc16.h"

namespace archives {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr std::uint8_t kRunMarker = 0x90;

// The last bytes of a decoder to the sink: its outcome.
DecodeStatus Hand(ArcSink& sink, const std::uint8_t* bytes, std::size_t n) {
  return sink.Put(bytes, n) ? DecodeStatus() : sink.failure();
}

}  // namespace

ArcBoundedOutput::ArcBoundedOutput(std::uint32_t limit, const DecodeSink& sink,
                                   DecodeStatus& failure)
    : ArcSink(failure), limit_(limit), sink_(sink) {
  buffer_.reserve(kBuffer);
}

bool ArcBoundedOutput::Put(const std::uint8_t* bytes, std::size_t n) {
  if (n > limit_ - count_) {
    failure_ = DecodeStatus(DecodeStatus::kCorrupt, "data decodes to more than the member's " +
                                                        std::to_string(limit_) + " bytes");
    return false;
  }
  count_ += static_cast<std::uint32_t>(n);
  while (n > 0) {
    const std::size_t k = std::min(n, kBuffer - buffer_.size());
    buffer_.append(reinterpret_cast<const char*>(bytes), k);
    bytes += k;
    n -= k;
    if (buffer_.size() == kBuffer && !Flush()) return false;
  }
  return true;
}

bool ArcBoundedOutput::Flush() {
  if (buffer_.empty()) return true;
  crc_ = Crc16(crc_, buffer_);
  const bool taken = sink_(buffer_);
  buffer_.clear();
  if (!taken) failure_ = DecodeStatus(DecodeStatus::kStopped, "write failed");
  return taken;
}

ArcRunExpander::ArcRunExpander(ArcSink& next, DecodeStatus& failure)
    : ArcSink(failure), next_(next) {}

bool ArcRunExpander::Put(const std::uint8_t* bytes, std::size_t n) {
  // Literal bytes are passed on in stretches; a repeat goes out as one block.
  std::size_t start = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = bytes[i];
    if (after_marker_) {
      after_marker_ = false;
      start = i + 1;
      if (c == 0) {
        if (!next_.Put(&kRunMarker, 1)) return false;
        continue;
      }
      if (!have_last_) {
        failure_ = DecodeStatus(DecodeStatus::kCorrupt,
                                "packed data repeats a byte before any byte was given");
        return false;
      }
      std::array<std::uint8_t, 255> run;
      run.fill(last_);
      if (!next_.Put(run.data(), c - 1u)) return false;
      continue;
    }
    if (c == kRunMarker) {
      if (!next_.Put(bytes + start, i - start)) return false;
      after_marker_ = true;
      continue;
    }
    last_ = c;
    have_last_ = true;
  }
  if (!after_marker_ && start < n) return next_.Put(bytes + start, n - start);
  return true;
}

DecodeStatus ArcUnsqueeze(base::InputReader& data, ArcSink& sink) {
  constexpr int kEndValue = 256;
  constexpr int kMaxNodes = 256;
  const auto word = [&data](int& value) {
    unsigned char low, high;
    if (!data.Next(low) || !data.Next(high)) return false;
    value = static_cast<std::int16_t>(low | high << 8);
    return true;
  };
  const DecodeStatus cut_tree(DecodeStatus::kCorrupt, "squeezed data ends inside its code tree");
  int nodes;
  if (!word(nodes)) return cut_tree;
  if (nodes < 0 || nodes > kMaxNodes) {
    return DecodeStatus(DecodeStatus::kCorrupt,
                        "squeezed data has a code tree of " + std::to_string(nodes) + " nodes");
  }
  if (nodes == 0) return DecodeStatus::kOk;  // only the end code, which takes no bits
  if (data.remaining() < 4 * static_cast<std::uint64_t>(nodes)) return cut_tree;
  std::array<std::array<int, 2>, kMaxNodes> child;
  for (std::size_t i = 0; i < static_cast<std::size_t>(nodes); ++i) {
    for (int& side : child[i]) {
      int c;
      if (!word(c)) return cut_tree;
      if (c >= nodes || c < -(kEndValue + 1)) {
        return DecodeStatus(DecodeStatus::kCorrupt,
                            "squeezed data has a code tree that points outside itself");
      }
      side = c;
    }
  }
  // Every step down the tree takes one bit, so the walk ends with the data
  // even when a malformed tree has cycles.
  std::array<std::uint8_t, 4096> block;
  std::size_t filled = 0;
  int node = 0;
  unsigned char byte;
  while (data.Next(byte)) {
    unsigned bits = byte;
    for (int b = 0; b < 8; ++b, bits >>= 1) {
      // node is 0 or a child checked above to be below `nodes`.
      node = child[static_cast<std::size_t>(node)][bits & 1];
      if (node >= 0) continue;
      const int value = -node - 1;
      if (value == kEndValue) return Hand(sink, block.data(), filled);
      block[filled++] = static_cast<std::uint8_t>(value);
      if (filled == block.size()) {
        if (!sink.Put(block.data(), filled)) return sink.failure();
        filled = 0;
      }
      node = 0;
    }
  }
  // Encoders drop the last partly filled byte, so the end code is usually
  // cut short and the data simply ends; the member's size tells whether
  // anything is missing.
  return Hand(sink, block.data(), filled);
}

}  // namespace archives
