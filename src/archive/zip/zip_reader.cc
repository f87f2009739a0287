#include "archive/zip/zip_reader.h"

#include "base/volume_chain.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <optional>

#include "base/error_code.h"
#include "base/little_endian.h"
#include "base/utf8.h"
#include "base/cp437.h"
#include "archive/zip/explode.h"
#include "archive/zip/inflate64.h"
#include "archive/zip/inflater.h"
#include "archive/zip/later_methods.h"
#include "archive/zip/unreduce.h"
#include "archive/zip/unshrink.h"

namespace zip {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::uint16_t kZip64Extra = 0x0001;
constexpr std::uint16_t kUnicodePathExtra = 0x7075;
constexpr std::uint16_t kExtendedTimestampExtra = 0x5455;
constexpr std::uint16_t kUtf8Flag = 1 << 11;
constexpr std::size_t kChunk = 64 * 1024;
const char kMissingLocalHeader[] = "its local header is missing";

// Marks the members whose [local header, end of data) ranges overlap.
void MarkOverlaps(std::vector<ZipMember>& members,
                  const std::vector<std::uint64_t>& ends) {
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].problem.empty()) order.push_back(i);
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return members[a].local_offset < members[b].local_offset;
  });
  const std::string kOverlap = "overlaps another member of the archive";
  std::size_t reach = members.size();  // the member reaching furthest so far
  for (std::size_t i : order) {
    if (reach != members.size() && members[i].local_offset < ends[reach]) {
      members[i].problem = kOverlap;
      members[reach].problem = kOverlap;
      if (ends[i] > ends[reach]) reach = i;
    } else if (reach == members.size() || ends[i] > ends[reach]) {
      reach = i;
    }
  }
}

std::string ReadFailure(int dos_error) {
  return dos_error == base::kEndOfData ? "the archive is shorter than it was"
                                       : "read error (" + base::DosErrorText(dos_error) + ")";
}

// A read of the packed data that failed (kEndOfData: the archive is
// shorter than it was when its directory was read).
DecodeStatus ReadFailed(int dos_error) {
  return DecodeStatus(DecodeStatus::kReadError, ReadFailure(dos_error));
}

// A decoder's bare outcome in the words of this reader.
DecodeStatus Worded(DecodeStatus status, const base::InputReader& in) {
  switch (status.code()) {
    case DecodeStatus::kOk:
      return status;
    case DecodeStatus::kStopped:
      return DecodeStatus(DecodeStatus::kStopped, "write failed");
    case DecodeStatus::kTruncated:
      if (in.error() != 0) return ReadFailed(in.error());
      return DecodeStatus(DecodeStatus::kTruncated, "data is truncated");
    default:
      return DecodeStatus(status.code(), "data is corrupt");
  }
}

}  // namespace

std::string ZipMember::cp437_name() const {
  return utf8_name ? base::Cp437FromUtf8(name) : name;
}

bool ZipMember::is_folder() const {
  if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return true;
  // The attributes say so too: the DOS directory bit, or a Unix directory.
  if ((external_attributes & 0x10) != 0) return true;
  return (version_made_by >> 8) == 3 && ((external_attributes >> 16) & 0170000) == 0040000;
}

bool ZipMember::is_special() const {
  if ((version_made_by >> 8) != 3) return false;  // only Unix keeps a mode
  std::uint32_t type = (external_attributes >> 16) & 0170000;
  return type != 0 && type != 0100000 && type != 0040000;
}

