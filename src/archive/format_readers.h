// Each archive format's own part, for its row of archive/archive_formats.h:
// where its archive starts, its reader (archive/member_reader.h) and the
// listing columns of its DOS program. ZIP is read by our own container
// reader, LZH through liblhasa, ARC and ARJ by our own decoders; each reads
// the archive at offsets through bounded buffers, so memory does not follow
// the archive's size.
#ifndef DISKMENU_ARCHIVE_FORMAT_READERS_H_
#define DISKMENU_ARCHIVE_FORMAT_READERS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "base/archive_input.h"
#include "archive/arc.h"
#include "archive/arj.h"
#include "archive/lzh_headers.h"
#include "archive/zoo.h"
#include "archive/member_reader.h"
#include "archive/zip/zip_reader.h"

namespace archives {

struct ArchiveListing;

// Where a ZIP archive starts (read from its directory at the end of the
// file), when that is below `limit`.
std::optional<std::uint64_t> FindZipArchive(base::ArchiveInput& archive, std::uint64_t limit);

// Why a ZIP member is not unpacked before its data is read (a link or
// device, a folder entry with data, encryption, the reader's problem), or
// "".
std::string ZipRefusal(const zip::ZipMember& member);

std::unique_ptr<MemberReader> OpenZipReader(base::ArchiveInput& input);
std::unique_ptr<MemberReader> OpenLzhReader(base::ArchiveInput& input);
std::unique_ptr<MemberReader> OpenArcReader(base::ArchiveInput& input);
std::unique_ptr<MemberReader> OpenArjReader(base::ArchiveInput& input);
std::unique_ptr<MemberReader> OpenZooReader(base::ArchiveInput& input);
std::unique_ptr<MemberReader> Open7zReader(base::ArchiveInput& input);
std::unique_ptr<MemberReader> OpenRarReader(base::ArchiveInput& input);
std::unique_ptr<MemberReader> OpenCabReader(base::ArchiveInput& input);
std::unique_ptr<MemberReader> OpenTarReader(base::ArchiveInput& input);

// Where a 7z, RAR, CAB or tar archive starts: at 0 when the file opens with
// its signature (a compressed tar: when a tar header comes out of it).
std::optional<std::uint64_t> Find7zArchive(base::ArchiveInput& archive, std::uint64_t limit);
std::optional<std::uint64_t> FindRarArchive(base::ArchiveInput& archive, std::uint64_t limit);
std::optional<std::uint64_t> FindCabArchive(base::ArchiveInput& archive, std::uint64_t limit);
std::optional<std::uint64_t> FindTarArchive(base::ArchiveInput& archive, std::uint64_t limit);

// PKUNZIP -v, LHA l, ARC v and ARJ l.
void PrintZipListing(const ArchiveListing& listing, std::ostream& out);
void PrintLzhListing(const ArchiveListing& listing, std::ostream& out);
void PrintArcListing(const ArchiveListing& listing, std::ostream& out);
void PrintArjListing(const ArchiveListing& listing, std::ostream& out);
// ZOO l, and the columns 7Z l, UNRAR l, EXTRACT /D and TAR t share.
void PrintZooListing(const ArchiveListing& listing, std::ostream& out);
void PrintLibarchiveListing(const ArchiveListing& listing, std::ostream& out);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_FORMAT_READERS_H_
