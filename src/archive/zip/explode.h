// Expanding ZIP members stored with method 6, "imploded": a sliding
// dictionary of 4 KB or 8 KB whose output is coded with Shannon-Fano trees.
// The data opens with the trees, each as a byte count minus one and that
// many bytes, every byte a run of (high nibble + 1) symbols of code length
// (low nibble + 1): first the 256-symbol literal tree when there is one, then
// the 64-symbol length tree and the 64-symbol distance tree (the distance's
// upper six bits). Then, least significant bit first: bit 1 and a literal
// (coded, or 8 plain bits without a literal tree), or bit 0 and a match: the
// distance's low 7 (8 KB) or 6 (4 KB) bits, its coded upper bits, and the
// coded length; length 63 takes a further 8-bit addend. The shortest match
// is 3 bytes with a literal tree and 2 without.
#ifndef DISKMENU_ARCHIVE_ZIP_EXPLODE_H_
#define DISKMENU_ARCHIVE_ZIP_EXPLODE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive/zip/legacy_output.h"
#include "base/archive_input.h"
#include "base/decode_status.h"

namespace zip {

// General purpose flag bits of an imploded member.
inline constexpr std::uint16_t kImplode8kDictionary = 1u << 1;
inline constexpr std::uint16_t kImplodeLiteralTree = 1u << 2;

// Hands `sink` the first `size` bytes that the imploded data read from `in`
// expands to, in pieces of at most 64 KB; memory is the trees and the
// output window whatever the size. `general_flags` is the member's general
// purpose bit flag, of which bits 1 (8 KB dictionary) and 2 (three trees)
// count. kOk: the sink took exactly `size` bytes (the caller checks the
// CRC); a match that reaches back before the first byte copies zeros there.
// kTruncated: `in` ended first (in.error() tells a read failure). kCorrupt: a
// tree description that does not give its tree exactly its number of
// symbols, code lengths that overfill the code space, or bits that match no
// code of a tree. kStopped: the sink refused.
base::DecodeStatus Explode(base::InputReader& in, std::uint16_t general_flags, std::uint64_t size,
                           const base::DecodeSink& sink);

// The same a window at a time: each Resume goes on from where the last
// one paused. `in` and `sink` must outlive the decoder.
std::unique_ptr<LegacyDecoder> MakeExploder(base::InputReader& in, std::uint16_t general_flags,
                                            std::uint64_t size, const base::DecodeSink& sink);

// The same over data in memory: replaces `out` with what the data expands
// to (on failure, what was expanded before it).
base::DecodeStatus Explode(std::string_view in, std::uint16_t general_flags, std::uint64_t size,
                           std::string& out);

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_EXPLODE_H_
