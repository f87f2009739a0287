/*
 * Lists the members of a ZIP archive from its central directory and unpacks single members, giving
 * each failure as a text that can be shown to the user. ReadZipDirectory finds the end record,
 * walks the directory backed by it, checks each entry against its local header and then looks for
 * overlapping members. Damage confined to one member goes into its problem field and the listing
 * carries on; damage to the directory itself, or a failed read, ends it. DecodeZipMember takes a
 * member filled in that way, refuses one with a problem, and passes the unpacked bytes to a sink
 * while checking size and CRC.
 */
#include "zip/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>

#include "base/error_code.h"
#include "base/little_endian.h"
#include "zip/explode.h"
#include "zip/unreduce.h"
#include "zip/unshrink.h"

namespace cmd {
namespace {

// Signatures as read little-endian: 0x04034b50 is stored as the bytes 50 4b 03 04, so each record
// starts with "PK".
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
// The fixed parts of the records only; names, extra fields and comments of variable length follow
// them.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kChunk = 64 * 1024;
// Also serves as a marker: FindZipStart compares problem with this text to skip members whose
// offsets were never filled in.
const char kMissingLocalHeader[] = "its local header is missing";

// The end record nearest the end of the image whose comment fits.
bool FindEndRecord(std::string_view image, std::size_t* at) {
  if (image.size() < kEndSize) return false;
  std::size_t last = image.size() - kEndSize;
  std::size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
  // Visits last down to first, both included. With an image of exactly 22 bytes both are 0, so pos
  // starts at 1, is lowered to 0 for the one check, and the loop ends.
  for (std::size_t pos = last + 1; pos-- > first;) {
    if (base::LoadLe32(image, pos) != kEndSignature) continue;
    // The signature may also turn up by chance inside a comment, so a match counts only if the
    // comment length it declares stays within the image.
    if (pos + kEndSize + base::LoadLe16(image, pos + 20) <= image.size()) {
      *at = pos;
      return true;
    }
  }
  return false;
}

// Marks the members whose [local header, end of data) ranges overlap.
void MarkOverlaps(std::vector<ZipMember>& members,
                  const std::vector<std::uint64_t>& ends) {
  // Members that already have a problem are left out: their range is not reliable, and their first
  // reason is kept.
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
    // Comparing with the furthest-reaching member is enough, not just with the previous one. For
    // ranges [0,100), [10,20) and [50,60), the second leaves reach on the first, so the third is
    // still caught by 50 < 100. Ranges that only touch do not overlap.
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

// Expects a status other than kOk; whatever is not a truncation is reported as corruption.
std::string StatusReason(DecodeStatus status) {
  return status == DecodeStatus::kTruncated ? "data is truncated"
                                            : "data is corrupt";
}

// Unpacks a deflate stream chunk by chunk, updating crc as it goes, and returns an empty string on
// success. The sink may have taken chunks before a failure shows, so the caller must discard them
// if the result is not empty.
std::string Inflate(base::InputReader& in, const ZipMember& member,
                    const std::function<bool(std::string_view)>& sink,
                    std::uint32_t* crc) {
  z_stream stream{};
  // Negative window bits select raw deflate, since ZIP stores the data without a zlib header or
  // checksum.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "not enough memory";
  std::string buffer(kChunk, '\0');
  std::uint64_t total = 0;
  std::string failure;
  for (;;) {
    if (stream.avail_in == 0) {
      // The piece is consumed before inflate reads it, so its bytes have to stay valid until the
      // next Peek.
      std::string_view piece = in.Peek();
      in.Consume(piece.size());
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      stream.avail_in = static_cast<uInt>(piece.size());
    }
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    int rc = inflate(&stream, Z_NO_FLUSH);
    std::size_t produced = buffer.size() - stream.avail_out;
    if (produced > 0) {
      // Checked before the sink is called, so it never gets more than the declared size. With a
      // size of 100000, a first chunk of 65536 passes; a second of 40000 would make 105536 and is
      // refused whole.
      if (total + produced > member.size) {
        failure = "inflates past its declared size";
        break;
      }
      total += produced;
      *crc = static_cast<std::uint32_t>(
          crc32(*crc, reinterpret_cast<const Bytef*>(buffer.data()),
                static_cast<uInt>(produced)));
      if (!sink(std::string_view(buffer.data(), produced))) {
        failure = "write failed";
        break;
      }
    }
    if (rc == Z_STREAM_END) {
      if (total != member.size) failure = "shorter than its declared size";
      break;
    }
    // Running out of input is not yet a failure while output still appears, because inflate may
    // hold more than one buffer can take. Only a round without progress ends the loop, and the
    // reader's error then tells a failed read from data that simply stops.
    const bool starved = stream.avail_in == 0 && in.remaining() == 0;
    if (rc == Z_BUF_ERROR || (rc == Z_OK && starved && produced == 0)) {
      failure = in.error() != 0 ? ReadFailure(in.error()) : "data is truncated";
      break;
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      failure = rc == Z_MEM_ERROR ? "not enough memory" : "data is corrupt";
      break;
    }
  }
  inflateEnd(&stream);
  return failure;
}

}  // namespace

bool ZipMember::is_folder() const {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// True for a Unix member that is neither a regular file nor a directory. A symbolic link with mode
// 0120777 has external attributes 0xA1FF0000, giving type 0120000; a type of 0 means none was
// recorded and does not count.
bool ZipMember::is_special() const {
  if ((version_made_by >> 8) != 3) return false;  // only Unix keeps a mode
  std::uint32_t type = (external_attributes >> 16) & 0170000;
  return type != 0 && type != 0100000 && type != 0040000;
}

bool ReadZipDirectory(base::ArchiveInput& archive, std::vector<ZipMember>& members,
                      std::string* error) {
  members.clear();
  // The end record lies in the last 22 bytes plus the longest comment.
  const std::uint64_t total = archive.size();
  const std::size_t tail_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(total, kEndSize + 0xFFFF));
  const std::uint64_t tail_start = total - tail_size;
  std::string tail;
  if (int e = base::ReadExactAt(archive, tail_start, tail_size, tail); e != 0) {
    *error = ReadFailure(e);
    return false;
  }
  std::size_t in_tail = 0;
  if (!FindEndRecord(tail, &in_tail)) {
    *error = "not a ZIP archive (no central directory)";
    return false;
  }
  const std::uint64_t end = tail_start + in_tail;
  // Both disk numbers, of this disk and of the one where the directory starts, are 0 in an archive
  // kept in one piece.
  if (base::LoadLe16(tail, in_tail + 4) != 0 || base::LoadLe16(tail, in_tail + 6) != 0) {
    *error = "split ZIP archives are not supported";
    return false;
  }
  std::uint32_t cd_size = base::LoadLe32(tail, in_tail + 12);
  std::uint32_t cd_offset = base::LoadLe32(tail, in_tail + 16);
  bool zip64_locator = false;
  // A ZIP64 locator is 20 bytes long and sits directly before the end record; its signature is
  // enough to recognise it.
  if (end >= 20) {
    std::string locator;
    if (int e = base::ReadExactAt(archive, end - 20, 4, locator); e != 0) {
      *error = ReadFailure(e);
      return false;
    }
    zip64_locator = base::LoadLe32(locator, 0) == kZip64LocatorSignature;
  }
  if (cd_offset == 0xFFFFFFFF || cd_size == 0xFFFFFFFF || zip64_locator) {
    *error = "ZIP64 archives are not supported";
    return false;
  }
  // Keeps the unsigned subtraction for cd_start from wrapping.
  if (cd_size > end) {
    *error = "the central directory is damaged";
    return false;
  }
  // Where the directory really is against where the record says it is: the
  // length of a stub put in front without adjusting the offsets.
  std::uint64_t cd_start = end - cd_size;
  // Signed, since the recorded offset may also be too large. With the end record at 8200, a
  // directory of 200 bytes and a recorded offset of 3000, cd_start is 8000 and shift 5000, so a
  // member recorded at 0 is looked for at 5000.
  std::int64_t shift = static_cast<std::int64_t>(cd_start) -
                       static_cast<std::int64_t>(cd_offset);

  std::vector<std::uint64_t> ends;
  base::InputReader directory(archive, cd_start, cd_size);
  std::string record, local_header;
  // The directory's size in bytes drives the loop, not the entry count in the end record. An empty
  // directory gives no members and still succeeds.
  while (directory.remaining() > 0) {
    if (!directory.Take(kCentralSize, record) || base::LoadLe32(record, 0) != kCentralSignature) {
      *error = directory.error() != 0 && directory.error() != base::kEndOfData
                   ? ReadFailure(directory.error())
                   : "the central directory is damaged";
      return false;
    }
    ZipMember m;
    m.version_made_by = base::LoadLe16(record, 4);
    m.flags = base::LoadLe16(record, 8);
    m.method = base::LoadLe16(record, 10);
    m.dos_time = base::LoadLe16(record, 12);
    m.dos_date = base::LoadLe16(record, 14);
    m.crc = base::LoadLe32(record, 16);
    m.packed_size = base::LoadLe32(record, 20);
    m.size = base::LoadLe32(record, 24);
    std::size_t name_length = base::LoadLe16(record, 28);
    std::size_t extra_length = base::LoadLe16(record, 30);
    std::size_t comment_length = base::LoadLe16(record, 32);
    m.external_attributes = base::LoadLe32(record, 38);
    std::int64_t local = static_cast<std::int64_t>(base::LoadLe32(record, 42)) + shift;
    if (!directory.Take(name_length, m.name) ||
        !directory.Skip(extra_length + comment_length)) {
      *error = directory.error() != 0 && directory.error() != base::kEndOfData
                   ? ReadFailure(directory.error())
                   : "the central directory is damaged";
      return false;
    }
    std::uint64_t data_end = 0;
    int read_error = 0;
    if (local >= 0 && static_cast<std::uint64_t>(local) + kLocalSize <= cd_start) {
      read_error = base::ReadExactAt(archive, static_cast<std::uint64_t>(local),
                                     kLocalSize, local_header);
      if (read_error != 0) {
        *error = ReadFailure(read_error);
        return false;
      }
    }
    // The range test is repeated because local_header is reused between members: without it, a
    // header that was not read would be judged by the previous member's bytes.
    if (local < 0 || static_cast<std::uint64_t>(local) + kLocalSize > cd_start ||
        base::LoadLe32(local_header, 0) != kLocalSignature) {
      m.problem = kMissingLocalHeader;
    } else {
      m.local_offset = static_cast<std::uint64_t>(local);
      // The name and extra lengths come from the local header, as its extra field may differ in
      // length from the directory's copy.
      m.data_offset = m.local_offset + kLocalSize + base::LoadLe16(local_header, 26) +
                      base::LoadLe16(local_header, 28);
      data_end = m.data_offset + m.packed_size;
      if (data_end > cd_start) m.problem = "data is truncated";
    }
    members.push_back(std::move(m));
    // Pushed for every member, with 0 where there is no local header, so that ends and members
    // share their indexes in MarkOverlaps.
    ends.push_back(data_end);
  }
  MarkOverlaps(members, ends);
  error->clear();
  return true;
}

// Gives the offset where the archive proper begins, which is the length of whatever stands before
// it when the first member follows directly. Members with truncated or overlapping data still
// count, as their local header was found.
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
    case 8: return "Inflating";
    default: return "Extracting";
  }
}

