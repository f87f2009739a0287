#include "archive/zip/explode.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <numeric>

#include "archive/zip/legacy_output.h"
#include "archive/zip/lsb_bit_reader.h"

namespace zip {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr int kMaxCodeLength = 16;
constexpr int kTableBits = 10;  // codes this long or shorter are looked up at once
constexpr int kLiteralSymbols = 256;
constexpr int kLengthSymbols = 64;
constexpr int kDistanceSymbols = 64;
constexpr std::uint32_t kLongLength = 63;

// A Shannon-Fano code as the implode format builds it from code lengths:
// symbols sorted by length (ties in symbol order) are given 16-bit codes
// counting up from 0 starting at the last one, each step adding the weight of
// the length just passed, 2^(16 - length). A symbol's code is the top
// `length` bits of that value, sent most significant bit first. The codes
// of one length are consecutive, so each length is decoded as a range.
class ShannonFanoTree {
 public:
  // Reads a tree of `symbols` symbols from the next bytes of `in`.
  DecodeStatus::Code Read(base::InputReader& in, int symbols) {
    unsigned char count;
    if (!in.Next(count)) return DecodeStatus::kTruncated;
    const std::size_t bytes = count + std::size_t{1};
    if (in.remaining() < bytes) return DecodeStatus::kTruncated;
    std::array<std::uint8_t, kLiteralSymbols> lengths{};
    int filled = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      unsigned char byte;
      if (!in.Next(byte)) return DecodeStatus::kTruncated;
      const int run = (byte >> 4) + 1;
      if (run > symbols - filled) return DecodeStatus::kCorrupt;
      std::fill_n(lengths.begin() + filled, run, static_cast<std::uint8_t>((byte & 0x0F) + 1));
      filled += run;
    }
    if (filled != symbols) return DecodeStatus::kCorrupt;
    return Build(lengths.data(), symbols) ? DecodeStatus::kOk : DecodeStatus::kCorrupt;
  }

  // Decodes one symbol; false at the end of the input or when the bits match
  // no code (possible only in a tree whose lengths leave codes unused).
  DecodeStatus::Code Decode(LsbBitReader& bits, std::uint32_t& symbol) const {
    std::uint32_t value = 0;
    std::size_t length = 1;
    std::uint32_t next;
    if (bits.Peek(kTableBits, next)) {
      const TableEntry entry = table_[next];
      if (entry.length != 0) {
        bits.Skip(entry.length);
        symbol = entry.symbol;
        return DecodeStatus::kOk;
      }
      // No code of up to kTableBits bits begins the input: go on bit by bit
      // from there, with those bits taken as the first of a longer code.
      bits.Skip(kTableBits);
      for (int i = 0; i < kTableBits; ++i) value = (value << 1) | ((next >> i) & 1);
      length = kTableBits + 1;
    }
    for (; length <= kMaxCodeLength; ++length) {
      std::uint32_t bit;
      if (!bits.ReadBit(bit)) return DecodeStatus::kTruncated;
      value = (value << 1) | bit;
      const std::uint32_t offset = value - first_code_[length];
      if (value >= first_code_[length] && offset < count_[length]) {
        symbol = sorted_[last_position_[length] - offset];
        return DecodeStatus::kOk;
      }
    }
    return DecodeStatus::kCorrupt;
  }

 private:
  bool Build(const std::uint8_t* lengths, int symbols) {
    std::uint32_t weight = 0;
    for (int s = 0; s < symbols; ++s) weight += std::uint32_t{1} << (kMaxCodeLength - lengths[s]);
    if (weight > (std::uint32_t{1} << kMaxCodeLength)) return false;

    std::iota(sorted_.begin(), sorted_.begin() + symbols, std::uint16_t{0});
    std::stable_sort(sorted_.begin(), sorted_.begin() + symbols,
                     [&](std::uint16_t a, std::uint16_t b) { return lengths[a] < lengths[b]; });
    count_.fill(0);
    std::uint32_t code = 0;
    std::uint32_t step = 0;
    std::size_t last_length = 0;
    for (std::size_t i = static_cast<std::size_t>(symbols); i-- > 0;) {
      code += step;
      const std::size_t length = lengths[sorted_[i]];
      if (length != last_length) {
        last_length = length;
        step = std::uint32_t{1} << (kMaxCodeLength - length);
        first_code_[length] = code >> (kMaxCodeLength - length);
        last_position_[length] = static_cast<std::uint32_t>(i);
      }
      ++count_[length];
    }
    BuildTable();
    return true;
  }

  // The codes of up to kTableBits bits, looked up by the next kTableBits
  // input bits (first bit lowest): each entry holds the shortest code that
  // begins those bits, as the bit-by-bit search would find it, or length 0.
  void BuildTable() {
    table_.fill(TableEntry{});
    for (std::size_t length = 1; length <= kTableBits; ++length) {
      for (std::uint32_t offset = 0; offset < count_[length]; ++offset) {
        const std::uint32_t code = first_code_[length] + offset;
        if ((code >> length) != 0) break;  // no such code of this length
        std::uint32_t reversed = 0;  // the code in input order, first bit lowest
        for (std::size_t i = 0; i < length; ++i) reversed |= ((code >> (length - 1 - i)) & 1) << i;
        const TableEntry entry{sorted_[last_position_[length] - offset],
                               static_cast<std::uint8_t>(length)};
        for (std::uint32_t rest = reversed; rest < table_.size(); rest += 1u << length) {
          if (table_[rest].length == 0) table_[rest] = entry;
        }
      }
    }
  }

