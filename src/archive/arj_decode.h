// Expanding ARJ members. Method 0 is stored. Methods 1 to 3 share one
// format (they differ only in how hard the packer looked for matches): a
// 26 KB sliding window whose literals and match lengths share one Huffman
// code of 510 symbols and whose distances have a second code of 17 symbols
// (the bit count of the distance), the codes sent afresh for each block of
// up to 65536 symbols, with the lengths of the first code sent through a
// third code of 19 symbols. Method 4 has no Huffman stage: a literal or a
// match length in a unary-prefixed form of 0 to 7 bits, a distance in one
// of 9 to 13 bits. Bits are read most significant first.
//
// The output goes to a sink in pieces through a window of 256 KB, never the
// whole member at once, so a member of any size takes the same memory. The
// data is checked as it is read: a code that is not a complete prefix code,
// a distance before the first byte, a match past the declared size, or a
// stream that would need bits past its end ends the member with an error.
#ifndef DISKMENU_ARCHIVE_ARJ_DECODE_H_
#define DISKMENU_ARCHIVE_ARJ_DECODE_H_

#include <cstdint>
#include <string>

#include "base/archive_input.h"
#include "base/decode_status.h"
#include "archive/arj.h"

namespace archives {

// Expands the member's data of method `method`, the rest of `packed`'s
// range, into exactly `size` bytes handed to `sink` in order: kOk, kCorrupt
// (malformed data), kTruncated (the packed data ended before `size` bytes
// came out), kStopped (the sink returned false) or kUnsupported (not a
// method 0 to 4). The CRC is the caller's to check; so is packed.error() (a
// read that failed shows here as data that ends early).
base::DecodeStatus DecodeArjData(int method, base::InputReader& packed, std::uint64_t size,
                                 const base::DecodeSink& sink);

// Why a member of a file type that holds data is not unpacked before its
// data is read (a link or device, an unknown type, encrypted, split across
// volumes, an unknown method); "" to unpack it.
std::string ArjRefusal(const ArjEntry& entry);

// Decodes one member of `input` to `sink` and checks its CRC-32: ok when
// it came out whole and right, kStopped when the sink stopped it, otherwise
// the failure with its words ("CRC error", "data ends early", the refusal).
base::DecodeStatus DecodeArjMember(base::ArchiveInput& input, const ArjEntry& entry,
                                   const base::DecodeSink& sink);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_ARJ_DECODE_H_
