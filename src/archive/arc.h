// Reading ARC archives: the member directory and the member decoders.
//
// An ARC archive is a chain of members, each a header that begins with the
// byte 1Ah followed by the member's packed data; the header "1Ah 00h" ends the
// archive. A header holds the method byte, a 13-byte NUL-terminated name, the
// packed size, the DOS date and time, the CRC-16 of the unpacked data and,
// except for the oldest stored form (method 1), the unpacked size. All numbers
// are little-endian.
//
// Methods: 1 and 2 stored, 3 packed (run-length encoding with 90h as the
// repeat marker), 4 squeezed (Huffman coding of the packed form), 5 to 7
// crunched with the old fixed 12-bit LZW whose codes are hash-table slots (6
// and 7 of the packed form; 7 with the faster hash), 8 crunched with dynamic
// 9 to 12-bit LZW of the packed form, 9 squashed with dynamic 9 to 13-bit LZW.
// Methods 20 and above are comments, informational items and subdirectories;
// the directory leaves them out.
//
// Nothing here reads past the image, allocates by a size that the archive
// declares, or writes more than a member's declared size.
#ifndef DISKMENU_ARCHIVE_ARC_H_
#define DISKMENU_ARCHIVE_ARC_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_input.h"
#include "base/decode_status.h"
#include "base/read_status.h"

namespace archives {

struct ArcEntry {
  std::string name;  // the stored name, CP437 bytes, at most 12 of them
  int method = 0;
  std::uint32_t packed_size = 0, size = 0;  // size is packed_size for method 1
  std::uint16_t crc = 0, dos_date = 0, dos_time = 0;
  std::uint64_t data_offset = 0;  // offset of the packed data in the archive
};

// Members of an ARC image; skips a self-extractor stub in front (resync:
// scan for 0x1A followed by a plausible header).
//
// When the image does not begin with 1Ah, the archive is taken to start at
// the first 1Ah that is followed by a complete member header with a method
// of 1 to 11, a printable name, packed data that lies within the image and
// either the next 1Ah or the end of the image right after that data.
//
// The result lists every member in archive order, with an ok status when
// the chain is whole (an image that ends right after a member's data,
// without the end marker, is accepted; bytes after the end marker are
// ignored). On a damaged image the status holds a one-line reason and the
// entries are the members before the damage, each complete within the
// image: kDamaged, or kUnreadable when there are none (so also for an image
// that holds no member at all, "not an ARC archive").
struct ArcDirectory {
  std::vector<ArcEntry> entries;
  base::ReadStatus status;
};
ArcDirectory ReadArcDirectory(base::ArchiveInput& archive);
ArcDirectory ReadArcDirectory(std::string_view image);

// The lowest offset below `limit` where a chain of complete member headers
// starts that walks to the end marker (or to the exact end of the archive),
// as a self-extractor's archive does behind its stub.
std::optional<std::uint64_t> FindArcStart(base::ArchiveInput& archive,
                                          std::uint64_t limit);

// Decodes one member, handing its bytes to `sink` in pieces of at most
// 64 KB as they come (memory is the method's tables and fixed buffers,
// whatever the member's size), and checks its CRC-16.
//
// On ok() the sink took exactly entry.size bytes whose CRC-16 is entry.crc.
// On failure (packed data outside the archive or unreadable, an unknown
// method, malformed or truncated data, data that decodes to another size, a
// CRC mismatch, the sink refusing: kStopped) what the sink took must not be
// kept; why() gives the reason in one line.
// The packed data is read through a buffer of `read_buffer` bytes.
base::DecodeStatus DecodeArcEntry(base::ArchiveInput& archive, const ArcEntry& entry,
                                  const base::DecodeSink& sink,
                                  std::size_t read_buffer = base::InputReader::kDefaultBuffer);

// The same over an archive in memory, collecting the member into `out`
// (empty on failure).
base::DecodeStatus DecodeArcEntry(std::string_view image, const ArcEntry& entry, std::string& out);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_ARC_H_
