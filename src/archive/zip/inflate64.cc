/*
 * Turns a packed bit stream into bytes, block by block, until a block marked as last has ended.
 * Inflate64 makes one Inflate64Decoder per call, and its Run reads each block header and hands
 * over to the stored, fixed or dynamic reader. The latter two prepare a pair of Huffman tables and
 * share one symbol loop, which writes literals and copies matches out of earlier output. The
 * blocks share the bit reader and the output, so a block starts at the bit where the last one
 * stopped and its matches may reach into earlier blocks. Errors travel up as status codes to Run,
 * which passes every result through the output's Finish.
 */
#include "archive/zip/inflate64.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "archive/zip/legacy_output.h"
#include "archive/zip/lsb_bit_reader.h"

namespace zip {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr int kMaxBits = 15;   // the longest Huffman code
constexpr int kFastBits = 10;  // codes up to this long decode in one look-up
// Sized for the fixed code, which gives lengths to all 288 and 32 symbols; a dynamic block sends
// at most 286 and 32.
constexpr std::size_t kLiteralCodes = 288, kDistanceCodes = 32;

// Length codes 257..285: base and extra bits; 285 takes 16 extra bits.
constexpr std::array<std::uint16_t, 29> kLengthBase = {
    3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                                       1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                                       4, 4, 4, 4, 5, 5, 5, 5, 16};
// Distance codes 0..31; 30 and 31 reach the upper half of the 64 KB window.
constexpr std::array<std::uint32_t, 32> kDistanceBase = {
    1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
// Each base is the one before plus two to the power of that one's extra bits (32769 + 2^14 =
// 49153), so the ranges meet without gap or overlap.
constexpr std::array<std::uint8_t, 32> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,
                                                         3, 3, 4,  4,  5,  5,  6,  6,
                                                         7, 7, 8,  8,  9,  9,  10, 10,
                                                         11, 11, 12, 12, 13, 13, 14, 14};
// The order in which the code length code's lengths are sent.
constexpr std::array<std::uint8_t, 19> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

using Output = BasicWindowOutput<128 * 1024>;

// A canonical Huffman code: one look-up for codes of up to kFastBits bits,
// a walk by code length for the longer ones.
class Huffman {
 public:
  // False when the lengths over-subscribe the code (no prefix code has
  // them). An incomplete code is taken; its unused codes fail when read.
  bool Build(const std::uint8_t* lengths, std::size_t n) {
    // Lengths must be 0 to 15 and n at most kLiteralCodes, since they index the arrays unchecked.
    // After a false return the tables are only partly built and must not be used for decoding.
    count_.fill(0);
    for (std::size_t i = 0; i < n; ++i) ++count_[lengths[i]];
    // Length 0 marks an unused symbol; counting those would spoil the first codes computed below.
    count_[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      // The codes still free at this length: each free prefix splits in two, then this length's
      // symbols take theirs. Three symbols of length 1 give 2 - 3 = -1, which is over-subscribed.
      left = (left << 1) - count_[static_cast<std::size_t>(len)];
      if (left < 0) return false;
    }
    std::array<std::uint16_t, kMaxBits + 1> offset{};
    for (std::size_t len = 1; len < kMaxBits; ++len) {
      // Where each length's symbols start in symbol_, which is ordered by length and then by
      // symbol.
      offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count_[len]);
    }
    fast_.fill(0);
    std::array<std::uint32_t, kMaxBits + 1> next_code{};
    std::uint32_t code = 0;
    for (std::size_t len = 1; len <= kMaxBits; ++len) {
      // The first code of each length. Lengths {2, 1, 3, 3} give first codes 0, 10 and 110 in
      // binary, so symbols 0 to 3 get 10, 0, 110 and 111.
      code = (code + count_[len - 1]) << 1;
      next_code[len] = code;
    }
    for (std::size_t symbol = 0; symbol < n; ++symbol) {
      const std::size_t len = lengths[symbol];
      if (len == 0) continue;
      symbol_[offset[len]++] = static_cast<std::uint16_t>(symbol);
      const std::uint32_t c = next_code[len]++;
      if (len > kFastBits) continue;
      std::uint32_t reversed = 0;
      // Codes arrive with their top bit first but peeked bits have the first one lowest, so the
      // index is the code reversed.
      for (std::size_t b = 0; b < len; ++b) reversed |= ((c >> b) & 1) << (len - 1 - b);
      // The bits above the code belong to whatever follows, so every index with these low bits
      // gets the entry: 110 reverses to 3 and fills 3, 11, 19 and so on.
      for (std::uint32_t i = reversed; i < fast_.size(); i += 1u << len) {
        // The length, 1 to 10, fits the low four bits and is never 0, so a zero entry can mean
        // that no short code matches.
        fast_[i] = static_cast<std::uint32_t>(symbol << 4 | len);
      }
    }
    return true;
  }

