#include "archive/arj_decode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>

#include "base/error_code.h"
#include "archive/lz_window.h"
#include "archive/lzss_huffman.h"
#include "archive/zip/inflater.h"

namespace archives {

using base::DecodeSink;
using base::DecodeStatus;
using lz::Failed;
using lz::MsbBitReader;
using lz::Window;

namespace {

// Method 4: a number coded as a run of up to `steps` 1 bits (ended by a 0
// unless all are there) choosing a field of `first` + run bits, whose value
// adds to the sum of the smaller fields' ranges.
unsigned ReadStepped(MsbBitReader& in, int first, int steps) {
  // The run of 1 bits, counted from one look at the next `steps` bits.
  const unsigned look = in.Peek(steps) << (32 - steps);
  const int run = std::min(std::countl_one(look), steps);
  in.Skip(run < steps ? run + 1 : run);
  const int width = first + run;
  return ((1u << width) - (1u << first)) + in.Read(width);
}

DecodeStatus DecodeFast(base::InputReader& packed, std::uint64_t size, const DecodeSink& sink) {
  MsbBitReader in(packed);
  Window window(sink, std::size_t{1} << kArjHuffmanFormat.window_bits);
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
    case 3:
      return DecodeLzssHuffman(kArjHuffmanFormat, packed, size, sink);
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

}  // namespace archives