namespace {

// How one end record and its directory read.
enum class ZipDirectoryStatus {
  kRead,         // the central directory, as the end record describes it
  kDamaged,      // no directory that reads or agrees
  kSpansDisks,   // the end record names a disk other than the first
  kUnsupported,  // ZIP64 members too large for this reader
  kReadError,
};

// What an end record says about the directory.
struct EndRecord {
  std::uint64_t this_disk = 0, directory_disk = 0;
  std::uint64_t entries = 0;
  std::uint64_t cd_size = 0, cd_offset = 0;
  std::uint64_t cd_end = 0;  // where the directory ends
};

// Reads the end record at `end` (its 22 bytes in `record`). A ZIP64 end
// record and its locator just before it (streaming zip output, zip -fz)
// move where the directory ends; their values count only where an ordinary
// field holds FFFFh or FFFFFFFFh, and only when the ZIP64 record is there.
ZipDirectoryStatus ReadEndRecord(base::ArchiveInput& archive, std::uint64_t end,
                                 std::string_view record, EndRecord* out,
                                 std::string* error) {
  out->this_disk = base::LoadLe16(record, 4);
  out->directory_disk = base::LoadLe16(record, 6);
  const std::uint64_t entries_here = base::LoadLe16(record, 8);
  out->entries = base::LoadLe16(record, 10);
  out->cd_size = base::LoadLe32(record, 12);
  out->cd_offset = base::LoadLe32(record, 16);
  out->cd_end = end;
  const bool wide = out->this_disk == 0xFFFF || out->directory_disk == 0xFFFF ||
                    entries_here == 0xFFFF || out->entries == 0xFFFF ||
                    out->cd_size == 0xFFFFFFFF || out->cd_offset == 0xFFFFFFFF;
  std::string zip64;
  if (end >= kZip64LocatorSize + kZip64EndSize) {
    std::string locator;
    if (base::Status read = base::ReadExact(archive, end - kZip64LocatorSize, kZip64LocatorSize,
                                            locator);
        !read.ok()) {
      *error = ReadFailure(read.error());
      return ZipDirectoryStatus::kReadError;
    }
    if (base::LoadLe32(locator, 0) == kZip64LocatorSignature) {
      // Right before its locator, or where the locator says.
      const std::uint64_t candidates[] = {end - kZip64LocatorSize - kZip64EndSize,
                                          base::LoadLe64(locator, 8)};
      for (std::uint64_t at : candidates) {
        if (at > end - kZip64LocatorSize - kZip64EndSize) continue;
        if (base::ReadExact(archive, at, kZip64EndSize, zip64).ok() &&
            base::LoadLe32(zip64, 0) == kZip64EndSignature) {
          out->cd_end = at;
          break;
        }
        zip64.clear();
      }
    }
  }
  // Without a ZIP64 record the fields mean what they say: an archive of
  // exactly 65,535 members holds FFFFh in its counts and needs no ZIP64
  // record (Python's zipfile writes it so), and a directory whose offset or
  // size is wrong does not read as it stands.
  if (wide && !zip64.empty()) {
    out->this_disk = base::LoadLe32(zip64, 16);
    out->directory_disk = base::LoadLe32(zip64, 20);
    out->entries = base::LoadLe64(zip64, 32);
    out->cd_size = base::LoadLe64(zip64, 40);
    out->cd_offset = base::LoadLe64(zip64, 48);
  }
  return ZipDirectoryStatus::kRead;
}

// The extra fields of a central entry that change what it says: ZIP64
// sizes and offset where the ordinary fields hold FFFFFFFFh, a Unicode
// path whose CRC-32 matches the stored name, and the modification time of
// an extended timestamp (flag bit 0; the time, signed 32-bit seconds,
// comes first). False when a ZIP64 value is missing or does not fit.
bool ApplyExtra(std::string_view extra, ZipMember& m, std::uint64_t* local) {
  bool need_size = m.size == 0xFFFFFFFF, need_packed = m.packed_size == 0xFFFFFFFF;
  bool need_local = *local == 0xFFFFFFFF;
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint16_t id = base::LoadLe16(extra, at);
    const std::size_t length = base::LoadLe16(extra, at + 2);
    if (at + 4 + length > extra.size()) break;
    std::string_view data = extra.substr(at + 4, length);
    if (id == kZip64Extra) {
      std::size_t pos = 0;
      auto take = [&](std::uint64_t* value) {
        if (pos + 8 > data.size()) return false;
        *value = base::LoadLe64(data, pos);
        pos += 8;
        return true;
      };
      std::uint64_t value = 0;
      if (need_size) {
        if (!take(&value) || value > 0xFFFFFFFE) return false;
        m.size = static_cast<std::uint32_t>(value);
        need_size = false;
      }
      if (need_packed) {
        if (!take(&value) || value > 0xFFFFFFFE) return false;
        m.packed_size = static_cast<std::uint32_t>(value);
        need_packed = false;
      }
      if (need_local) {
        if (!take(&value) || value > (std::uint64_t{1} << 62)) return false;
        *local = value;
        need_local = false;
      }
    } else if (id == kExtendedTimestampExtra && data.size() >= 5 && (data[0] & 1) != 0) {
      m.unix_mtime = static_cast<std::int32_t>(base::LoadLe32(data, 1));
    } else if (id == kUnicodePathExtra && data.size() >= 5 && data[0] == 1) {
      const std::uint32_t crc = zip::Crc32(0, m.name);
      std::string_view utf8 = data.substr(5);
      if (base::LoadLe32(data, 1) == crc && base::IsValidUtf8(utf8)) {
        m.name = std::string(utf8);
        m.utf8_name = true;
      }
    }
    at += 4 + length;
  }
  return !need_size && !need_packed && !need_local;
}

