#include "archive/arj_decode.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "base/error_code.h"
#include "archive/zip/inflater.h"

namespace cmd {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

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

// A canonical Huffman code of up to 16-bit codes, as ARJ sends them: codes
// of one length are consecutive in symbol order, shorter codes first.
// Codes of up to kFastBits bits are found with one table look-up, longer
// ones by comparing against the limit of each length.
class HuffmanCode {
 public:
  static constexpr int kMaxSymbols = 510;

  // A code from the bit lengths (0 = symbol unused). False when the lengths
  // do not make a complete prefix code. All lengths zero make an empty code
  // that fails on first use (a table sent for a block that never uses it).
  bool Build(const std::uint8_t* lengths, int count) {
    single_ = -1;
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
    empty_ = placed == 0;
    if (!empty_ && room != 0x10000) return false;
    for (int i = 0; i < count; ++i) {
      if (lengths[i] != 0) sorted_[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
    }
    fast_.fill(0);
    for (std::size_t length = 1; length <= kFastBits; ++length) {
      for (unsigned k = 0; k < per_length[length]; ++k) {
        const unsigned code = first_[length] + k;
        const unsigned symbol = sorted_[base_[length] + k];
        const unsigned from = code << (kFastBits - length);
        const unsigned span = 1u << (kFastBits - length);
        for (unsigned j = 0; j < span; ++j) {
          fast_[from + j] = static_cast<std::uint16_t>(symbol << 5 | static_cast<unsigned>(length));
        }
      }
    }
    return true;
  }

  // The form that codes one symbol in no bits at all.
  void BuildSingle(int symbol) {
    single_ = symbol;
    empty_ = false;
  }

  // The next symbol, or -1 when the bits are not a code.
  int Decode(MsbBitReader& in) const {
    if (single_ >= 0) return single_;
    if (empty_) return -1;
    const unsigned bits = in.Peek16();
    const unsigned entry = fast_[bits >> (16 - kFastBits)];
    if (entry != 0) {
      in.Skip(static_cast<int>(entry & 31));
      return static_cast<int>(entry >> 5);
    }
    for (std::size_t length = kFastBits + 1; length <= 16; ++length) {
      if (bits < limit_[length]) {
        in.Skip(static_cast<int>(length));  // at most 16
        return sorted_[base_[length] + ((bits >> (16 - length)) - first_[length])];
      }
    }
    return -1;
  }

 private:
  static constexpr int kFastBits = 10;
  std::array<std::uint16_t, 1 << kFastBits> fast_{};  // symbol << 5 | length; 0 = longer
  std::array<std::uint32_t, 17> limit_{};  // end of each length's codes, left-justified
  std::array<unsigned, 17> first_{};       // first code of each length
  std::array<unsigned, 17> base_{};        // where each length's symbols start in sorted_
  std::array<std::uint16_t, kMaxSymbols> sorted_{};
  int single_ = -1;
  bool empty_ = true;
};

// The sliding window, handed to the sink each time it fills and at the end.
class Window {
 public:
  static constexpr std::size_t kSize = 1u << 15;

  explicit Window(const DecodeSink& sink) : sink_(sink) {}

  bool Put(unsigned char byte) {
    buffer_[pos_++] = byte;
    ++produced_;
    return pos_ != kSize || Flush();
  }
  // Copies `length` bytes from `distance` back. False when the distance
  // reaches before the first byte or the sink stops (stopped() tells).
  bool Copy(std::size_t distance, std::size_t length) {
    if (distance == 0 || distance > produced_ || distance > kSize) return false;
    std::size_t from = (pos_ + kSize - distance) & (kSize - 1);
    produced_ += length;
    if (from + length <= kSize && pos_ + length < kSize) {
      // Neither end wraps: a plain forward copy, byte by byte because the
      // source may overlap what it writes.
      unsigned char* out = buffer_.data() + pos_;
      const unsigned char* in = buffer_.data() + from;
      for (std::size_t i = 0; i < length; ++i) out[i] = in[i];
      pos_ += length;
      return true;
    }
    produced_ -= length;
    while (length-- > 0) {
      buffer_[pos_++] = buffer_[from];
      from = (from + 1) & (kSize - 1);
      ++produced_;
      if (pos_ == kSize && !Flush()) return false;
    }
    return true;
  }
  bool Flush() {
    std::size_t n = pos_;
    pos_ &= kSize - 1;
    if (n == 0) return true;
    if (!sink_(std::string_view(reinterpret_cast<const char*>(buffer_.data()), n))) {
      stopped_ = true;
      return false;
    }
    return true;
  }
  bool stopped() const { return stopped_; }

 private:
  const DecodeSink& sink_;
  std::array<unsigned char, kSize> buffer_;
  std::size_t pos_ = 0;
  std::uint64_t produced_ = 0;
  bool stopped_ = false;
};

DecodeStatus Failed(const Window& window) {
  return window.stopped() ? DecodeStatus::kStopped : DecodeStatus::kCorrupt;
}

// Methods 1 to 3.
class HuffmanDecoder {
 public:
  HuffmanDecoder(base::InputReader& packed, const DecodeSink& sink) : in_(packed), window_(sink) {}

