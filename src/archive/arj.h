// Reading ARJ archives: the main header and the member headers.
//
// An ARJ archive is a chain of headers, each the ID bytes 60h EAh, a 16-bit
// size (at most 2600; 0 ends the archive), the basic header of that size,
// its CRC-32, and extended headers (a 16-bit size, the data and its CRC-32,
// until a size of 0). The first header is the archive's main header; each
// one after it is a member, followed by the member's packed data. A basic
// header opens with a fixed part (its own size first, then version, host
// system, flags, method, file type, DOS date and time, packed and original
// size, CRC-32 of the data, file mode, and the first and last chapter the
// member belongs to), then the NUL-terminated name and comment. All numbers
// are little-endian. The main header's byte 29 is the archive's last
// chapter: 0 for an archive without chapters. The date field is a DOS date
// and time, except from Unix hosts, whose arj stores Unix time there.
//
// A self-extractor is a DOS program with an archive behind it: the archive
// starts at the first 60h EAh that opens a main header whose CRC is right.
#ifndef DISKMENU_ARCHIVE_ARJ_H_
#define DISKMENU_ARCHIVE_ARJ_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_input.h"
#include "base/read_status.h"

namespace archives {

// Header flags.
inline constexpr int kArjGarbled = 0x01;  // encrypted with a password
inline constexpr int kArjVolume = 0x04;   // continues in the next volume
inline constexpr int kArjExtFile = 0x08;  // continued from the previous volume

// Host systems whose arj stores Unix time and the host's names.
inline constexpr int kArjHostUnix = 2, kArjHostNext = 8;

// File types.
inline constexpr int kArjBinary = 0, kArjText = 1, kArjComment = 2,
                     kArjDirectory = 3, kArjLabel = 4, kArjChapter = 5,
                     kArjUnixSpecial = 6;  // a link or device (arj on Unix)

struct ArjEntry {
  std::string name;  // stored name as stored ('/' or '\' between folders)
  int flags = 0, method = 0, file_type = 0, host_os = 0;
  std::uint32_t packed_size = 0, size = 0, crc = 0;
  std::uint32_t date_time = 0;  // DOS time in the low half, date in the high; or Unix time
  int first_chapter = 0, last_chapter = 0;
  // Of a part of a file split across volumes (kArjExtFile): where in the
  // file this part's bytes begin. Each part is packed on its own and its
  // CRC is of its own bytes.
  std::uint32_t ext_position = 0;
  std::uint64_t data_offset = 0;  // where the packed data starts in the file

  // Made by arj on a Unix host (Unix or NeXT): the name is the host's bytes
  // and the date field Unix time.
  bool made_on_unix() const;
  // The file's modification time as arj x sets it, Unix seconds: the Unix
  // time of a Unix host, else the DOS date and time as local time.
  std::int64_t modification_time() const;
  // The stored name as CP437 (UTF-8 from Unix read as such).
  std::string cp437_name() const;
};

struct ArjArchive {
  std::uint64_t start = 0;  // offset of the main header
  int flags = 0;          // the main header's flags (kArjVolume: one volume of several)
  int chapter = 0;        // the last chapter; 0 when the archive has none
  std::vector<ArjEntry> entries;  // in archive order

  // Whether the entry is a file or folder the archive holds now: labels of
  // the disk and of chapters name none; of an archive with chapters, only
  // entries whose chapters reach the last one count (a file changed or
  // deleted later has an older range).
  bool HoldsNow(const ArjEntry& entry) const;
};

// Where the archive's main header starts: offset 0, or behind a stub the
// first header ID that opens a main header with a correct CRC. Only starts
// below `limit` are looked for.
std::optional<std::uint64_t> FindArjArchive(base::ArchiveInput& archive,
                                            std::uint64_t limit = UINT64_MAX);

// Reads the main header and every member header. Ok when the chain is
// whole up to the end marker; otherwise a one-line reason, with
// archive->entries the members before the damage, each with its packed
// data inside the file: kDamaged, or kUnreadable when there are none
// ("not an ARJ archive" when no main header is found).
base::ReadStatus ReadArjArchive(base::ArchiveInput& input, ArjArchive* archive);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_ARJ_H_
