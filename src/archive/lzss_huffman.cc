#include "archive/lzss_huffman.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "archive/lz_window.h"
#include "base/error_code.h"

namespace archives {

using base::DecodeSink;
using base::DecodeStatus;
using lz::Failed;
using lz::MsbBitReader;
using lz::Window;

namespace {

// A canonical Huffman code of up to 16-bit codes, as ARJ sends them: codes
// of one length are consecutive in symbol order, shorter codes first.
// Codes of up to kFastBits bits are found with one table look-up, longer
// ones (rare: a symbol that seldom comes) by comparing against the limit of
// each length. A code of one symbol in no bits is a table whose every entry
// gives that symbol and consumes nothing.
class HuffmanCode {
 public:
  static constexpr int kMaxSymbols = 510;

  // A code from the bit lengths (0 = symbol unused). False when the lengths
  // do not make a complete prefix code. All lengths zero make an empty code
  // that fails on first use (a table sent for a block that never uses it).
  bool Build(const std::uint8_t* lengths, int count) {
    std::array<unsigned, 17> per_length{};
    for (int i = 0; i < count; ++i) {
      if (lengths[i] > 16) return false;
      ++per_length[lengths[i]];
    }
    per_length[0] = 0;
    std::uint32_t room = 0;  // left-justified in 16 bits
    std::array<unsigned, 17> offset{};
    unsigned placed = 0;
    for (std::size_t length = 1; length <= 16; ++length) {
      first_[length] = room >> (16 - length);
      room += per_length[length] << (16 - length);
      limit_[length] = room;
      offset[length] = placed;
      base_[length] = placed;
      placed += per_length[length];
    }
    if (placed != 0 && room != 0x10000) return false;
    for (int i = 0; i < count; ++i) {
      if (lengths[i] != 0) sorted_[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
    }
    // The fast table is filled in code order: the codes of up to kFastBits
    // bits, left-justified, cover its first entries without a gap.
    std::size_t at = 0;
    for (std::size_t length = 1; length <= kFastBits; ++length) {
      const std::size_t span = std::size_t{1} << (kFastBits - length);
      for (unsigned k = 0; k < per_length[length]; ++k) {
        const unsigned symbol = sorted_[base_[length] + k];
        const auto entry = static_cast<std::uint16_t>(symbol << 5 | static_cast<unsigned>(length));
        std::fill_n(fast_.begin() + static_cast<std::ptrdiff_t>(at), span, entry);
        at += span;
      }
    }
    std::fill(fast_.begin() + static_cast<std::ptrdiff_t>(at), fast_.end(), kLonger);
    return true;
  }

  // The form that codes one symbol in no bits at all.
  void BuildSingle(int symbol) {
    limit_.fill(0);
    fast_.fill(static_cast<std::uint16_t>(static_cast<unsigned>(symbol) << 5));
  }

  // The next symbol, or -1 when the bits are not a code.
  int Decode(MsbBitReader& in) const {
    const unsigned entry = fast_[in.Peek(kFastBits)];
    if (entry != kLonger) {
      in.Skip(static_cast<int>(entry & 31));
      return static_cast<int>(entry >> 5);
    }
    const unsigned bits = in.Peek16();
    for (std::size_t length = kFastBits + 1; length <= 16; ++length) {
      if (bits < limit_[length]) {
        in.Skip(static_cast<int>(length));  // at most 16
        return sorted_[base_[length] + ((bits >> (16 - length)) - first_[length])];
      }
    }
    return -1;
  }

 private:
  static constexpr int kFastBits = 12;
  // An entry of the fast table: symbol << 5 | length, or kLonger for a
  // code longer than kFastBits or bits that are no code.
  static constexpr std::uint16_t kLonger = 31;
  std::array<std::uint16_t, 1 << kFastBits> fast_ = MakeEmpty();
  std::array<std::uint32_t, 17> limit_{};  // end of each length's codes, left-justified
  std::array<unsigned, 17> first_{};       // first code of each length
  std::array<unsigned, 17> base_{};        // where each length's symbols start in sorted_
  std::array<std::uint16_t, kMaxSymbols> sorted_{};

  static std::array<std::uint16_t, 1 << kFastBits> MakeEmpty() {
    std::array<std::uint16_t, 1 << kFastBits> table;
    table.fill(kLonger);
    return table;
  }
};

class HuffmanDecoder {
 public:
  HuffmanDecoder(const LzssHuffmanFormat& format, base::InputReader& packed,
                 const DecodeSink& sink)
      : np_(format.distance_codes),
        pbit_(format.distance_count_bits),
        in_(packed),
        window_(sink, std::size_t{1} << format.window_bits) {}

  DecodeStatus Run(std::uint64_t size) {
    std::uint64_t left = size;
    unsigned block = 0;  // symbols left in the current block
    while (left > 0) {
      if (block == 0) {
        block = in_.Read(16);
        if (block == 0) block = 0x10000;
        if (!ReadLengthCode(kNt, kTbit, 3) || !ReadLiteralCode() ||
            !ReadLengthCode(np_, pbit_, -1)) {
          return in_.overrun() ? DecodeStatus::kTruncated : DecodeStatus::kCorrupt;
        }
      }
      --block;
      const int symbol = literal_.Decode(in_);
      if (symbol < 0) return DecodeStatus::kCorrupt;
      if (symbol < 256) {
        if (!window_.Put(static_cast<unsigned char>(symbol))) return Failed(window_);
        --left;
      } else {
        const std::size_t length = static_cast<std::size_t>(symbol) - (256 - kThreshold);
        int bits = distance_.Decode(in_);
        if (bits < 0) return DecodeStatus::kCorrupt;
        std::size_t distance = 1;
        if (bits > 0) distance = (std::size_t{1} << (bits - 1)) + in_.Read(bits - 1) + 1;
        if (length > left) return DecodeStatus::kCorrupt;
        if (!window_.Copy(distance, length)) return Failed(window_);
        left -= length;
      }
      if (in_.overrun()) return DecodeStatus::kTruncated;
    }
    return window_.Flush() ? DecodeStatus::kOk : DecodeStatus::kStopped;
  }

