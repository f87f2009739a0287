#include <optional>

#include "cmd/arc.h"
#include "cmd/arj.h"
#include "cmd/extractors.h"
#include "cmd/lzh_headers.h"
#include "zip/zip_reader.h"

namespace cmd {
namespace {

// Where an archive of one kind starts: the lowest offset below `limit` at
// which its structure checks out, or nullopt.
using FindStart = std::optional<std::uint64_t> (*)(base::ArchiveInput& archive,
                                                   std::uint64_t limit);

std::optional<std::uint64_t> ZipStart(base::ArchiveInput& archive, std::uint64_t limit) {
  std::optional<std::uint64_t> start = FindZipStart(archive);
  if (start && *start >= limit) return std::nullopt;
  return start;
}

std::optional<std::uint64_t> ArjStart(base::ArchiveInput& archive, std::uint64_t limit) {
  return FindArjArchive(archive, limit);
}

struct ArchiveFormat {
  ArchiveKind kind;
  FindStart find;
};

// One row per kind of archive a self-extractor may carry. The ZIP row comes
// first: its start is read from the directory at the end of the file, so
// the rows after it only search the part in front of it.
constexpr ArchiveFormat kFormats[] = {
    {ArchiveKind::kZip, ZipStart},
    {ArchiveKind::kLzh, FindLzhStart},
    {ArchiveKind::kArc, FindArcStart},
    {ArchiveKind::kArj, ArjStart},
};

}  // namespace

ArchiveKind DetectArchive(base::ArchiveInput& archive) {
  // A self-extractor holds one archive behind its stub, and that archive may
  // hold other archives stored whole: the one that starts first is the
  // self-extractor's own.
  ArchiveKind kind = ArchiveKind::kNone;
  std::uint64_t lowest = archive.size();
  for (const ArchiveFormat& format : kFormats) {
    std::optional<std::uint64_t> start = format.find(archive, lowest);
    if (start && *start < lowest) {
      lowest = *start;
      kind = format.kind;
    }
  }
  return kind;
}

}  // namespace cmd