// The local headers that a central directory points at, read in the order
// they lie in the archive through one buffer: a directory of many small
// members costs a read per buffer, not one per member, and an archive
// inside a compressed member of a zipped disk is read forward only.
class LocalHeaders {
 public:
  // Headers lie before `end` (the directory's start).
  LocalHeaders(base::ArchiveInput& archive, std::uint64_t end) : archive_(archive), end_(end) {}
  // The local header's fixed part at `at` (at + its size <= end; never
  // before the offset asked for last), or the failure of the read.
  base::Status Read(std::uint64_t at, std::string_view* header) {
    if (at + kLocalSize > start_ + buffer_.size()) {
      start_ = at;
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end_ - at));
      if (base::Status read = base::ReadExact(archive_, at, n, buffer_); !read.ok()) {
        buffer_.clear();
        return read;
      }
    }
    *header = std::string_view(buffer_).substr(static_cast<std::size_t>(at - start_), kLocalSize);
    return {};
  }

 private:
  base::ArchiveInput& archive_;
  std::uint64_t end_;
  std::uint64_t start_ = 0;
  std::string buffer_;
};

// The members that the central directory found from the end record lists.
ZipDirectoryStatus ReadCentral(base::ArchiveInput& archive, const EndRecord& record,
                               std::vector<ZipMember>& members, std::string* error) {
  members.clear();
  // The disks of a split or spanned archive read as one chain: an offset
  // is the disk's start in the chain and the offset in that disk.
  const auto* chain = dynamic_cast<const base::VolumeChain*>(&archive);
  const bool spanned = chain != nullptr && chain->count() == record.this_disk + 1 &&
                       record.directory_disk <= record.this_disk;
  if (!spanned && (record.this_disk != 0 || record.directory_disk != 0)) {
    *error = "the archive spans several disks";
    return ZipDirectoryStatus::kSpansDisks;
  }
  const std::string damaged = "the central directory is damaged";
  *error = damaged;
  if (record.cd_size > record.cd_end || record.cd_offset > (std::uint64_t{1} << 62)) {
    return ZipDirectoryStatus::kDamaged;
  }
  if (record.cd_size == 0) {
    return record.entries == 0 ? ZipDirectoryStatus::kRead : ZipDirectoryStatus::kDamaged;
  }
  // Where the directory really is against where the record says it is: the
  // length of a stub put in front without adjusting the offsets.
  const std::uint64_t cd_start = record.cd_end - record.cd_size;
  const std::int64_t shift = spanned ? 0
                                     : static_cast<std::int64_t>(cd_start) -
                                           static_cast<std::int64_t>(record.cd_offset);

  std::vector<std::int64_t> locals;  // each member's local header, shift applied
  base::InputReader directory(archive, cd_start, record.cd_size);
  std::string entry, extra;
  auto fail = [&]() {
    if (directory.error() != 0 && directory.error() != base::kEndOfData) {
      *error = ReadFailure(directory.error());
      return ZipDirectoryStatus::kReadError;
    }
    return ZipDirectoryStatus::kDamaged;
  };
  while (directory.remaining() > 0) {
    if (members.size() >= record.entries ||
        !directory.Take(kCentralSize, entry) || base::LoadLe32(entry, 0) != kCentralSignature) {
      return fail();
    }
    ZipMember m;
    m.version_made_by = base::LoadLe16(entry, 4);
    m.flags = base::LoadLe16(entry, 8);
    m.method = base::LoadLe16(entry, 10);
    m.dos_time = base::LoadLe16(entry, 12);
    m.dos_date = base::LoadLe16(entry, 14);
    m.crc = base::LoadLe32(entry, 16);
    m.packed_size = base::LoadLe32(entry, 20);
    m.size = base::LoadLe32(entry, 24);
    std::size_t name_length = base::LoadLe16(entry, 28);
    std::size_t extra_length = base::LoadLe16(entry, 30);
    std::size_t comment_length = base::LoadLe16(entry, 32);
    m.external_attributes = base::LoadLe32(entry, 38);
    std::uint64_t stored_local = base::LoadLe32(entry, 42);
    if (!directory.Take(name_length, m.name) || !directory.Take(extra_length, extra) ||
        !directory.Skip(comment_length)) {
      return fail();
    }
    // Bit 11 says the name is UTF-8, and a name made on Unix that is UTF-8
    // is one (zip on Linux stores the bytes of the host's name); any other
    // name is read as CP437, as DOS archivers wrote it.
    m.utf8_name = ((m.flags & kUtf8Flag) != 0 || m.made_on_unix()) && base::IsValidUtf8(m.name);
    if (!ApplyExtra(extra, m, &stored_local)) {
      *error = "ZIP64 members of 4 GiB or more are not supported";
      return ZipDirectoryStatus::kUnsupported;
    }
    std::int64_t local = static_cast<std::int64_t>(stored_local) + shift;
    if (spanned) {
      const std::size_t disk = base::LoadLe16(entry, 34);
      local = disk < chain->count() ? static_cast<std::int64_t>(chain->start(disk) + stored_local)
                                    : -1;
    }
    members.push_back(std::move(m));
    locals.push_back(local);
  }
  // The local headers, in the order they lie in the archive.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (locals[i] >= 0 && static_cast<std::uint64_t>(locals[i]) + kLocalSize <= cd_start) {
      order.push_back(i);
    } else {
      members[i].problem = kMissingLocalHeader;
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return locals[a] < locals[b]; });
  std::vector<std::uint64_t> ends(members.size(), 0);
  LocalHeaders headers(archive, cd_start);
  for (std::size_t i : order) {
    ZipMember& m = members[i];
    std::string_view local_header;
    if (base::Status read = headers.Read(static_cast<std::uint64_t>(locals[i]), &local_header);
        !read.ok()) {
      *error = ReadFailure(read.error());
      return ZipDirectoryStatus::kReadError;
    }
    if (base::LoadLe32(local_header, 0) != kLocalSignature) {
      m.problem = kMissingLocalHeader;
      continue;
    }
    m.local_offset = static_cast<std::uint64_t>(locals[i]);
    m.data_offset = m.local_offset + kLocalSize + base::LoadLe16(local_header, 26) +
                    base::LoadLe16(local_header, 28);
    ends[i] = m.data_offset + m.packed_size;
    if (ends[i] > cd_start) m.problem = "data is truncated";
  }
  // The end record's count must agree, and a directory none of whose
  // members are where it says has offsets that point nowhere.
  if (members.size() != record.entries ||
      std::all_of(members.begin(), members.end(),
                  [](const ZipMember& m) { return m.problem == kMissingLocalHeader; })) {
    return ZipDirectoryStatus::kDamaged;
  }
  MarkOverlaps(members, ends);
  error->clear();
  return ZipDirectoryStatus::kRead;
}

