// Expanding ZIP members of method 9, "enhanced deflate": deflate's blocks
// (stored, fixed and dynamic Huffman codes) with a 64 KB window instead of
// 32 KB, distance codes 30 and 31 (14 extra bits each) in use, and length
// code 285 taking 16 extra bits on top of a base of 3 instead of standing
// for 258. Bits are read least significant first, Huffman codes most
// significant bit first, as in deflate.
#ifndef DISKMENU_ARCHIVE_ZIP_INFLATE64_H_
#define DISKMENU_ARCHIVE_ZIP_INFLATE64_H_

#include <cstdint>

#include "base/archive_input.h"
#include "base/decode_status.h"

namespace zip {

// Hands `sink` the `size` bytes that the packed data read from `in` expands
// to, in pieces of at most 128 KB; memory is the window and the code
// tables whatever the size. kOk: the last block ended with exactly `size`
// bytes out (the caller checks the CRC). kTruncated: `in` ended first
// (in.error() tells a read failure). kCorrupt: a reserved block type, a
// stored block whose length check fails, a code that is not a prefix code
// or is incomplete where deflate requires it complete, a distance before
// the first byte, or more bytes than `size`. kStopped: the sink refused.
base::DecodeStatus Inflate64(base::InputReader& in, std::uint64_t size,
                             const base::DecodeSink& sink);

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_INFLATE64_H_
