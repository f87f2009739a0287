// A quick look at a ZIP for the chooser and the catalogues made on the fly,
// which only ask what a ZIP is (a disk with its catalogue, a single image, a
// program with a FILE_ID.DIZ) and read one small member of it. Extraction
// reads the whole central directory and checks every local header; here a
// bounded tail of the file (its last 16 KB, or 64 KB when the end record
// sits behind a longer comment) and at most kPeekDirectoryBytes of the
// directory are read, so a ZIP of 60,000 members costs what one of 1,000
// does, and one of up to 16 KB is a single read: every later read inside
// that tail is served from it.
//
// Only the directory's first members are seen when it is larger; callers
// say so where a verdict would need them all (complete()). ZIP64 archives,
// ones split over disks and ones whose end record or directory does not
// read are no peek (nullopt): callers then read them the full way.
#ifndef DISKMENU_MENU_ZIP_PEEK_H_
#define DISKMENU_MENU_ZIP_PEEK_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/zip/zip_reader.h"
#include "base/archive_input.h"

namespace menu {

// Bytes of a central directory a peek reads at most.
inline constexpr std::size_t kPeekDirectoryBytes = 64 * 1024;

struct ZipPeek {
  // The directory's first members, in its order; their local offsets have
  // a self-extractor stub's length applied, their data offsets are unset.
  std::vector<zip::ZipMember> members;
  std::uint64_t entries = 0;  // members the end record counts
  std::string comment;        // the archive comment (CP437)
  // The input the peek read through, its tail held: read members through it.
  std::shared_ptr<base::ArchiveInput> input;
  // The tail is the whole file: the file itself was let go (its descriptor
  // closed) and the peek reads its members from memory alone, so it may be
  // kept for later without holding a file open.
  bool in_memory = false;
  bool complete() const { return members.size() == entries; }
};

// Peeks kept by the path their ZIP was opened by: in_memory ones only, and
// kMaxBytes of files in all, past which a ZIP is read again when asked for.
struct ZipPeeks {
  static constexpr std::uint64_t kMaxBytes = 8 << 20;
  // Keeps the peek when it is in memory and there is room; says whether.
  bool Keep(const std::string& path, ZipPeek& peek);
  // The peek kept for the path, or null.
  const ZipPeek* Find(const std::string& path) const;

  std::map<std::string, ZipPeek> by_path;
  std::uint64_t bytes = 0;
};

// Peeks at the ZIP in `file`; nullopt when it is none that a peek reads.
std::optional<ZipPeek> PeekZip(std::shared_ptr<base::ArchiveInput> file);

// The first `limit` bytes of a member the peek saw (decoded, its CRC
// checked when it is read whole); nullopt when it cannot be read.
std::optional<std::string> ReadPeekedMember(const ZipPeek& peek, const zip::ZipMember& member,
                                            std::size_t limit);

}  // namespace menu

#endif  // DISKMENU_MENU_ZIP_PEEK_H_
