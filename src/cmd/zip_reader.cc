#include "cmd/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>

#include "cmd/explode.h"
#include "cmd/unreduce.h"
#include "cmd/unshrink.h"

namespace cmd {
namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kChunk = 64 * 1024;

std::uint16_t U16(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    static_cast<unsigned char>(s[at + 1]) << 8);
}

std::uint32_t U32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(U16(s, at)) |
         static_cast<std::uint32_t>(U16(s, at + 2)) << 16;
}

// The end record nearest the end of the image whose comment fits.
bool FindEndRecord(std::string_view image, std::size_t* at) {
  if (image.size() < kEndSize) return false;
  std::size_t last = image.size() - kEndSize;
  std::size_t first = last > 0xFFFF ? last - 0xFFFF : 0;
  for (std::size_t pos = last + 1; pos-- > first;) {
    if (U32(image, pos) != kEndSignature) continue;
    if (pos + kEndSize + U16(image, pos + 20) <= image.size()) {
      *at = pos;
      return true;
    }
  }
  return false;
}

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

std::string StatusReason(DecodeStatus status) {
  return status == DecodeStatus::kTruncated ? "data is truncated"
                                            : "data is corrupt";
}

std::string Inflate(std::string_view data, const ZipMember& member,
                    const std::function<bool(std::string_view)>& sink,
                    std::uint32_t* crc) {
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return "not enough memory";
  std::string buffer(kChunk, '\0');
  std::uint64_t total = 0;
  std::string failure;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    int rc = inflate(&stream, Z_NO_FLUSH);
    std::size_t produced = buffer.size() - stream.avail_out;
    if (produced > 0) {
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
    if (rc == Z_BUF_ERROR || (rc == Z_OK && stream.avail_in == 0 && produced == 0)) {
      failure = "data is truncated";
      break;
    }
    if (rc != Z_OK) {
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

bool ZipMember::is_special() const {
  if ((version_made_by >> 8) != 3) return false;  // only Unix keeps a mode
  std::uint32_t type = (external_attributes >> 16) & 0170000;
  return type != 0 && type != 0100000 && type != 0040000;
}

bool ReadZipDirectory(std::string_view image, std::vector<ZipMember>& members,
                      std::string* error) {
  members.clear();
  std::size_t end = 0;
  if (!FindEndRecord(image, &end)) {
    *error = "not a ZIP archive (no central directory)";
    return false;
  }
  if (U16(image, end + 4) != 0 || U16(image, end + 6) != 0) {
    *error = "split ZIP archives are not supported";
    return false;
  }
  std::uint32_t cd_size = U32(image, end + 12);
  std::uint32_t cd_offset = U32(image, end + 16);
  if (cd_offset == 0xFFFFFFFF || cd_size == 0xFFFFFFFF ||
      (end >= 20 && U32(image, end - 20) == kZip64LocatorSignature)) {
    *error = "ZIP64 archives are not supported";
    return false;
  }
  if (cd_size > end) {
    *error = "the central directory is damaged";
    return false;
  }
  // Where the directory really is against where the record says it is: the
  // length of a stub put in front without adjusting the offsets.
  std::uint64_t cd_start = end - cd_size;
  std::int64_t shift = static_cast<std::int64_t>(cd_start) -
                       static_cast<std::int64_t>(cd_offset);

  std::vector<std::uint64_t> ends;
  std::size_t pos = cd_start;
  while (pos < cd_start + cd_size) {
    if (pos + kCentralSize > end || U32(image, pos) != kCentralSignature) {
      *error = "the central directory is damaged";
      return false;
    }
    ZipMember m;
    m.version_made_by = U16(image, pos + 4);
    m.flags = U16(image, pos + 8);
    m.method = U16(image, pos + 10);
    m.dos_time = U16(image, pos + 12);
    m.dos_date = U16(image, pos + 14);
    m.crc = U32(image, pos + 16);
    m.packed_size = U32(image, pos + 20);
    m.size = U32(image, pos + 24);
    std::size_t name_length = U16(image, pos + 28);
    std::size_t extra_length = U16(image, pos + 30);
    std::size_t comment_length = U16(image, pos + 32);
    m.external_attributes = U32(image, pos + 38);
    std::int64_t local = static_cast<std::int64_t>(U32(image, pos + 42)) + shift;
    std::size_t next = pos + kCentralSize + name_length + extra_length + comment_length;
    if (next > end) {
      *error = "the central directory is damaged";
      return false;
    }
    m.name.assign(image.substr(pos + kCentralSize, name_length));
    std::uint64_t data_end = 0;
    if (local < 0 || static_cast<std::uint64_t>(local) + kLocalSize > cd_start ||
        U32(image, static_cast<std::size_t>(local)) != kLocalSignature) {
      m.problem = "its local header is missing";
    } else {
      m.local_offset = static_cast<std::uint64_t>(local);
      m.data_offset = m.local_offset + kLocalSize +
                      U16(image, m.local_offset + 26) +
                      U16(image, m.local_offset + 28);
      data_end = m.data_offset + m.packed_size;
      if (data_end > cd_start) m.problem = "data is truncated";
    }
    members.push_back(std::move(m));
    ends.push_back(data_end);
    pos = next;
  }
  MarkOverlaps(members, ends);
  error->clear();
  return true;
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

std::string DecodeZipMember(std::string_view image, const ZipMember& member,
                            const std::function<bool(std::string_view)>& sink) {
  if (!member.problem.empty()) return member.problem;
  if (member.encrypted()) return "encrypted";
  std::string_view data = image.substr(member.data_offset, member.packed_size);
  std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  std::string failure;
  if (member.method == 8) {
    failure = Inflate(data, member, sink, &crc);
  } else if (member.method == 0) {
    if (member.packed_size != member.size) return "stored sizes disagree";
    for (std::size_t at = 0; at < data.size() && failure.empty(); at += kChunk) {
      std::string_view piece = data.substr(at, kChunk);
      crc = static_cast<std::uint32_t>(
          crc32(crc, reinterpret_cast<const Bytef*>(piece.data()),
                static_cast<uInt>(piece.size())));
      if (!sink(piece)) failure = "write failed";
    }
  } else if (member.method <= 6) {
    std::string out;
    DecodeStatus status;
    if (member.method == 1) {
      status = Unshrink(data, member.size, out);
    } else if (member.method <= 5) {
      status = Unreduce(data, member.method - 1, member.size, out);
    } else {
      status = Explode(data, member.flags, member.size, out);
    }
    if (status != DecodeStatus::kOk) return StatusReason(status);
    if (out.size() != member.size) return "data is corrupt";
    crc = static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(out.data()),
              static_cast<uInt>(out.size())));
    if (crc == member.crc && !sink(out)) failure = "write failed";
  } else {
    return "unsupported method " + std::to_string(member.method);
  }
  if (failure.empty() && crc != member.crc) failure = "CRC error";
  return failure;
}

}  // namespace cmd