// The members found by walking the local headers from the first one (at
// the start, or behind a stub) for as long as they follow each other.
void WalkLocalHeaders(base::ArchiveInput& archive, std::vector<ZipMember>& members) {
  members.clear();
  const std::uint64_t size = archive.size();
  std::uint64_t pos = 0;
  {
    base::InputReader scan(archive, 0, size);
    std::uint32_t last = 0;
    std::uint64_t seen = 0;
    bool found = false;
    for (unsigned char byte; scan.Next(byte);) {
      last = last >> 8 | static_cast<std::uint32_t>(byte) << 24;
      if (++seen >= 4 && last == kLocalSignature) {
        pos = seen - 4;
        found = true;
        break;
      }
    }
    if (!found) return;
  }
  std::string header, name, extra;
  while (base::ReadExact(archive, pos, kLocalSize, header).ok() &&
         base::LoadLe32(header, 0) == kLocalSignature) {
    ZipMember m;
    m.flags = base::LoadLe16(header, 6);
    m.method = base::LoadLe16(header, 8);
    m.dos_time = base::LoadLe16(header, 10);
    m.dos_date = base::LoadLe16(header, 12);
    m.crc = base::LoadLe32(header, 14);
    m.packed_size = base::LoadLe32(header, 18);
    m.size = base::LoadLe32(header, 22);
    const std::size_t name_length = base::LoadLe16(header, 26);
    const std::size_t extra_length = base::LoadLe16(header, 28);
    if (!base::ReadExact(archive, pos + kLocalSize, name_length, name).ok() ||
        !base::ReadExact(archive, pos + kLocalSize + name_length, extra_length, extra).ok()) {
      return;
    }
    m.name = name;
    m.utf8_name = (m.flags & kUtf8Flag) != 0 && base::IsValidUtf8(m.name);
    std::uint64_t no_local = 0;
    // Sizes that only a data descriptor after the data gives cannot be
    // walked past.
    if ((m.flags & 8) != 0 && m.packed_size == 0) return;
    if (!ApplyExtra(extra, m, &no_local)) return;
    m.local_offset = pos;
    m.data_offset = pos + kLocalSize + name_length + extra_length;
    const std::uint64_t end = m.data_offset + m.packed_size;
    if (end > size) {
      m.problem = "data is truncated";
      members.push_back(std::move(m));
      return;
    }
    members.push_back(std::move(m));
    pos = end;
    if ((members.back().flags & 8) != 0) {
      std::string descriptor;
      if (!base::ReadExact(archive, pos, 4, descriptor).ok()) return;
      pos += base::LoadLe32(descriptor, 0) == kDescriptorSignature ? 16u : 12u;
    }
  }
}

}  // namespace

