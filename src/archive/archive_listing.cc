#include "archive/archive_listing.h"

#include <algorithm>

#include "base/ascii.h"
#include "archive/archive_formats.h"
#include "archive/arc.h"
#include "archive/arj.h"
#include "archive/arj_decode.h"
#include "archive/extractors.h"
#include "archive/lzh_archive.h"
#include "archive/safe_writer.h"
#include "base/cp437.h"
#include "archive/zip/zip_reader.h"

namespace cmd {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

// Each format's members as its header reader gave them, and its decoder.
class ZipSource final : public MemberSource {
 public:
  DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                      const DecodeSink& sink) const override {
    return zip::DecodeZipMember(input, members[index], sink);
  }
  std::vector<zip::ZipMember> members;
};

class LzhSource final : public MemberSource {
 public:
  DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                      const DecodeSink& sink) const override {
    return DecodeLzhMember(input, list, list.members[index], sink);
  }
  LzhMembers list;
};

class ArcSource final : public MemberSource {
 public:
  DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                      const DecodeSink& sink) const override {
    return DecodeArcEntry(input, entries[index], sink);
  }
  std::vector<ArcEntry> entries;
};

class ArjSource final : public MemberSource {
 public:
  DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                      const DecodeSink& sink) const override {
    return DecodeArjMember(input, entries[index], sink);
  }
  std::vector<ArjEntry> entries;
};

// A member under the DOS view of its stored path ('\' between folders).
ListedMember Named(std::string cp437) {
  ListedMember member;
  std::replace(cp437.begin(), cp437.end(), '/', '\\');
  member.name = std::move(cp437);
  return member;
}

std::string ZipMethod(const zip::ZipMember& m) { return zip::ZipMethodName(m); }

std::string ArcMethod(int method) {
  switch (method) {
    case 1: case 2: return "Stored";
    case 3: return "Packed";
    case 4: return "Squeezed";
    case 5: case 6: case 7: case 8: return "Crunched";
    case 9: return "Squashed";
    default: return "Unknown" + std::to_string(method);
  }
}

}  // namespace

ArchiveListing ListZipMembers(base::ArchiveInput& input) {
  ArchiveListing listing;
  auto source = std::make_shared<ZipSource>();
  std::string error;
  const zip::ZipDirectoryStatus status = zip::ReadZipMembers(input, source->members, &error, &listing.comment);
  if (status == zip::ZipDirectoryStatus::kSpansDisks) {
    listing.damage = "the archive spans several disks";
  } else if (status != zip::ZipDirectoryStatus::kRead) {
    listing.damage = error;
  }
  for (const zip::ZipMember& m : source->members) {
    ListedMember member = Named(m.cp437_name());
    member.size = m.size;
    member.packed_size = m.packed_size;
    member.method = ZipMethod(m);
    member.dos_date = m.dos_date;
    member.dos_time = m.dos_time;
    member.crc = m.crc;
    member.is_folder = m.is_folder();
    member.problem = ZipRefusal(m);
    listing.members.push_back(std::move(member));
  }
  listing.source = std::move(source);
  return listing;
}

ArchiveListing ListLzhMembers(base::ArchiveInput& input) {
  ArchiveListing listing;
  auto source = std::make_shared<LzhSource>();
  source->list = ReadLzhMembers(input);
  listing.damage = source->list.damage;
  if (listing.damage.empty() && source->list.cut_short) {
    listing.damage = "the archive ends inside the data of " +
                     base::Cp437ToUtf8(source->list.members.back().name);
  }
  for (const LzhMember& m : source->list.members) {
    ListedMember member = Named(m.name);
    member.size = m.size;
    member.packed_size = m.packed_size;
    member.method = m.method;
    member.dos_date = m.dos_date;
    member.dos_time = m.dos_time;
    member.crc = m.crc;
    member.is_folder = m.is_folder;
    if (!m.link_target.empty()) member.problem = LinkRefusal(m);
    listing.members.push_back(std::move(member));
  }
  listing.source = std::move(source);
  return listing;
}

