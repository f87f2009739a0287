#include "archive/zip/unreduce.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "archive/zip/legacy_output.h"
#include "archive/zip/lsb_bit_reader.h"

namespace zip {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr int kMaxFollowers = 32;
constexpr unsigned char kRepeatMark = 0x90;

struct FollowerSet {
  int count = 0;
  int index_bits = 0;
  std::array<unsigned char, kMaxFollowers> bytes{};
};

// Bits of the index into a set of `count` bytes: the fewest that can write
// count - 1, and at least one, so a set of one byte still takes one bit.
int IndexBits(int count) {
  int bits = 1;
  while ((1 << bits) < count) ++bits;
  return bits;
}

DecodeStatus::Code ReadFollowerSets(LsbBitReader& bits, std::array<FollowerSet, 256>& sets) {
  for (std::size_t j = sets.size(); j-- > 0;) {
    std::uint32_t count;
    if (!bits.Read(6, count)) return DecodeStatus::kTruncated;
    if (count > kMaxFollowers) return DecodeStatus::kCorrupt;
    FollowerSet& set = sets[j];
    set.count = static_cast<int>(count);
    set.index_bits = IndexBits(set.count);
    for (std::size_t i = 0; i < count; ++i) {
      std::uint32_t byte;
      if (!bits.Read(8, byte)) return DecodeStatus::kTruncated;
      set.bytes[i] = static_cast<unsigned char>(byte);
    }
  }
  return DecodeStatus::kOk;
}

}  // namespace

DecodeStatus Unreduce(base::InputReader& in, int factor, std::uint64_t size,
                      const DecodeSink& sink) {
  if (factor < 1 || factor > 4) return DecodeStatus::kCorrupt;
  WindowOutput out(size, sink);
  LsbBitReader bits(in);
  std::array<FollowerSet, 256> sets;
  if (DecodeStatus::Code status = ReadFollowerSets(bits, sets); status != DecodeStatus::kOk) {
    return out.Finish(status);
  }

  // The first pair byte V holds the length in its low 8 - factor bits (all
  // ones: a further byte adds to it) and the distance's high bits above them.
  const unsigned length_mask = 0xFFu >> factor;
  enum class State { kByte, kAfterMark, kLengthByte, kDistanceByte } state = State::kByte;
  unsigned pair_byte = 0;
  std::uint64_t length = 0;
  unsigned char last = 0;

  while (!out.done()) {
    const FollowerSet& set = sets[last];
    std::uint32_t value;
    if (set.count == 0) {
      if (!bits.Read(8, value)) return out.Finish(DecodeStatus::kTruncated);
    } else {
      std::uint32_t literal;
      if (!bits.ReadBit(literal)) return out.Finish(DecodeStatus::kTruncated);
      if (literal) {
        if (!bits.Read(8, value)) return out.Finish(DecodeStatus::kTruncated);
      } else {
        std::uint32_t index;
        if (!bits.Read(set.index_bits, index)) return out.Finish(DecodeStatus::kTruncated);
        if (index >= static_cast<std::uint32_t>(set.count)) {
          return out.Finish(DecodeStatus::kCorrupt);
        }
        value = set.bytes[index];
      }
    }
    const auto c = static_cast<unsigned char>(value);
    last = c;

    switch (state) {
      case State::kByte:
        if (c == kRepeatMark) {
          state = State::kAfterMark;
        } else {
          out.Put(c);
        }
        break;
      case State::kAfterMark:
        if (c == 0) {
          out.Put(kRepeatMark);
          state = State::kByte;
        } else {
          pair_byte = c;
          length = c & length_mask;
          state = length == length_mask ? State::kLengthByte : State::kDistanceByte;
        }
        break;
      case State::kLengthByte:
        length += c;
        state = State::kDistanceByte;
        break;
      case State::kDistanceByte: {
        const std::uint64_t distance = (pair_byte >> (8 - factor)) * 256u + c + 1;
        out.Repeat(distance, length + 3);
        state = State::kByte;
        break;
      }
    }
  }
  return out.Finish(DecodeStatus::kOk);
}

DecodeStatus Unreduce(std::string_view in, int factor, std::uint64_t size, std::string& out) {
  out.clear();
  base::MemoryInput input(in);
  base::InputReader reader(input, 0, in.size());
  return Unreduce(reader, factor, size, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

}  // namespace zip
