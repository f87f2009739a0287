// The extractors of the command interpreter: ZIP with our own container
// reader, LZH with liblhasa, ARC and ARJ with our own decoders. Each reads
// the archive at offsets through bounded buffers, so memory does not follow the archive's size, and reports
// through the Extraction run it is given; archive/archive_formats.h gives each
// its format's row.
#ifndef DISKMENU_ARCHIVE_EXTRACTORS_H_
#define DISKMENU_ARCHIVE_EXTRACTORS_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/archive_input.h"
#include "archive/extraction.h"
#include "archive/zip/zip_reader.h"

namespace cmd {

// Where a ZIP archive starts (read from its directory at the end of the
// file), when that is below `limit`.
std::optional<std::uint64_t> FindZipArchive(base::ArchiveInput& archive, std::uint64_t limit);

// Why a ZIP member is not unpacked before its data is read (a link or
// device, a folder entry with data, encryption, the reader's problem), or
// "".
std::string ZipRefusal(const zip::ZipMember& member);

void ExtractZip(base::ArchiveInput& archive, Extraction& run);
void ExtractLzh(base::ArchiveInput& archive, Extraction& run);
void ExtractArc(base::ArchiveInput& archive, Extraction& run);
void ExtractArj(base::ArchiveInput& archive, Extraction& run);

}  // namespace cmd

#endif  // DISKMENU_ARCHIVE_EXTRACTORS_H_
