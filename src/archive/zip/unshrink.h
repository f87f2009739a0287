// Expanding ZIP members stored with method 1, "shrunk": dynamic LZW with
// codes of 9 to 13 bits, least significant bit first. Codes 0-255 stand for
// their byte; code 256 introduces a control code of the current width, where
// 1 widens the following codes by one bit and 2 frees every string that no
// other string extends (the freed codes are reused lowest first). New strings
// take the lowest free code from 257 on; when none is free, none is added.
#ifndef DISKMENU_ARCHIVE_ZIP_UNSHRINK_H_
#define DISKMENU_ARCHIVE_ZIP_UNSHRINK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/zip/legacy_output.h"
#include "base/archive_input.h"
#include "base/decode_status.h"

namespace zip {

// Hands `sink` the first `size` bytes that the shrunk data read from `in`
// expands to, in pieces of at most 64 KB; memory is the code table and the
// output window whatever the size. kOk: the sink took exactly `size` bytes
// (bits left over after them are ignored; the caller checks the CRC).
// kTruncated: `in` ended first (in.error() tells a read failure). kCorrupt:
// a code that is not defined at that point, an unknown control code,
// widening past 13 bits, or a string whose chain of prefixes reaches a freed
// code or loops (possible only after a partial clear). kStopped: the sink
// refused.
base::DecodeStatus Unshrink(base::InputReader& in, std::uint64_t size,
                            const base::DecodeSink& sink);

// The same a window at a time: each Resume goes on from where the last
// one paused. `in` and `sink` must outlive the decoder.
std::unique_ptr<LegacyDecoder> MakeUnshrinker(base::InputReader& in, std::uint64_t size,
                                              const base::DecodeSink& sink);

// The same over data in memory: replaces `out` with what the data expands
// to (on failure, what was expanded before it).
base::DecodeStatus Unshrink(std::string_view in, std::uint64_t size, std::string& out);

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_UNSHRINK_H_