base::ReadStatus ReadZipMembers(base::ArchiveInput& archive, std::vector<ZipMember>& members,
                                std::string* comment) {
  using base::ReadStatus;
  members.clear();
  if (comment != nullptr) comment->clear();
  // The end record lies in the last 22 bytes plus the longest comment.
  const std::uint64_t total = archive.size();
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(total, kEndSize + 0xFFFF));
  const std::uint64_t tail_start = total - tail_size;
  std::string tail;
  if (base::Status read = base::ReadExact(archive, tail_start, tail_size, tail); !read.ok()) {
    return {ReadStatus::kUnreadable, ReadFailure(read.error())};
  }
  // Every end record whose comment fits, from the end back: one inside the
  // archive comment parses no directory, or an empty one; the record whose
  // directory lists members wins, then one whose directory is empty.
  std::optional<ZipDirectoryStatus> first;
  std::string error, first_error;
  bool empty_directory = false;
  for (std::size_t pos = tail.size() >= kEndSize ? tail.size() - kEndSize + 1 : 0; pos-- > 0;) {
    if (base::LoadLe32(tail, pos) != kEndSignature ||
        pos + kEndSize + base::LoadLe16(tail, pos + 20) > tail.size()) {
      continue;
    }
    EndRecord record;
    std::vector<ZipMember> found;
    ZipDirectoryStatus status = ReadEndRecord(
        archive, tail_start + pos, std::string_view(tail).substr(pos, kEndSize), &record, &error);
    if (status == ZipDirectoryStatus::kRead) status = ReadCentral(archive, record, found, &error);
    if (status == ZipDirectoryStatus::kRead) {
      if (comment != nullptr && (!found.empty() || !empty_directory)) {
        *comment = tail.substr(pos + kEndSize, base::LoadLe16(tail, pos + 20));
      }
      if (!found.empty()) {
        members = std::move(found);
        return {};
      }
      empty_directory = true;
    } else if (!first) {
      first = status;
      first_error = error;
    }
  }
  if (empty_directory) return {};
  if (first == ZipDirectoryStatus::kSpansDisks) return {ReadStatus::kSpansDisks, first_error};
  if (first && *first != ZipDirectoryStatus::kDamaged) return {ReadStatus::kUnreadable, first_error};
  // No directory that reads: what the local headers still hold. Without
  // an end record, only an archive that starts with a local header counts
  // (so a file of another kind is not walked through for one).
  if (!first) {
    std::string head;
    if (!base::ReadExact(archive, 0, 4, head).ok() || base::LoadLe32(head, 0) != 0x04034b50) {
      return {ReadStatus::kUnreadable, "not a ZIP archive (no central directory)"};
    }
  }
  WalkLocalHeaders(archive, members);
  if (!first && (members.empty() || members.front().local_offset != 0)) {
    members.clear();
    return {ReadStatus::kUnreadable, "not a ZIP archive (no central directory)"};
  }
  return {ReadStatus::kDirectoryDamaged, "the central directory is damaged"};
}

