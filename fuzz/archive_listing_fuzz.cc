// Any bytes as an archive through the listing, its DOS-style listings and
// its test: every format's lister on the same bytes (not only the one
// detected), each member read up to a bound and decoded whole. No crash, no
// member read past the bound, a member that reads whole gives exactly its
// listed size, and a test that passes only when every member decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "base/archive_input.h"
#include "archive/archive_formats.h"
#include "archive/archive_listing.h"
#include "archive/archive_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::MemoryInput input(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const archives::ArchiveFormat& format : archives::ArchiveFormats()) {
    const archives::ArchiveListing listing = archives::ListArchive(input, format);
    std::ostringstream out;
    archives::PrintListing(listing, out);
    bool all_whole = listing.damage.empty();
    bool bounded = false;  // a member stopped at the bound: its outcome is not known
    for (std::size_t i = 0; i < listing.members.size(); ++i) {
      const archives::MemberBytes part = archives::ReadMember(input, listing, i, 100);
      if (part.bytes.size() > 100) std::abort();
      std::uint64_t produced = 0;
      const base::DecodeStatus status =
          archives::DecodeMember(input, listing, i, [&](std::string_view piece) {
            produced += piece.size();
            return produced <= (1u << 22);
          });
      const archives::ListedMember& member = listing.members[i];
      if (status.ok() && !member.is_folder && produced != member.size) std::abort();
      if (status == base::DecodeStatus::kStopped) bounded = true;
      if (!status.ok()) all_whole = false;
    }
    const int tested = archives::TestArchive(input, listing, format.keeps_folders, "FUZZ", out);
    // A test may fail a member whose data is whole (for its name), never pass
    // one that did not decode.
    if (tested == 0 && !all_whole && !bounded) std::abort();
  }
  return 0;
}
