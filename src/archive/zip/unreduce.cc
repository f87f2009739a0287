#include "archive/zip/unreduce.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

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

// The first pair byte V holds the length in its low 8 - factor bits (all
// ones: a further byte adds to it) and the distance's high bits above them.
class Unreducer final : public LegacyDecoder {
 public:
  Unreducer(base::InputReader& in, int factor, std::uint64_t size, const DecodeSink& sink,
            bool pausing)
      : LegacyDecoder(size, sink, pausing), bits_(in), factor_(factor),
        length_mask_(factor >= 1 && factor <= 4 ? 0xFFu >> factor : 0) {}

 private:
  enum class State { kByte, kAfterMark, kLengthByte, kDistanceByte };

  DecodeStatus::Code DecodeOn() override {
    if (!sets_read_) {
      if (factor_ < 1 || factor_ > 4) return DecodeStatus::kCorrupt;
      if (DecodeStatus::Code status = ReadFollowerSets(bits_, sets_); status != DecodeStatus::kOk) {
        return status;
      }
      sets_read_ = true;
    }
    return pausing() ? Loop<true>() : Loop<false>();
  }

  // The byte loop, with what it reads on every byte held in locals: each
  // byte stored into the output window may, for the compiler, have changed
  // any member, which would then be read again after it. The member decoded
  // in one call never pauses and does not ask.
  template <bool kPausing>
  DecodeStatus::Code Loop() {
    Walk walk{bits_, state_, pair_byte_, length_, last_};
    const DecodeStatus::Code status = Run<kPausing>(walk);
    bits_ = walk.bits;
    state_ = walk.state;
    pair_byte_ = walk.pair_byte;
    length_ = walk.length;
    last_ = walk.last;
    return status;
  }

  struct Walk {
    LsbBitReader bits;
    State state;
    unsigned pair_byte;
    std::uint64_t length;
    unsigned char last;
  };

  template <bool kPausing>
  DecodeStatus::Code Run(Walk& walk) {
    LsbBitReader& bits = walk.bits;
    const int factor = factor_;
    const unsigned length_mask = length_mask_;
    while (more<kPausing>()) {
      const FollowerSet& set = sets_[walk.last];
      std::uint32_t value;
      if (set.count == 0) {
        if (!bits.Read(8, value)) return DecodeStatus::kTruncated;
      } else {
        std::uint32_t literal;
        if (!bits.ReadBit(literal)) return DecodeStatus::kTruncated;
        if (literal) {
          if (!bits.Read(8, value)) return DecodeStatus::kTruncated;
        } else {
          std::uint32_t index;
          if (!bits.Read(set.index_bits, index)) return DecodeStatus::kTruncated;
          if (index >= static_cast<std::uint32_t>(set.count)) return DecodeStatus::kCorrupt;
          value = set.bytes[index];
        }
      }
      const auto c = static_cast<unsigned char>(value);
      walk.last = c;

      switch (walk.state) {
        case State::kByte:
          if (c == kRepeatMark) {
            walk.state = State::kAfterMark;
          } else {
            out_.Put(c);
          }
          break;
        case State::kAfterMark:
          if (c == 0) {
            out_.Put(kRepeatMark);
            walk.state = State::kByte;
          } else {
            walk.pair_byte = c;
            walk.length = c & length_mask;
            walk.state = walk.length == length_mask ? State::kLengthByte : State::kDistanceByte;
          }
          break;
        case State::kLengthByte:
          walk.length += c;
          walk.state = State::kDistanceByte;
          break;
        case State::kDistanceByte: {
          const std::uint64_t distance = (walk.pair_byte >> (8 - factor)) * 256u + c + 1;
          out_.Repeat(distance, walk.length + 3);
          walk.state = State::kByte;
          break;
        }
      }
    }
    return DecodeStatus::kOk;
  }

  LsbBitReader bits_;
  const int factor_;
  const unsigned length_mask_;
  std::array<FollowerSet, 256> sets_;
  bool sets_read_ = false;
  State state_ = State::kByte;
  unsigned pair_byte_ = 0;
  std::uint64_t length_ = 0;
  unsigned char last_ = 0;
};

}  // namespace

DecodeStatus Unreduce(base::InputReader& in, int factor, std::uint64_t size,
                      const DecodeSink& sink) {
  if (factor < 1 || factor > 4) return DecodeStatus::kCorrupt;
  Unreducer decoder(in, factor, size, sink, /*pausing=*/false);
  return decoder.Resume();
}

std::unique_ptr<LegacyDecoder> MakeUnreducer(base::InputReader& in, int factor, std::uint64_t size,
                                             const DecodeSink& sink) {
  return std::make_unique<Unreducer>(in, factor, size, sink, /*pausing=*/true);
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