std::uint64_t ZipDiskCount(base::ArchiveInput& archive) {
  const std::uint64_t total = archive.size();
  if (total < kEndSize) return 0;
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(total, kEndSize + 0xFFFF));
  const std::uint64_t tail_start = total - tail_size;
  std::string tail, error;
  if (!base::ReadExact(archive, tail_start, tail_size, tail).ok()) return 0;
  for (std::size_t pos = tail.size() - kEndSize + 1; pos-- > 0;) {
    if (base::LoadLe32(tail, pos) != kEndSignature ||
        pos + kEndSize + base::LoadLe16(tail, pos + 20) > tail.size()) {
      continue;
    }
    EndRecord record;
    if (ReadEndRecord(archive, tail_start + pos, std::string_view(tail).substr(pos, kEndSize),
                      &record, &error) == ZipDirectoryStatus::kRead &&
        record.this_disk < 0xFFFF) {
      return record.this_disk + 1;
    }
  }
  return 0;
}

bool ReadZipDirectory(base::ArchiveInput& archive, std::vector<ZipMember>& members,
                      std::string* error) {
  const base::ReadStatus status = ReadZipMembers(archive, members);
  *error = status.words();
  if (status.ok()) return true;
  members.clear();
  return false;
}

std::optional<std::uint64_t> FindZipStart(base::ArchiveInput& archive) {
  std::vector<ZipMember> members;
  std::string error;
  if (!ReadZipDirectory(archive, members, &error) || members.empty()) return std::nullopt;
  // The member stored first is the one whose local header comes first (a
  // missing local header leaves its offset 0, so those do not count).
  const ZipMember* first = nullptr;
  for (const ZipMember& m : members) {
    if (m.problem == kMissingLocalHeader) continue;
    if (first == nullptr || m.local_offset < first->local_offset) first = &m;
  }
  if (first == nullptr) return std::nullopt;
  return first->local_offset;
}

std::string_view ZipMethodVerb(std::uint16_t method) {
  switch (method) {
    case 0: return "Extracting";
    case 1: return "Unshrinking";
    case 2: case 3: case 4: case 5: return "Expanding";
    case 6: return "Exploding";
    case 8: case 9: return "Inflating";
    default: return "Extracting";
  }
}

namespace {

// Methods that came after the DOS archivers and have no decoder here.
std::string_view UndecodedMethodName(std::uint16_t method) {
  switch (method) {
    case 7: return "Tokenized";
    case 10: return "DCL Imploded";
    case 18: return "TERSE";
    case 19: return "LZ77";
    case 93: return "Zstandard";
    case 94: return "MP3";
    case 95: return "XZ";
    case 96: return "JPEG";
    case 97: return "WavPack";
    case 98: return "PPMd";
    case 99: return "AES";
    default: return "";
  }
}

}  // namespace

std::string ZipMethodName(const ZipMember& m) {
  switch (m.method) {
    case 0: return "Stored";
    case 1: return "Shrunk";
    case 2: case 3: case 4: case 5: return "Reduced" + std::to_string(m.method - 1);
    case 6: return "Imploded";
    case 8: {
      // Bits 1 and 2 of the flags: how hard the packer tried.
      static const char kLevel[] = {'N', 'X', 'F', 'S'};
      return std::string("Deflat") + kLevel[(m.flags >> 1) & 3];
    }
    case 9: return "Deflate64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    default: {
      const std::string_view name = UndecodedMethodName(m.method);
      return name.empty() ? "Unknown" + std::to_string(m.method) : std::string(name);
    }
  }
}