  // The next symbol; kTruncated when the data ends inside a code, kCorrupt
  // on a code the lengths left unused.
  DecodeStatus::Code Decode(LsbBitReader& bits, int& symbol) const {
    std::uint32_t peeked = 0;
    if (bits.Peek(kFastBits, peeked)) {
      const std::uint32_t entry = fast_[peeked];
      if (entry != 0) {
        bits.Skip(static_cast<int>(entry & 15));
        symbol = static_cast<int>(entry >> 4);
        return DecodeStatus::kOk;
      }
    }
    // Near the end of the data fewer than 15 bits may be left, yet a short code can still be
    // complete. The walk takes the most bits it can peek and reports truncation only when it needs
    // more.
    int have = kMaxBits;
    while (have > 0 && !bits.Peek(have, peeked)) --have;
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      if (len > have) return DecodeStatus::kTruncated;
      code |= static_cast<int>((peeked >> (len - 1)) & 1);
      const int count = count_[static_cast<std::size_t>(len)];
      // True when the code lies among the count codes of this length that start at first. With the
      // lengths {2, 1, 3, 3}, bits 1, 1, 0 reach length 3 with code 6, first 6 and index 2, giving
      // symbol_[2], which is symbol 2.
      if (code - count < first) {
        bits.Skip(len);
        symbol = symbol_[static_cast<std::size_t>(index + code - first)];
        return DecodeStatus::kOk;
      }
      index += count;
      first = (first + count) << 1;
      code <<= 1;
    }
    return DecodeStatus::kCorrupt;
  }

 private:
  std::array<std::uint16_t, kMaxBits + 1> count_{};
  std::array<std::uint16_t, kLiteralCodes> symbol_{};
  std::array<std::uint32_t, std::size_t{1} << kFastBits> fast_{};
};

class Inflate64Decoder {
 public:
  Inflate64Decoder(base::InputReader& in, std::uint64_t size, const DecodeSink& sink)
      : bits_(in), size_(size), out_(size, sink) {}

  DecodeStatus::Code Run() {
    for (bool last = false; !last;) {
      std::uint32_t header;
      if (!bits_.Read(3, header)) return out_.Finish(DecodeStatus::kTruncated);
      last = (header & 1) != 0;
      DecodeStatus::Code status;
      switch (header >> 1) {
        case 0: status = Stored(); break;
        case 1: status = Fixed(); break;
        case 2: status = Dynamic(); break;
        default: status = DecodeStatus::kCorrupt; break;
      }
      if (status != DecodeStatus::kOk) return out_.Finish(status);
    }
    // Falling short of the declared size is an error too; going past it is caught while writing.
    return out_.Finish(out_.produced() == size_ ? DecodeStatus::kOk : DecodeStatus::kCorrupt);
  }

 private:
  DecodeStatus::Code Stored() {
    bits_.AlignToByte();
    std::uint32_t length, check;
    if (!bits_.Read(16, length) || !bits_.Read(16, check)) return DecodeStatus::kTruncated;
    // The second word is the complement of the length: 3 must come with 0xFFFC.
    if ((length ^ 0xFFFF) != check) return DecodeStatus::kCorrupt;
    for (; length > 0; --length) {
      std::uint32_t byte;
      if (!bits_.Read(8, byte)) return DecodeStatus::kTruncated;
      if (DecodeStatus::Code status = Literal(byte); status != DecodeStatus::kOk) return status;
    }
    return DecodeStatus::kOk;
  }

  DecodeStatus::Code Fixed() {
    // Built at the first fixed block and kept for later ones. The results of Build need no check
    // because these constant lengths fill the code space exactly.
    if (!fixed_built_) {
      std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
      for (std::size_t i = 0; i < kLiteralCodes; ++i) {
        lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
      }
      for (std::size_t i = 0; i < kDistanceCodes; ++i) lengths[kLiteralCodes + i] = 5;
      fixed_literals_.Build(lengths.data(), kLiteralCodes);
      fixed_distances_.Build(lengths.data() + kLiteralCodes, kDistanceCodes);
      fixed_built_ = true;
    }
    return Codes(fixed_literals_, fixed_distances_);
  }

