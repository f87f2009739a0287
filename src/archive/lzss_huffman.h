// The static-Huffman LZSS that ARJ's methods 1 to 3 and LZH's -lh4- to
// -lh7- share: a sliding window whose literals and match lengths share one
// Huffman code of 510 symbols and whose distances have a second code (the
// bit count of the distance), both sent afresh for each block of up to
// 65536 symbols, with the lengths of the first code sent through a third
// code of 19 symbols. The formats differ only in the window and so in how
// many distance codes there are. Bits are read most significant first.
//
// The data is checked as it is read: a code that is not a complete prefix
// code, a distance before the first byte or past the window, a match past
// the declared size, or a stream that would need bits past its end ends
// the member with an error.
#ifndef DISKMENU_ARCHIVE_LZSS_HUFFMAN_H_
#define DISKMENU_ARCHIVE_LZSS_HUFFMAN_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/archive_input.h"
#include "base/decode_status.h"

namespace archives {

struct LzssHuffmanFormat {
  int window_bits;          // a match reaches at most 2^window_bits bytes back (up to 16)
  int distance_codes;       // codes of the distance code: bit counts 0 .. n - 1
  int distance_count_bits;  // the bits that send how many distance codes have lengths
};

// ARJ methods 1 to 3: a 26 KB window (matches reach up to 32 KB back), 17
// distance codes sent in 5 bits.
inline constexpr LzssHuffmanFormat kArjHuffmanFormat{15, 17, 5};

// The format of LZH method "-lh4-" (4 KB), "-lh5-" (8 KB), "-lh6-" (32 KB)
// or "-lh7-" (64 KB); nullopt for any other method.
std::optional<LzssHuffmanFormat> LzhStaticFormat(std::string_view method);

// Expands the rest of `packed`'s range into exactly `size` bytes handed to
// `sink` in order: kOk, kCorrupt (malformed data), kTruncated (the packed
// data ended before `size` bytes came out), kStopped (the sink returned
// false). The check value is the caller's.
base::DecodeStatus DecodeLzssHuffman(const LzssHuffmanFormat& format, base::InputReader& packed,
                                     std::uint64_t size, const base::DecodeSink& sink);

// A member's outcome with its words, as the LZH and ZOO members report it:
// a read of `packed` that failed is the reason whatever the decoder made of
// it; then the decoder's `status`, and on success whether the CRC-16 agreed.
base::DecodeStatus WordedMemberStatus(const base::InputReader& packed,
                                      base::DecodeStatus::Code status, bool crc_agrees);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_LZSS_HUFFMAN_H_
