// Reading ZOO archives: the member directory and the member decoders.
//
// A ZOO archive opens with a text line ("ZOO 2.10 Archive.") padded to 20
// bytes, the tag FDC4A7DCh, the offset of the first directory entry and
// its negation (a check). Directory entries form a chain, each starting
// with the same tag and giving the offset of the next entry and of its
// member's data; an entry whose next offset is 0 ends the chain. An entry
// holds the method, the DOS date and time, the CRC-16 of the data, both
// sizes, a deleted flag, the offset and size of a comment and an 8.3 name;
// entries of type 2 add a variable part with the long name and the folder
// ('/' between folders). All numbers are little-endian.
//
// Methods: 0 stored, 1 LZW (9 to 13-bit codes, least significant bit
// first, 256 clears the table, 257 ends the data), 2 the -lh5- coding of
// LZH archives.
//
// Nothing here reads past the image, allocates by a size the archive
// declares, or writes more than a member's declared size.
#ifndef DISKMENU_ARCHIVE_ZOO_H_
#define DISKMENU_ARCHIVE_ZOO_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/archive_input.h"
#include "base/decode_status.h"
#include "base/read_status.h"

namespace archives {

struct ZooEntry {
  std::string name;     // the stored path: folder + '/' + long name (or the 8.3 name), CP437
  std::string comment;  // the member's comment, CP437, or ""
  int method = 0;
  std::uint32_t packed_size = 0, size = 0;
  std::uint16_t crc = 0, dos_date = 0, dos_time = 0;
  std::uint64_t data_offset = 0;
  bool made_on_unix = false;  // system id 0 (Unix) in a type 2 entry
};

struct ZooDirectory {
  std::vector<ZooEntry> entries;  // in chain order, deleted ones left out
  // Ok when the chain ends properly, else why it stopped: kDamaged, or
  // kUnreadable when no entry came before ("not a ZOO archive").
  base::ReadStatus status;
};

// The start of a ZOO archive below `limit`: 0 when the file opens with the
// archive's header (tag and its checked first-entry offset), nullopt
// otherwise.
std::optional<std::uint64_t> FindZooStart(base::ArchiveInput& archive, std::uint64_t limit);

// The members of the archive. A chain that loops, leaves the archive, or
// holds an entry without its tag stops there with its status saying why;
// the entries before it stand.
ZooDirectory ReadZooDirectory(base::ArchiveInput& archive);

// Why a member is not unpacked before its data is read ("unknown method
// 7"); "" to unpack it.
std::string ZooRefusal(const ZooEntry& entry);

// Decodes one member to `sink` and checks its size and CRC-16: ok when it
// came out whole and right, kStopped when the sink stopped it, otherwise
// the failure with its words ("CRC error", "data is truncated").
base::DecodeStatus DecodeZooMember(base::ArchiveInput& archive, const ZooEntry& entry,
                                   const base::DecodeSink& sink);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_ZOO_H_
