// 7z, RAR, CAB and tar: one reader over libarchive's walk for the four
// (archive/libarchive_reader.h), and the listing columns they share; folders
// kept when unpacked.
#include <algorithm>
#include <cinttypes>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/format_readers.h"
#include "archive/libarchive_reader.h"
#include "archive/member_name.h"
#include "archive/safe_writer.h"
#include "archive/seven_zip_header.h"
#include "archive/zip/inflater.h"
#include "base/cp437.h"
#include "base/little_endian.h"

namespace archives {
namespace {

// The CRC-32 of each file header of a RAR archive of the format version 4
// (RAR 2.x and 3.x), in order, where the header carries one for the whole
// file (nullopt for a part of a file split across volumes): libarchive
// does not check a stored member's CRC, so it is checked here. Empty when
// the archive is of another version or its blocks cannot be walked.
std::vector<std::optional<std::uint32_t>> Rar4FileCrcs(base::ArchiveInput& input) {
  std::vector<std::optional<std::uint32_t>> crcs;
  std::uint64_t at = 7;  // past the marker block
  std::string block(32, '\0');
  for (int guard = 0; guard < 1 << 20; ++guard) {
    base::Result<std::size_t> got = input.ReadAt(at, block.data(), block.size());
    if (!got.ok() || *got < 7) return crcs;
    const auto type = static_cast<unsigned char>(block[2]);
    const std::uint16_t flags = base::LoadLe16(block, 3);
    const std::uint16_t header_size = base::LoadLe16(block, 5);
    if (header_size < 7) return {};
    std::uint64_t data_size = 0;
    if (type == 0x74) {
      if (*got < 32) return {};
      data_size = base::LoadLe32(block, 7);
      // Bits 0 and 1: continued from the last volume, or in the next one.
      if ((flags & 3) != 0) {
        crcs.push_back(std::nullopt);
      } else {
        crcs.push_back(base::LoadLe32(block, 16));
      }
    } else if ((flags & 0x8000) != 0) {
      if (*got < 11) return {};
      data_size = base::LoadLe32(block, 7);
    }
    if (type == 0x7B) return crcs;
    at += header_size + data_size;
  }
  return {};
}

// libarchive walks an archive once, forward: the headers are read when the
// reader opens, and the data by a second walk that goes on from member to
// member as extraction asks for them in order (started afresh when a member
// before the last one is asked for).
class LibarchiveMembers final : public MemberReader {
 public:
  LibarchiveMembers(base::ArchiveInput& input, LibarchiveFormat format) : format_(format) {
    // A 7z decoder allocates the dictionary its folder declares before it
    // decodes a byte: one past the bound is refused, never allocated.
    std::optional<SevenZipMemory> memory;
    if (format == LibarchiveFormat::kSevenZip) memory = ReadSevenZipMemory(input);
    if (memory && memory->header > kMaxDecoderMemory) {
      status_ = {ReadStatus::kUnreadable,
                 "its header is packed with " + DecoderMemoryRefusal(memory->header)};
      return;
    }
    std::string error;
    std::unique_ptr<LibarchiveReader> walk = LibarchiveReader::Open(input, format, &error);
    if (walk == nullptr) {
      status_ = {ReadStatus::kUnreadable, error};
      return;
    }
    LibarchiveMember member;
    while (walk->Next(member)) members_.push_back(member);
    if (!walk->damage().empty()) {
      status_ = {members_.empty() ? ReadStatus::kUnreadable : ReadStatus::kDamaged,
                 walk->damage()};
    } else if (members_.empty()) {
      status_ = {ReadStatus::kUnreadable, "no members"};
    }
    if (memory && memory->files.size() == members_.size()) {
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (memory->files[i] > kMaxDecoderMemory && members_[i].refusal.empty()) {
          members_[i].refusal = DecoderMemoryRefusal(memory->files[i]);
        }
      }
    }
    if (format == LibarchiveFormat::kRar) {
      // Every member, a folder too, has a file header of its own: the CRCs
      // line up with the members by order (when the counts differ, none
      // is checked here).
      std::vector<std::optional<std::uint32_t>> crcs = Rar4FileCrcs(input);
      if (crcs.size() == members_.size()) file_crcs_ = std::move(crcs);
    }
  }

  std::size_t count() const override { return members_.size(); }

  ListedMember Member(std::size_t index) const override {
    const LibarchiveMember& m = members_[index];
    ListedMember member;
    std::string name = m.name;
    while (!name.empty() && name.back() == '/') name.pop_back();
    member.name = Cp437StoredName(name, /*made_on_unix=*/true);
    member.utf8_name = Utf8StoredName(name, /*made_on_unix=*/true);
    std::replace(member.name.begin(), member.name.end(), '/', '\\');
    std::replace(member.utf8_name.begin(), member.utf8_name.end(), '/', '\\');
    member.size = m.size;
    member.method = std::string(LibarchiveFormatName(format_));
    member.verb = "Extracting";
    member.mtime = m.mtime;
    if (m.mtime >= 0) DosTimeFromUnix(m.mtime, &member.dos_date, &member.dos_time);
    member.is_folder = m.is_folder;
    member.problem = m.refusal;
    return member;
  }

