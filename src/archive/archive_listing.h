// What an archive holds, for listing and testing it, for reading one
// member without unpacking the rest, and for unpacking it: every archive or
// self-extractor of the format table. Each walks the format's one reader
// (archive/member_reader.h), so a listing never shows what extraction would
// not find.
//
// A damaged archive lists the members that could be read before the damage
// and says why the rest could not. Only ExtractArchive and ExtractMembers
// write anything.
#ifndef DISKMENU_ARCHIVE_ARCHIVE_LISTING_H_
#define DISKMENU_ARCHIVE_ARCHIVE_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_input.h"
#include "base/decode_status.h"
#include "archive/member_filter.h"
#include "archive/member_reader.h"

namespace archives {

struct ArchiveFormat;
class Extraction;

// The members of one archive, in archive order.
struct ArchiveListing {
  const ArchiveFormat* format = nullptr;  // nullptr: not an archive we read
  std::vector<ListedMember> members;
  // "" when the archive reads whole; otherwise one line saying why it is
  // not an archive or why what follows the members listed cannot be read
  // ("the central directory is damaged", "not an LZH archive").
  std::string damage;
  std::string comment;  // the ZIP archive comment, CP437; "" for the others
  // The reader the members came from, for their data; shared by the
  // copies of a listing.
  std::shared_ptr<const MemberReader> source;
};

// Lists the archive in `input`, of the format DetectArchive finds (also
// behind a self-extractor stub). An input that is no archive gives no
// format, no members and a reason in `damage`.
ArchiveListing ListArchive(base::ArchiveInput& input);
// The same for an archive of a format known already (the command named it).
ArchiveListing ListArchive(base::ArchiveInput& input, const ArchiveFormat& format);

// Unpacks every member of the archive, of a format known already, through
// the run: each member's name checked, a refused one reported, the others
// written, then what the reader found wrong with the archive.
// With a filter, only the members it picks; a pattern that picked
// nothing is then said ("No member matches README.DOC.") and fails the run.
void ExtractArchive(base::ArchiveInput& input, const ArchiveFormat& format, Extraction& run,
                    MemberFilter* filter = nullptr);
// The same over a reader opened already.
void ExtractMembers(base::ArchiveInput& input, const MemberReader& reader, Extraction& run,
                    MemberFilter* filter = nullptr);
// The patterns of `filter` that picked nothing, each said in the
// run's words and failing it.
void ReportUnmatched(const MemberFilter& filter, Extraction& run);

// The index of the member whose DOS path is `dos_path` ("FILE_ID.DIZ",
// "DOCS\README.TXT"), compared without regard to case; nullopt when there
// is none or it is a folder.
std::optional<std::size_t> FindMember(const ArchiveListing& listing,
                                      std::string_view dos_path);

// Decodes member `index`, handing its data to `sink` in pieces (sink
// returns false to stop): ok when the member came out whole with its
// declared size and the right CRC; otherwise the failure, whose why() has
// the words the extractors print ("CRC error", "data is truncated"). A
// member whose `problem` is set is not decoded: kUnsupported with its
// problem. kStopped when the sink stopped it.
base::DecodeStatus DecodeMember(base::ArchiveInput& input, const ArchiveListing& listing,
                                std::size_t index, const base::DecodeSink& sink);

// One member's first bytes, for showing it: up to `limit` of them.
struct MemberBytes {
  std::string bytes;    // the first min(size, limit) bytes decoded
  bool whole = false;   // all of the member, its CRC checked
  std::string failure;  // "" unless decoding failed before `limit` bytes
};
MemberBytes ReadMember(base::ArchiveInput& input, const ArchiveListing& listing,
                       std::size_t index, std::size_t limit);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_ARCHIVE_LISTING_H_
