// The three extractors of the command interpreter, each over a whole
// archive image in memory (archives on old disks are small): ZIP with our
// own container reader, LZH with liblhasa, ARC with our own decoder. They
// report through the Extraction run they are given.
#ifndef DISKMENU_CMD_EXTRACTORS_H_
#define DISKMENU_CMD_EXTRACTORS_H_

#include <string_view>

#include "cmd/extraction.h"

namespace cmd {

enum class ArchiveKind { kNone, kZip, kLzh, kArc };

// What kind of archive the image holds, also behind a self-extractor stub;
// kNone for anything else (a plain DOS program).
ArchiveKind DetectArchive(std::string_view image);

void ExtractZip(std::string_view image, Extraction& run);
void ExtractLzh(std::string_view image, Extraction& run);
void ExtractArc(std::string_view image, Extraction& run);

}  // namespace cmd

#endif  // DISKMENU_CMD_EXTRACTORS_H_
