// What an archive holds, for listing and testing it and for reading one
// member without unpacking the rest: every archive or self-extractor the
// extractors read (ZIP, LZH, ARC, ARJ). The members come from the same
// header readers the extractors use, and a member's bytes from the same
// decoders, CRC checked, so a listing never shows what extraction would not
// find.
//
// A damaged archive lists the members that could be read before the damage
// and says why the rest could not. Nothing here writes anything.
#ifndef DISKMENU_CMD_ARCHIVE_LISTING_H_
#define DISKMENU_CMD_ARCHIVE_LISTING_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_input.h"
#include "cmd/extractors.h"

namespace cmd {

struct ListedMember {
  // The stored path as the DOS view shows it: CP437 bytes, '\' between
  // folders (a UTF-8 name made on Unix is converted, a character CP437
  // lacks shown as '_').
  std::string name;
  // The same path for a terminal or a host file name: UTF-8.
  std::string shown;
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
  bool encrypted = false;
  // Why extraction would not unpack this member, or "": a link or device,
  // an unknown method, split across volumes, overlapping another member.
  // An encrypted member carries "encrypted".
  std::string problem;
};

// The members of one archive, in archive order.
struct ArchiveListing {
  ArchiveKind kind = ArchiveKind::kNone;  // kNone: not an archive we read
  std::vector<ListedMember> members;
  // "" when the archive reads whole; otherwise one line saying why it is
  // not an archive or why what follows the members listed cannot be read
  // ("the archive's directory is damaged", "not an LZH archive").
  std::string damage;
  std::string comment;  // the ZIP archive comment, CP437; "" for the others

  // What the decoders need of each member, as the header readers gave it;
  // shared by the copies of a listing.
  struct Readers;
  std::shared_ptr<const Readers> readers;
};

// Lists the archive in `input`, of the kind DetectArchive finds (also
// behind a self-extractor stub). An input that is no archive gives kind
// kNone, no members and a reason in `damage`.
ArchiveListing ListArchive(base::ArchiveInput& input);
// The same for an archive of a kind known already (the command named it).
ArchiveListing ListArchive(base::ArchiveInput& input, ArchiveKind kind);

// The index of the member whose DOS path is `dos_path` ("FILE_ID.DIZ",
// "DOCS\README.TXT"), compared without regard to case; nullopt when there
// is none or it is a folder.
std::optional<std::size_t> FindMember(const ArchiveListing& listing,
                                      std::string_view dos_path);

// Decodes member `index`, handing its data to `sink` in pieces (sink
// returns false to stop). "" when the member came out whole with its
// declared size and the right CRC; otherwise the reason, in the words the
// extractors print ("CRC error", "data is truncated", "encrypted"). A
// member whose `problem` is set is not decoded: its problem is the reason.
// "stopped" when the sink stopped it.
std::string DecodeMember(base::ArchiveInput& input, const ArchiveListing& listing,
                         std::size_t index,
                         const std::function<bool(std::string_view)>& sink);

// One member's first bytes, for showing it: up to `limit` of them.
struct MemberBytes {
  std::string bytes;    // the first min(size, limit) bytes decoded
  bool whole = false;   // all of the member, its CRC checked
  std::string failure;  // "" unless decoding failed before `limit` bytes
};
MemberBytes ReadMember(base::ArchiveInput& input, const ArchiveListing& listing,
                       std::size_t index, std::size_t limit);

}  // namespace cmd

#endif  // DISKMENU_CMD_ARCHIVE_LISTING_H_
