// The chain of LZH member headers, walked by ourselves before liblhasa
// decodes anything: where the archive starts in a file (behind a
// self-extractor stub of any length, whatever text the stub holds), where
// each member's header and data lie, and whether the chain reaches a proper
// end. liblhasa stops quietly at a header it cannot read, which would make a
// damaged archive look complete.
//
// A header counts only when its structure checks out: the method field
// "-xxx-", a level of 0 to 3, sizes that fit, and for levels 0 and 1 the
// header checksum, for level 2 the header CRC-16 when the header carries one.
#ifndef DISKMENU_ARCHIVE_LZH_HEADERS_H_
#define DISKMENU_ARCHIVE_LZH_HEADERS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/archive_input.h"

namespace archives {

// One member header that checks out.
struct LzhHeaderSpan {
  std::uint64_t offset = 0;       // first byte of the header
  std::uint64_t header_size = 0;  // the header with its extended headers
  std::uint64_t next = 0;         // just past the member's packed data
};

// The header at `at` when its structure checks out (a header cut short by
// the end of the archive, or one that cannot be read, does not).
std::optional<LzhHeaderSpan> ReadLzhHeaderAt(base::ArchiveInput& archive,
                                             std::uint64_t at);

// The lowest offset below `limit` where an LZH member header checks out.
std::optional<std::uint64_t> FindLzhStart(base::ArchiveInput& archive,
                                          std::uint64_t limit);

// The headers from `start` to where the chain ends.
struct LzhWalk {
  enum class End {
    kProper,     // an end byte, the end of the file, or 1Ah/00h padding
    kDamaged,    // bytes that are no header where the next one should be
    kCutInData,  // the file ends inside the last member's packed data
  };
  std::vector<LzhHeaderSpan> members;
  End end = End::kProper;
  std::uint64_t stop = 0;  // where the walk stopped: the end of what is usable
};

LzhWalk WalkLzh(base::ArchiveInput& archive, std::uint64_t start);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_LZH_HEADERS_H_
