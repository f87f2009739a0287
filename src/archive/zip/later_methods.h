// Expanding ZIP members of the methods that came after the DOS archivers,
// through the libraries that define them: method 12, bzip2 (libbz2), and
// method 14, LZMA (liblzma's raw LZMA1 decoder behind ZIP's own four-byte
// header: the version of the packer, then the size and bytes of the LZMA
// properties). Method 9, Deflate64, has a decoder of our own (inflate64.h).
#ifndef DISKMENU_ARCHIVE_ZIP_LATER_METHODS_H_
#define DISKMENU_ARCHIVE_ZIP_LATER_METHODS_H_

#include <cstdint>

#include "base/archive_input.h"
#include "base/decode_status.h"

namespace zip {

// Each hands `sink` the `size` bytes the packed data read from `in` expands
// to, in pieces, and stops there: kOk with exactly `size` bytes out (the
// caller checks the CRC); kTruncated when `in` ends first; kCorrupt when the
// library finds the data damaged, or the stream ends before `size` bytes or
// would go on past them; kNoMemory when the library cannot have the memory
// it needs; kStopped when the sink refused.
base::DecodeStatus Bunzip2(base::InputReader& in, std::uint64_t size,
                           const base::DecodeSink& sink);
// The dictionary is never made larger than the member (no match can reach
// further back than its first byte), so a small member with a large
// dictionary takes little memory.
base::DecodeStatus UnpackLzma(base::InputReader& in, std::uint64_t size,
                              const base::DecodeSink& sink);

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_LATER_METHODS_H_
