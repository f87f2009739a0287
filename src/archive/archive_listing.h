// What an archive holds, for listing and testing it and for reading one
// member without unpacking the rest: every archive or self-extractor the
// extractors read (ZIP, LZH, ARC, ARJ). The members come from the same
// header readers the extractors use, and a member's bytes from the same
// decoders, CRC checked, so a listing never shows what extraction would not
// find.
//
// A damaged archive lists the members that could be read before the damage
// and says why the rest could not. Nothing here writes anything.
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

namespace cmd {

struct ArchiveFormat;

struct ListedMember {
  // The stored path as the DOS view shows it: CP437 bytes, '\' between
  // folders (a UTF-8 name made on Unix is converted, a character CP437
  // lacks shown as '_').
  std::string name;
  std::uint64_t size = 0;         // original size
  std::uint64_t packed_size = 0;  // bytes of packed data in the archive
  // The method as the archive's own program names it: "Deflated",
  // "Shrunk", "Reduced3", "Imploded", "Stored" (ZIP); "-lh5-" (LZH);
  // "Crunched", "Squashed", "Squeezed", "Packed", "Stored" (ARC); "4" ...
  // (ARJ).
  std::string method;
  std::uint16_t dos_date = 0, dos_time = 0;  // as stored, or local time
  std::uint32_t crc = 0;                     // CRC-32 (ZIP, ARJ), CRC-16 (LZH, ARC)
  bool is_folder = false;
  // Why extraction would not unpack this member, or "": a link or device,
  // an unknown method, split across volumes, overlapping another member.
  // An encrypted member carries "encrypted".
  std::string problem;
};

// Hands out one member's data: the format's own decoder over what its
// header reader found.
class MemberSource {
 public:
  virtual ~MemberSource() = default;
  // As DecodeMember below, for a member whose `problem` is empty.
  virtual base::DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                                    const base::DecodeSink& sink) const = 0;
};

// The members of one archive, in archive order.
struct ArchiveListing {
  const ArchiveFormat* format = nullptr;  // nullptr: not an archive we read
  std::vector<ListedMember> members;
  // "" when the archive reads whole; otherwise one line saying why it is
  // not an archive or why what follows the members listed cannot be read
  // ("the central directory is damaged", "not an LZH archive").
  std::string damage;
  std::string comment;  // the ZIP archive comment, CP437; "" for the others
  // What the decoders need of each member; shared by the copies of a
  // listing.
  std::shared_ptr<const MemberSource> source;
};

// Lists the archive in `input`, of the format DetectArchive finds (also
// behind a self-extractor stub). An input that is no archive gives no
// format, no members and a reason in `damage`.
ArchiveListing ListArchive(base::ArchiveInput& input);
// The same for an archive of a format known already (the command named it).
ArchiveListing ListArchive(base::ArchiveInput& input, const ArchiveFormat& format);

// Each format's own lister, for its row of the format table: the listing
// without its format filled in.
ArchiveListing ListZipMembers(base::ArchiveInput& input);
ArchiveListing ListLzhMembers(base::ArchiveInput& input);
ArchiveListing ListArcMembers(base::ArchiveInput& input);
ArchiveListing ListArjMembers(base::ArchiveInput& input);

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

}  // namespace cmd

#endif  // DISKMENU_ARCHIVE_ARCHIVE_LISTING_H_