  DecodeStatus Run(std::uint64_t size) {
    std::uint64_t left = size;
    unsigned block = 0;  // symbols left in the current block
    while (left > 0) {
      if (block == 0) {
        block = in_.Read(16);
        if (block == 0) block = 0x10000;
        if (!ReadLengthCode(kNt, kTbit, 3) || !ReadLiteralCode() ||
            !ReadLengthCode(kNp, kPbit, -1)) {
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
  static constexpr int kNp = 17;        // distance bit counts 0..16
  static constexpr int kNt = 19;        // codes of the literal code's lengths
  static constexpr int kCbit = 9, kPbit = 5, kTbit = 5;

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
    std::array<std::uint8_t, kNt> lengths{};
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

// Method 4: a number coded as a run of up to `steps` 1 bits (ended by a 0
// unless all are there) choosing a field of `first` + run bits, whose value
// adds to the sum of the smaller fields' ranges.
unsigned ReadStepped(MsbBitReader& in, int first, int steps) {
  unsigned base = 0;
  int width = first;
  while (width < first + steps && in.Bit()) {
    base += 1u << width;
    ++width;
  }
  return base + in.Read(width);
}

DecodeStatus DecodeFast(base::InputReader& packed, std::uint64_t size, const DecodeSink& sink) {
  MsbBitReader in(packed);
  Window window(sink);
  std::uint64_t left = size;
  while (left > 0) {
    const unsigned code = ReadStepped(in, 0, 7);
    if (code == 0) {
      if (!window.Put(static_cast<unsigned char>(in.Read(8)))) return Failed(window);
      --left;
    } else {
      const std::size_t length = code + 2;
      const std::size_t distance = ReadStepped(in, 9, 4) + 1;
      if (length > left) return DecodeStatus::kCorrupt;
      if (!window.Copy(distance, length)) return Failed(window);
      left -= length;
    }
    if (in.overrun()) return DecodeStatus::kTruncated;
  }
  return window.Flush() ? DecodeStatus::kOk : DecodeStatus::kStopped;
}

DecodeStatus CopyStored(base::InputReader& packed, std::uint64_t size, const DecodeSink& sink) {
  if (packed.remaining() < size) return DecodeStatus::kTruncated;
  if (packed.remaining() > size) return DecodeStatus::kCorrupt;
  while (packed.remaining() > 0) {
    std::string_view piece = packed.Peek();
    if (piece.empty()) return DecodeStatus::kTruncated;  // a failed read
    if (!sink(piece)) return DecodeStatus::kStopped;
    packed.Consume(piece.size());
  }
  return DecodeStatus::kOk;
}

}  // namespace

DecodeStatus DecodeArjData(int method, base::InputReader& packed, std::uint64_t size,
                           const DecodeSink& sink) {
  switch (method) {
    case 0:
      return CopyStored(packed, size, sink);
    case 1:
    case 2:
    case 3: {
      // The decoder holds its window and tables (about 40 KB): on the heap.
      auto decoder = std::make_unique<HuffmanDecoder>(packed, sink);
      return decoder->Run(size);
    }
    case 4:
      return DecodeFast(packed, size, sink);
    default:
      return DecodeStatus::kUnsupported;
  }
}

std::string ArjRefusal(const ArjEntry& entry) {
  if (entry.file_type == kArjUnixSpecial) return "a symbolic link or device";
  if (entry.file_type != kArjBinary && entry.file_type != kArjText) {
    return "an entry of unknown type " + std::to_string(entry.file_type);
  }
  if (entry.flags & kArjGarbled) return "encrypted with a password";
  if (entry.flags & (kArjVolume | kArjExtFile)) {
    return "split across the volumes of a multi-volume archive";
  }
  if (entry.method > 4) return "unknown method " + std::to_string(entry.method);
  return "";
}

DecodeStatus DecodeArjMember(base::ArchiveInput& input, const ArjEntry& entry,
                             const DecodeSink& sink) {
  if (std::string refusal = ArjRefusal(entry); !refusal.empty()) {
    return {DecodeStatus::kUnsupported, refusal};
  }
  std::uint32_t crc = 0;
  base::InputReader packed(input, entry.data_offset, entry.packed_size);
  const DecodeStatus status =
      DecodeArjData(entry.method, packed, entry.size, [&](std::string_view piece) {
        crc = zip::Crc32(crc, piece);
        return sink(piece);
      });
  if (status.code() == DecodeStatus::kStopped) return {DecodeStatus::kStopped, "write failed"};
  // A read that failed is the reason, whatever the decoder made of it.
  if (packed.error() != 0 && packed.error() != base::kEndOfData) {
    return {DecodeStatus::kReadError,
            "the archive cannot be read: " + base::DosErrorText(packed.error())};
  }
  switch (status.code()) {
    case DecodeStatus::kOk:
      break;
    case DecodeStatus::kTruncated:
      return {DecodeStatus::kTruncated, "data ends early"};
    default:
      return {status.code(), "data is corrupt"};
  }
  if (crc != entry.crc) return {DecodeStatus::kCrcMismatch, "CRC error"};
  return DecodeStatus::kOk;
}

}  // namespace cmd
