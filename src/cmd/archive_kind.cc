#include <string>
#include <vector>

#include "cmd/arc.h"
#include "cmd/extractors.h"
#include "cmd/lzh_archive.h"
#include "zip/zip_reader.h"

namespace cmd {

ArchiveKind DetectArchive(base::ArchiveInput& archive) {
  std::vector<ZipMember> members;
  std::string error;
  if (ReadZipDirectory(archive, members, &error) && !members.empty()) {
    return ArchiveKind::kZip;
  }
  if (HoldsLzhArchive(archive)) return ArchiveKind::kLzh;
  // A program is taken for an ARC self-extractor only when the whole chain
  // of members behind its stub reads cleanly.
  error.clear();
  if (!ReadArcDirectory(archive, &error).empty() && error.empty()) {
    return ArchiveKind::kArc;
  }
  if (HoldsArjArchive(archive)) return ArchiveKind::kArj;
  return ArchiveKind::kNone;
}

}  // namespace cmd