ArchiveListing ListArcMembers(base::ArchiveInput& input) {
  ArchiveListing listing;
  auto source = std::make_shared<ArcSource>();
  source->entries = ReadArcDirectory(input, &listing.damage);
  if (source->entries.empty() && listing.damage.empty()) listing.damage = "not an ARC archive";
  for (const ArcEntry& e : source->entries) {
    ListedMember member = Named(e.name);
    member.size = e.size;
    member.packed_size = e.packed_size;
    member.method = ArcMethod(e.method);
    member.dos_date = e.dos_date;
    member.dos_time = e.dos_time;
    member.crc = e.crc;
    listing.members.push_back(std::move(member));
  }
  listing.source = std::move(source);
  return listing;
}

ArchiveListing ListArjMembers(base::ArchiveInput& input) {
  ArchiveListing listing;
  auto source = std::make_shared<ArjSource>();
  ArjArchive archive;
  if (!ReadArjArchive(input, &archive, &listing.damage)) {
    if (listing.damage.empty()) listing.damage = "not an ARJ archive";
  } else if (archive.flags & kArjVolume) {
    listing.damage = "the archive continues in another volume";
  }
  for (ArjEntry& e : archive.entries) {
    if (!archive.HoldsNow(e)) continue;
    ListedMember member = Named(e.cp437_name());
    member.size = e.size;
    member.packed_size = e.packed_size;
    member.method = std::to_string(e.method);
    if (e.made_on_unix()) {
      DosTimeFromUnix(e.modification_time(), &member.dos_date, &member.dos_time);
    } else {
      member.dos_date = static_cast<std::uint16_t>(e.date_time >> 16);
      member.dos_time = static_cast<std::uint16_t>(e.date_time & 0xFFFF);
    }
    member.crc = e.crc;
    member.is_folder = e.file_type == kArjDirectory;
    if (!member.is_folder) member.problem = ArjRefusal(e);
    listing.members.push_back(std::move(member));
    source->entries.push_back(std::move(e));
  }
  listing.source = std::move(source);
  return listing;
}

ArchiveListing ListArchive(base::ArchiveInput& input) {
  const ArchiveFormat* format = DetectArchive(input);
  if (format == nullptr) {
    ArchiveListing none;
    none.damage = "not an archive";
    return none;
  }
  return ListArchive(input, *format);
}

ArchiveListing ListArchive(base::ArchiveInput& input, const ArchiveFormat& format) {
  ArchiveListing listing = format.lister(input);
  listing.format = &format;
  return listing;
}

std::optional<std::size_t> FindMember(const ArchiveListing& listing, std::string_view dos_path) {
  std::string wanted(dos_path);
  std::replace(wanted.begin(), wanted.end(), '/', '\\');
  wanted = base::AsciiUpper(wanted);
  for (std::size_t i = 0; i < listing.members.size(); ++i) {
    const ListedMember& member = listing.members[i];
    if (!member.is_folder && base::AsciiUpper(member.name) == wanted) return i;
  }
  return std::nullopt;
}

DecodeStatus DecodeMember(base::ArchiveInput& input, const ArchiveListing& listing,
                          std::size_t index, const DecodeSink& sink) {
  if (index >= listing.members.size() || listing.source == nullptr) {
    return {DecodeStatus::kUnsupported, "no such member"};
  }
  const ListedMember& member = listing.members[index];
  if (!member.problem.empty()) return {DecodeStatus::kUnsupported, member.problem};
  if (member.is_folder) return DecodeStatus::kOk;
  bool stopped = false;
  DecodeStatus status = listing.source->Decode(input, index, [&](std::string_view piece) {
    stopped = !sink(piece);
    return !stopped;
  });
  if (stopped) return {DecodeStatus::kStopped, "stopped"};
  if (!status.ok() && status.why().empty()) return {status.code(), "data is corrupt"};
  return status;
}

MemberBytes ReadMember(base::ArchiveInput& input, const ArchiveListing& listing,
                       std::size_t index, std::size_t limit) {
  MemberBytes read;
  bool full = false;
  const DecodeStatus status = DecodeMember(input, listing, index, [&](std::string_view piece) {
    const std::size_t room = limit - read.bytes.size();
    read.bytes.append(piece.substr(0, room));
    // Stopped only once a byte past the limit came: a member of exactly
    // `limit` bytes still gets its CRC checked.
    full = piece.size() > room;
    return !full;
  });
  if (status.ok()) {
    read.whole = true;
  } else if (!full) {
    read.failure = status.why();
  }
  return read;
}

}  // namespace cmd