// Returns an empty string on success, otherwise the reason. Stored and deflated data reaches the
// sink before its CRC is known, so output must not be kept unless the result is empty.
std::string DecodeZipMember(base::ArchiveInput& archive, const ZipMember& member,
                            const std::function<bool(std::string_view)>& sink) {
  // Comes first because a member without a local header has no usable data_offset.
  if (!member.problem.empty()) return member.problem;
  if (member.encrypted()) return "encrypted";
  base::InputReader in(archive, member.data_offset, member.packed_size);
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  std::string failure;
  if (member.method == 8) {
    failure = Inflate(in, member, sink, &crc);
  } else if (member.method == 0) {
    if (member.packed_size != member.size) return "stored sizes disagree";
    while (in.remaining() > 0 && failure.empty()) {
      std::string_view piece = in.Peek();
      // Bytes remain but none could be had, so the read failed; going on would loop forever.
      if (piece.empty()) return ReadFailure(in.error());
      in.Consume(piece.size());
      crc = static_cast<std::uint32_t>(
          crc32(crc, reinterpret_cast<const Bytef*>(piece.data()),
                static_cast<uInt>(piece.size())));
      if (!sink(piece)) failure = "write failed";
    }
  } else if (member.method <= 6) {
    std::string data;
    // These methods are unpacked in memory as a whole, from packed data loaded in one go.
    if (!in.Take(member.packed_size, data)) return ReadFailure(in.error());
    std::string out;
    DecodeStatus status;
    if (member.method == 1) {
      status = Unshrink(data, member.size, out);
    } else if (member.method <= 5) {
      // Methods 2 to 5 become factors 1 to 4.
      status = Unreduce(data, member.method - 1, member.size, out);
    } else {
      status = Explode(data, member.flags, member.size, out);
    }
    if (status != DecodeStatus::kOk) return StatusReason(status);
    if (out.size() != member.size) return "data is corrupt";
    crc = static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(out.data()),
              static_cast<uInt>(out.size())));
    // The CRC is compared first here, so a damaged member never reaches the sink and falls through
    // to the CRC error below.
    if (crc == member.crc && !sink(out)) failure = "write failed";
  } else {
    return "unsupported method " + std::to_string(member.method);
  }
  // An earlier failure keeps its own reason, since the CRC of partly processed data would not
  // match anyway.
  if (failure.empty() && crc != member.crc) failure = "CRC error";
  return failure;
}

}  // namespace cmd