std::string ZipDecodeRefusal(const ZipMember& member) {
  // AES is method 99 with the real method in an extra field; strong
  // encryption is flag bit 6 on top of bit 0.
  if (member.method == 99) return "encrypted with AES";
  if (member.encrypted()) {
    return (member.flags & 0x40) != 0 ? "encrypted with strong encryption" : "encrypted";
  }
  switch (member.method) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 12: case 14:
      return "";
    default: {
      const std::string_view name = UndecodedMethodName(member.method);
      if (name.empty()) return "unsupported method " + std::to_string(member.method);
      return std::string(name) + " compression, not supported";
    }
  }
}

DecodeStatus DecodeZipMember(base::ArchiveInput& archive, const ZipMember& member,
                             const std::function<bool(std::string_view)>& sink,
                             std::size_t read_buffer) {
  if (!member.problem.empty()) return DecodeStatus(DecodeStatus::kCorrupt, member.problem);
  if (std::string refusal = ZipDecodeRefusal(member); !refusal.empty()) {
    return DecodeStatus(DecodeStatus::kUnsupported, std::move(refusal));
  }
  if (member.method == 8) {
    // The stream checks the size and the CRC-32 itself.
    InflatedMember stream(archive, member, read_buffer);
    // Left uninitialised: a member of a few bytes need not pay for
    // clearing all of it.
    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
      std::size_t got = 0;
      const DecodeStatus status = stream.Read(buffer.get(), kChunk, &got);
      if (!status.ok() || got == 0) return status;
      if (!sink(std::string_view(buffer.get(), got))) {
        return DecodeStatus(DecodeStatus::kStopped, "write failed");
      }
    }
  }
  base::InputReader in(archive, member.data_offset, member.packed_size, read_buffer);
  std::uint32_t crc = 0;
  DecodeStatus status;
  if (member.method == 0) {
    if (member.packed_size != member.size) {
      return DecodeStatus(DecodeStatus::kCorrupt, "stored sizes disagree");
    }
    while (in.remaining() > 0 && status.ok()) {
      std::string_view piece = in.Peek();
      if (piece.empty()) return ReadFailed(in.error());
      in.Consume(piece.size());
      crc = zip::Crc32(crc, piece);
      if (!sink(piece)) status = DecodeStatus(DecodeStatus::kStopped, "write failed");
    }
  } else {
    // The CRC is taken as the output goes to the sink, a window at a time.
    const DecodeSink checked = [&](std::string_view piece) {
      crc = zip::Crc32(crc, piece);
      return sink(piece);
    };
    if (member.method == 1) {
      status = Unshrink(in, member.size, checked);
    } else if (member.method <= 5) {
      status = Unreduce(in, member.method - 1, member.size, checked);
    } else if (member.method == 6) {
      status = Explode(in, member.flags, member.size, checked);
    } else if (member.method == 9) {
      status = Inflate64(in, member.size, checked);
    } else if (member.method == 12) {
      status = Bunzip2(in, member.size, checked);
    } else {
      status = UnpackLzma(in, member.size, checked);
    }
    status = Worded(std::move(status), in);
  }
  if (status.ok() && crc != member.crc) {
    return DecodeStatus(DecodeStatus::kCrcMismatch, "CRC error");
  }
  return status;
}

InflatedMember::InflatedMember(base::ArchiveInput& archive, const ZipMember& member,
                               std::size_t read_buffer)
    : in_(archive, member.data_offset, member.packed_size, read_buffer),
      size_(member.size),
      expected_crc_(member.crc) {}

DecodeStatus InflatedMember::Fail(DecodeStatus status) {
  ended_ = true;
  failure_ = status;
  return status;
}

