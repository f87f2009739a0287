// The extractors of the command interpreter: ZIP with our own container
// reader, LZH with liblhasa, ARC and ARJ with our own decoders. Each reads
// the archive at offsets through bounded buffers, so memory does not follow
// the archive's size, and reports through the Extraction run it is given.
#ifndef DISKMENU_CMD_EXTRACTORS_H_
#define DISKMENU_CMD_EXTRACTORS_H_

#include "base/archive_input.h"
#include "cmd/extraction.h"

namespace cmd {

enum class ArchiveKind { kNone, kZip, kLzh, kArc, kArj };

// What kind of archive the file holds, also behind a self-extractor stub;
// kNone for anything else (a plain DOS program).
ArchiveKind DetectArchive(base::ArchiveInput& archive);

void ExtractZip(base::ArchiveInput& archive, Extraction& run);
void ExtractLzh(base::ArchiveInput& archive, Extraction& run);
void ExtractArc(base::ArchiveInput& archive, Extraction& run);
void ExtractArj(base::ArchiveInput& archive, Extraction& run);

}  // namespace cmd

#endif  // DISKMENU_CMD_EXTRACTORS_H_