 private:
  static constexpr int kThreshold = 3;  // the shortest match
  static constexpr int kNc = 510;       // literals and lengths 3..256
  static constexpr int kNt = 19;        // codes of the literal code's lengths
  static constexpr int kCbit = 9, kTbit = 5;
  // At most 19 codes of either length code (kNt, and distance bit counts
  // up to 17).
  static constexpr int kMaxLengthCodes = kNt;

  int np_;    // distance codes: bit counts 0 .. np_ - 1
  int pbit_;  // bits that send their number

  // The code whose lengths come as 3-bit numbers (7 and up: 7 plus one for
  // each further 1 bit). After `special` lengths a 2-bit count of zero
  // lengths follows. Builds it into distance_ (the length code shares it).
  bool ReadLengthCode(int count, int count_bits, int special) {
    const int n = static_cast<int>(in_.Read(count_bits));
    if (n == 0) {
      const int symbol = static_cast<int>(in_.Read(count_bits));
      if (symbol >= count) return false;
      distance_.BuildSingle(symbol);
      return true;
    }
    if (n > count) return false;
    std::array<std::uint8_t, kMaxLengthCodes> lengths{};
    int i = 0;
    while (i < n) {
      const unsigned bits = in_.Peek16();
      int length = static_cast<int>(bits >> 13);
      if (length == 7) {
        for (unsigned mask = 1u << 12; (bits & mask) != 0 && length <= 16; mask >>= 1) ++length;
        if (length > 16) return false;
      }
      in_.Skip(length < 7 ? 3 : length - 3);
      lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(length);
      if (i == special) {
        for (int zeros = static_cast<int>(in_.Read(2)); zeros > 0; --zeros) {
          if (i >= count) return false;
          lengths[static_cast<std::size_t>(i++)] = 0;
        }
      }
    }
    return distance_.Build(lengths.data(), count);
  }

  // The literal and length code, its lengths coded with the code that
  // ReadLengthCode just built: 0 is one zero length, 1 a run of 3 to 18,
  // 2 a run of 20 to 531, n > 2 the length n - 2.
  bool ReadLiteralCode() {
    const int n = static_cast<int>(in_.Read(kCbit));
    if (n == 0) {
      const int symbol = static_cast<int>(in_.Read(kCbit));
      if (symbol >= kNc) return false;
      literal_.BuildSingle(symbol);
      return true;
    }
    if (n > kNc) return false;
    std::array<std::uint8_t, kNc> lengths{};
    int i = 0;
    while (i < n) {
      int code = distance_.Decode(in_);
      if (code < 0 || in_.overrun()) return false;
      if (code <= 2) {
        int zeros = code == 0 ? 1 : code == 1 ? static_cast<int>(in_.Read(4)) + 3
                                              : static_cast<int>(in_.Read(kCbit)) + 20;
        if (zeros > kNc - i) return false;
        i += zeros;  // already zero
      } else {
        lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(code - 2);
      }
    }
    return literal_.Build(lengths.data(), kNc);
  }

  MsbBitReader in_;
  Window window_;
  HuffmanCode literal_;
  HuffmanCode distance_;
};

}  // namespace

std::optional<LzssHuffmanFormat> LzhStaticFormat(std::string_view method) {
  if (method == "-lh4-") return LzssHuffmanFormat{12, 14, 4};
  if (method == "-lh5-") return LzssHuffmanFormat{13, 14, 4};
  if (method == "-lh6-") return LzssHuffmanFormat{15, 16, 5};
  if (method == "-lh7-") return LzssHuffmanFormat{16, 17, 5};
  return std::nullopt;
}

DecodeStatus DecodeLzssHuffman(const LzssHuffmanFormat& format, base::InputReader& packed,
                               std::uint64_t size, const DecodeSink& sink) {
  if (format.window_bits < 1 || format.window_bits > 16 || format.distance_codes < 1 ||
      format.distance_codes > 19) {
    return DecodeStatus::kUnsupported;
  }
  // The decoder holds its window and tables (about 280 KB): on the heap.
  auto decoder = std::make_unique<HuffmanDecoder>(format, packed, sink);
  return decoder->Run(size);
}

DecodeStatus WordedMemberStatus(const base::InputReader& packed, DecodeStatus::Code status,
                                bool crc_agrees) {
  if (packed.error() != 0 && packed.error() != base::kEndOfData) {
    return {DecodeStatus::kReadError,
            "the archive cannot be read: " + base::DosErrorText(packed.error())};
  }
  switch (status) {
    case DecodeStatus::kOk:
      return crc_agrees ? DecodeStatus(DecodeStatus::kOk)
                        : DecodeStatus(DecodeStatus::kCrcMismatch, "CRC error");
    case DecodeStatus::kStopped:
      return {DecodeStatus::kStopped, "write failed"};
    case DecodeStatus::kTruncated:
      return {DecodeStatus::kTruncated, "data is truncated"};
    default:
      return {status, "data is corrupt"};
  }
}

}  // namespace archives