DecodeStatus InflatedMember::Read(char* out, std::size_t n, std::size_t* got) {
  *got = 0;
  if (!failure_.ok()) return failure_;
  // Once the declared size is out, the stream must end without more
  // output: a spare byte of room shows any that comes.
  char spare;
  while (!ended_ && (*got < n || total_ == size_)) {
    const bool room = *got < n;
    char* to = room ? out + *got : &spare;
    // All the room there is: output beyond the declared size is caught
    // below before it is handed out. (Less room than a decoder likes sends
    // ISA-L through a copy of its window for each small member.)
    const std::size_t space = room ? n - *got : 1;
    const std::string_view piece = in_.Peek();
    const Inflater::Step step = inflater_.Run(piece, to, space);
    in_.Consume(step.used);
    if (step.produced > 0) {
      if (total_ + step.produced > size_) {
        return Fail(DecodeStatus(DecodeStatus::kCorrupt, "inflates past its declared size"));
      }
      crc_ = Crc32(crc_, std::string_view(to, step.produced));
      total_ += step.produced;
      *got += step.produced;
    }
    switch (step.state) {
      case Inflater::State::kEnd:
        ended_ = true;
        if (total_ != size_) {
          return Fail(DecodeStatus(DecodeStatus::kTruncated, "shorter than its declared size"));
        }
        if (crc_ != expected_crc_) return Fail(DecodeStatus(DecodeStatus::kCrcMismatch, "CRC error"));
        break;
      case Inflater::State::kCorrupt:
        return Fail(DecodeStatus(DecodeStatus::kCorrupt, "data is corrupt"));
      case Inflater::State::kNoMemory:
        return Fail(DecodeStatus(DecodeStatus::kNoMemory, "not enough memory"));
      case Inflater::State::kMore:
        // No progress with all the input given: the stream stops short.
        if (step.used == 0 && step.produced == 0 && piece.empty()) {
          if (in_.error() != 0) return Fail(ReadFailed(in_.error()));
          return Fail(DecodeStatus(DecodeStatus::kTruncated, "data is truncated"));
        }
        break;
    }
  }
  return DecodeStatus::kOk;
}

ExpandedMember::ExpandedMember(base::ArchiveInput& archive, const ZipMember& member,
                               std::size_t read_buffer)
    : in_(archive, member.data_offset, member.packed_size, read_buffer),
      expected_crc_(member.crc),
      sink_([this](std::string_view piece) {
        crc_ = Crc32(crc_, piece);
        pending_.append(piece);
        return true;
      }) {
  if (!member.problem.empty()) {
    failure_ = DecodeStatus(DecodeStatus::kCorrupt, member.problem);
  } else if (member.encrypted()) {
    failure_ = DecodeStatus(DecodeStatus::kUnsupported, "encrypted");
  } else if (member.method == 1) {
    decoder_ = MakeUnshrinker(in_, member.size, sink_);
  } else if (member.method >= 2 && member.method <= 5) {
    decoder_ = MakeUnreducer(in_, member.method - 1, member.size, sink_);
  } else if (member.method == 6) {
    decoder_ = MakeExploder(in_, member.flags, member.size, sink_);
  } else {
    failure_ = DecodeStatus(DecodeStatus::kUnsupported,
                            "unsupported method " + std::to_string(member.method));
  }
}

DecodeStatus ExpandedMember::Read(char* out, std::size_t n, std::size_t* got) {
  *got = 0;
  while (failure_.ok() && *got < n) {
    if (pending_at_ < pending_.size()) {
      const std::size_t take = std::min(n - *got, pending_.size() - pending_at_);
      std::memcpy(out + *got, pending_.data() + pending_at_, take);
      pending_at_ += take;
      *got += take;
      total_ += take;
      continue;
    }
    if (decoder_->ended()) break;
    pending_.clear();
    pending_at_ = 0;
    const DecodeStatus::Code code = decoder_->Resume();
    if (!decoder_->ended()) continue;
    // Everything decoded is in pending_ now: the CRC covers the member.
    if (code != DecodeStatus::kOk) {
      failure_ = Worded(code, in_);
    } else if (crc_ != expected_crc_) {
      failure_ = DecodeStatus(DecodeStatus::kCrcMismatch, "CRC error");
    }
  }
  return failure_;
}

}  // namespace zip