  std::array<std::uint16_t, kLiteralSymbols> sorted_{};
  std::array<std::uint32_t, kMaxCodeLength + 1> first_code_{};
  std::array<std::uint32_t, kMaxCodeLength + 1> count_{};
  // Where the last symbol of each length sits in sorted_.
  std::array<std::uint32_t, kMaxCodeLength + 1> last_position_{};

  struct TableEntry {
    std::uint16_t symbol = 0;
    std::uint8_t length = 0;  // 0: no code of up to kTableBits bits
  };
  std::array<TableEntry, std::size_t{1} << kTableBits> table_{};
};

class Exploder final : public LegacyDecoder {
 public:
  Exploder(base::InputReader& in, std::uint16_t general_flags, std::uint64_t size,
           const DecodeSink& sink, bool pausing)
      : LegacyDecoder(size, sink, pausing), in_(in), bits_(in),
        literal_tree_((general_flags & kImplodeLiteralTree) != 0),
        low_distance_bits_((general_flags & kImplode8kDictionary) != 0 ? 7 : 6),
        min_length_(literal_tree_ ? 3 : 2) {}

 private:
  DecodeStatus::Code DecodeOn() override {
    DecodeStatus::Code status = DecodeStatus::kOk;
    if (!trees_read_) {
      // The trees are whole bytes ahead of the bit stream, which reads
      // nothing before its first field.
      if (literal_tree_) status = literals_.Read(in_, kLiteralSymbols);
      if (status == DecodeStatus::kOk) status = lengths_.Read(in_, kLengthSymbols);
      if (status == DecodeStatus::kOk) status = distances_.Read(in_, kDistanceSymbols);
      if (status != DecodeStatus::kOk) return status;
      trees_read_ = true;
    }
    return pausing() ? Loop<true>() : Loop<false>();
  }

  // The symbol loop, with what it reads on every symbol held in locals:
  // each byte stored into the output window may, for the compiler, have
  // changed any member, which would then be read again after it. The
  // member decoded in one call never pauses and does not ask.
  template <bool kPausing>
  DecodeStatus::Code Loop() {
    LsbBitReader bits = bits_;
    const DecodeStatus::Code status = Run<kPausing>(bits, literal_tree_, low_distance_bits_,
                                                    min_length_);
    bits_ = bits;
    return status;
  }

  template <bool kPausing>
  DecodeStatus::Code Run(LsbBitReader& bits, const bool literal_tree,
                         const int low_distance_bits, const std::uint32_t min_length) {
    DecodeStatus::Code status = DecodeStatus::kOk;
    while (more<kPausing>()) {
      std::uint32_t is_literal;
      if (!bits.ReadBit(is_literal)) return DecodeStatus::kTruncated;
      if (is_literal) {
        std::uint32_t byte;
        if (literal_tree) {
          if ((status = literals_.Decode(bits, byte)) != DecodeStatus::kOk) return status;
        } else if (!bits.Read(8, byte)) {
          return DecodeStatus::kTruncated;
        }
        out_.Put(static_cast<unsigned char>(byte));
        continue;
      }
      std::uint32_t low;
      std::uint32_t high;
      std::uint32_t length;
      if (!bits.Read(low_distance_bits, low)) return DecodeStatus::kTruncated;
      if ((status = distances_.Decode(bits, high)) != DecodeStatus::kOk) return status;
      if ((status = lengths_.Decode(bits, length)) != DecodeStatus::kOk) return status;
      if (length == kLongLength) {
        std::uint32_t extra;
        if (!bits.Read(8, extra)) return DecodeStatus::kTruncated;
        length += extra;
      }
      const std::uint64_t distance = ((high << low_distance_bits) | low) + 1;
      out_.Repeat(distance, length + min_length);
    }
    return DecodeStatus::kOk;
  }

  base::InputReader& in_;
  LsbBitReader bits_;
  const bool literal_tree_;
  const int low_distance_bits_;
  const std::uint32_t min_length_;
  ShannonFanoTree literals_;
  ShannonFanoTree lengths_;
  ShannonFanoTree distances_;
  bool trees_read_ = false;
};

}  // namespace

DecodeStatus Explode(base::InputReader& in, std::uint16_t general_flags, std::uint64_t size,
                     const DecodeSink& sink) {
  Exploder decoder(in, general_flags, size, sink, /*pausing=*/false);
  return decoder.Resume();
}

std::unique_ptr<LegacyDecoder> MakeExploder(base::InputReader& in, std::uint16_t general_flags,
                                            std::uint64_t size, const DecodeSink& sink) {
  return std::make_unique<Exploder>(in, general_flags, size, sink, /*pausing=*/true);
}

DecodeStatus Explode(std::string_view in, std::uint16_t general_flags, std::uint64_t size,
                     std::string& out) {
  out.clear();
  base::MemoryInput input(in);
  base::InputReader reader(input, 0, in.size());
  return Explode(reader, general_flags, size, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

}  // namespace zip