  DecodeStatus::Code Dynamic() {
    std::uint32_t literal_count, distance_count, length_count;
    if (!bits_.Read(5, literal_count) || !bits_.Read(5, distance_count) ||
        !bits_.Read(4, length_count)) {
      return DecodeStatus::kTruncated;
    }
    literal_count += 257;
    distance_count += 1;
    length_count += 4;
    if (literal_count > 286) return DecodeStatus::kCorrupt;
    std::array<std::uint8_t, 19> code_lengths{};
    for (std::size_t i = 0; i < length_count; ++i) {
      std::uint32_t len;
      if (!bits_.Read(3, len)) return DecodeStatus::kTruncated;
      // Lengths that are not sent stay 0, leaving their symbols unused.
      code_lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(len);
    }
    Huffman length_code;
    if (!length_code.Build(code_lengths.data(), code_lengths.size())) {
      return DecodeStatus::kCorrupt;
    }
    std::array<std::uint8_t, kLiteralCodes + kDistanceCodes> lengths{};
    const std::size_t total = literal_count + distance_count;
    // Literal and distance lengths form one sequence, so a repeat may run across from the first
    // set into the second.
    for (std::size_t i = 0; i < total;) {
      int symbol;
      if (DecodeStatus::Code status = length_code.Decode(bits_, symbol);
          status != DecodeStatus::kOk) {
        return status;
      }
      if (symbol < 16) {
        lengths[i++] = static_cast<std::uint8_t>(symbol);
        continue;
      }
      std::uint32_t repeat;
      std::uint8_t value = 0;
      if (symbol == 16) {
        // A repeat of the previous length has nothing to copy at the very start.
        if (i == 0) return DecodeStatus::kCorrupt;
        value = lengths[i - 1];
        if (!bits_.Read(2, repeat)) return DecodeStatus::kTruncated;
        repeat += 3;
      } else if (symbol == 17) {
        if (!bits_.Read(3, repeat)) return DecodeStatus::kTruncated;
        repeat += 3;
      } else {
        if (!bits_.Read(7, repeat)) return DecodeStatus::kTruncated;
        repeat += 11;
      }
      // Checked before writing: a run must end within the announced total, which at 286 + 32 = 318
      // also keeps it inside the array.
      if (i + repeat > total) return DecodeStatus::kCorrupt;
      for (; repeat > 0; --repeat) lengths[i++] = value;
    }
    // Without a code for the end of the block the block cannot end.
    if (lengths[256] == 0) return DecodeStatus::kCorrupt;
    Huffman literals, distances;
    // The distance lengths follow directly after the literal lengths that were sent, not at
    // kLiteralCodes as in Fixed.
    if (!literals.Build(lengths.data(), literal_count) ||
        !distances.Build(lengths.data() + literal_count, distance_count)) {
      return DecodeStatus::kCorrupt;
    }
    return Codes(literals, distances);
  }

  DecodeStatus::Code Literal(std::uint32_t byte) {
    if (out_.done()) return DecodeStatus::kCorrupt;  // past the declared size, or stopped
    out_.Put(static_cast<unsigned char>(byte));
    return DecodeStatus::kOk;
  }

  DecodeStatus::Code Codes(const Huffman& literals, const Huffman& distances) {
    for (;;) {
      int symbol;
      if (DecodeStatus::Code status = literals.Decode(bits_, symbol);
          status != DecodeStatus::kOk) {
        return status;
      }
      if (symbol < 256) {
        if (DecodeStatus::Code status = Literal(static_cast<std::uint32_t>(symbol));
            status != DecodeStatus::kOk) {
          return status;
        }
        continue;
      }
      if (symbol == 256) return DecodeStatus::kOk;
      const std::size_t length_index = static_cast<std::size_t>(symbol - 257);
      // The fixed code also has codes for symbols 286 and 287, which stand for no length.
      if (length_index >= kLengthBase.size()) return DecodeStatus::kCorrupt;
      std::uint32_t extra = 0;
      // The order is set by the stream: length code, its extra bits, distance code, its extra
      // bits.
      if (!bits_.Read(kLengthExtra[length_index], extra)) return DecodeStatus::kTruncated;
      const std::uint64_t length = kLengthBase[length_index] + extra;
      int distance_symbol;
      if (DecodeStatus::Code status = distances.Decode(bits_, distance_symbol);
          status != DecodeStatus::kOk) {
        return status;
      }
      const std::size_t d = static_cast<std::size_t>(distance_symbol);
      if (!bits_.Read(kDistanceExtra[d], extra)) return DecodeStatus::kTruncated;
      // Code 31 with extra bits 100 gives 49153 + 100 = 49253; the largest distance is 49153 +
      // 16383 = 65536.
      const std::uint64_t distance = kDistanceBase[d] + extra;
      if (distance > out_.produced()) return DecodeStatus::kCorrupt;
      // A match that would pass the declared size is refused whole, not cut. With 1 byte out, a
      // length of 1003 fits a size of 1004 but not 1003.
      if (out_.done() || length > size_ - out_.produced()) return DecodeStatus::kCorrupt;
      // The distance may be less than the length, and the copy then repeats bytes it has just
      // written: distance 1 after an 'a' yields a run of 'a'.
      out_.Repeat(distance, length);
    }
  }

  LsbBitReader bits_;
  // Both the limit for each write and the exact total that Run demands at the end.
  std::uint64_t size_;
  Output out_;
  bool fixed_built_ = false;
  Huffman fixed_literals_, fixed_distances_;
};

}  // namespace

DecodeStatus Inflate64(base::InputReader& in, std::uint64_t size, const DecodeSink& sink) {
  Inflate64Decoder decoder(in, size, sink);
  return decoder.Run();
}

}  // namespace zip