  base::DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                            const base::DecodeSink& sink) const override {
    if (data_walk_ == nullptr || next_ > index) {
      std::string error;
      data_walk_ = LibarchiveReader::Open(input, format_, &error);
      next_ = 0;
      if (data_walk_ == nullptr) return {base::DecodeStatus::kReadError, error};
    }
    LibarchiveMember member;
    while (next_ <= index) {
      if (!data_walk_->Next(member)) {
        data_walk_.reset();
        return {base::DecodeStatus::kCorrupt, "the archive no longer reads as it did"};
      }
      ++next_;
    }
    const std::uint64_t limit = members_[index].size_known ? members_[index].size : UINT64_MAX;
    const std::optional<std::uint32_t> want =
        index < file_crcs_.size() ? file_crcs_[index] : std::nullopt;
    std::uint32_t crc = 0;
    base::DecodeStatus status = data_walk_->ReadData(
        [&](std::string_view piece) {
          if (want) crc = zip::Crc32(crc, piece);
          return sink(piece);
        },
        limit);
    if (status.ok() && want && crc != *want) {
      status = base::DecodeStatus(base::DecodeStatus::kCrcMismatch, "CRC error");
    }
    // libarchive gives nothing more after a failure: the next member is
    // reached by a fresh walk.
    if (!status.ok()) data_walk_.reset();
    return status;
  }

 private:
  LibarchiveFormat format_;
  std::vector<LibarchiveMember> members_;
  std::vector<std::optional<std::uint32_t>> file_crcs_;  // RAR: the headers' CRC-32 of each member
  mutable std::unique_ptr<LibarchiveReader> data_walk_;
  mutable std::size_t next_ = 0;  // the member the data walk reaches next
};

template <LibarchiveFormat kFormat>
std::optional<std::uint64_t> FindAt0(base::ArchiveInput& archive, std::uint64_t limit) {
  if (limit == 0 || DetectLibarchiveFormat(archive) != kFormat) return std::nullopt;
  if (kFormat == LibarchiveFormat::kTar) {
    // A gzip, bzip2 or xz stream is a tar only when a tar header comes out.
    std::string error;
    std::unique_ptr<LibarchiveReader> walk = LibarchiveReader::Open(archive, kFormat, &error);
    LibarchiveMember member;
    if (walk == nullptr || !walk->Next(member)) return std::nullopt;
  }
  return 0;
}

template <LibarchiveFormat kFormat>
std::unique_ptr<MemberReader> OpenMembers(base::ArchiveInput& input) {
  return std::make_unique<LibarchiveMembers>(input, kFormat);
}

}  // namespace

std::optional<std::uint64_t> Find7zArchive(base::ArchiveInput& a, std::uint64_t limit) {
  return FindAt0<LibarchiveFormat::kSevenZip>(a, limit);
}
std::optional<std::uint64_t> FindRarArchive(base::ArchiveInput& a, std::uint64_t limit) {
  return FindAt0<LibarchiveFormat::kRar>(a, limit);
}
std::optional<std::uint64_t> FindCabArchive(base::ArchiveInput& a, std::uint64_t limit) {
  return FindAt0<LibarchiveFormat::kCab>(a, limit);
}
std::optional<std::uint64_t> FindTarArchive(base::ArchiveInput& a, std::uint64_t limit) {
  return FindAt0<LibarchiveFormat::kTar>(a, limit);
}
std::unique_ptr<MemberReader> Open7zReader(base::ArchiveInput& input) {
  return OpenMembers<LibarchiveFormat::kSevenZip>(input);
}
std::unique_ptr<MemberReader> OpenRarReader(base::ArchiveInput& input) {
  return OpenMembers<LibarchiveFormat::kRar>(input);
}
std::unique_ptr<MemberReader> OpenCabReader(base::ArchiveInput& input) {
  return OpenMembers<LibarchiveFormat::kCab>(input);
}
std::unique_ptr<MemberReader> OpenTarReader(base::ArchiveInput& input) {
  return OpenMembers<LibarchiveFormat::kTar>(input);
}

void PrintLibarchiveListing(const ArchiveListing& listing, std::ostream& out) {
  const Totals t = TotalsOf(listing);
  PrintLine(out, "   Date      Time    Attr         Size  Name");
  PrintLine(out, "------------------- ----- ------------  ------------------------");
  for (const ListedMember& m : listing.members) {
    const Stamp s = StampOf(m);
    PrintLine(out, Format("%04d-%02d-%02d %02d:%02d:%02d %s %12" PRIu64 "  %s", s.year, s.month, s.day,
                          s.hour, s.minute, s.second, m.is_folder ? "D...." : "....A", m.size,
                          base::Cp437ToUtf8(m.name).c_str()));
  }
  PrintLine(out, "------------------- ----- ------------  ------------------------");
  PrintLine(out, Format("                          %12" PRIu64 "  %" PRIu64 " file%s", t.size, t.files,
                        t.files == 1 ? "" : "s"));
}

}  // namespace archives
