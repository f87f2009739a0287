// Expanding ZIP members stored with methods 2 to 5, "reduced" with
// compression factor 1 to 4. The data opens with a follower set for every
// byte value (the bytes that most often came after it), from byte 255 down to
// byte 0: a 6-bit count of at most 32 and that many 8-bit bytes. Each byte of
// the intermediate stream is then either a flag bit 0 and an index into the
// set of the previous intermediate byte, or (flag 1, or when that set is
// empty) the byte itself. The intermediate stream holds the member's bytes
// with repeats written as 90h followed by a length/distance pair; 90h 00h is
// a single 90h. The factor sets how many bits of the first pair byte belong
// to the distance. Everything is read least significant bit first.
#ifndef DISKMENU_ARCHIVE_ZIP_UNREDUCE_H_
#define DISKMENU_ARCHIVE_ZIP_UNREDUCE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/zip/legacy_output.h"
#include "base/archive_input.h"
#include "base/decode_status.h"

namespace zip {

// Hands `sink` the first `size` bytes that the reduced data read from `in`
// expands to, in pieces of at most 64 KB; memory is the follower sets and
// the output window whatever the size. `factor` is the method number minus
// 1 (1..4). kOk: the sink took exactly `size` bytes (the caller checks the
// CRC); a repeat that reaches back before the first byte repeats zeros
// there. kTruncated: `in` ended first (in.error() tells a read failure).
// kCorrupt: a factor outside 1..4, a follower set of more than 32 bytes, or
// an index past the end of its set. kStopped: the sink refused.
base::DecodeStatus Unreduce(base::InputReader& in, int factor, std::uint64_t size,
                            const base::DecodeSink& sink);

// The same a window at a time: each Resume goes on from where the last
// one paused. `in` and `sink` must outlive the decoder.
std::unique_ptr<LegacyDecoder> MakeUnreducer(base::InputReader& in, int factor, std::uint64_t size,
                                             const base::DecodeSink& sink);

// The same over data in memory: replaces `out` with what the data expands
// to (on failure, what was expanded before it).
base::DecodeStatus Unreduce(std::string_view in, int factor, std::uint64_t size, std::string& out);

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_UNREDUCE_H_
