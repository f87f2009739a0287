#include "archive/lzh_headers.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/little_endian.h"
#include "archive/crc16.h"
#include "archive/lzh_archive.h"

namespace archives {
namespace {

// The fixed part that every level shares, with room for level 3's sizes.
constexpr std::size_t kFixedPart = 32;
// The largest level-3 header read (its size field has 32 bits); no DOS
// archiver wrote one near this.
constexpr std::uint64_t kLargestHeader = 1 << 20;

unsigned Byte(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]);
}

bool MethodField(std::string_view b) {
  if (b[2] != '-' || b[6] != '-') return false;
  for (std::size_t i = 3; i <= 5; ++i) {
    const char c = b[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

// Walks extended headers held in `b` from `pos`, the first of `size`
// bytes; each ends with the size of the next one (`width` bytes, 2 or 4),
// and none may reach past `limit`. Their total size, or nullopt when one is
// malformed. A common header (type 0) holding the header CRC-16 sets
// *crc_at to where that CRC is.
std::optional<std::uint64_t> ExtendedHeaders(std::string_view b, std::uint64_t pos,
                                             std::uint64_t size, std::uint64_t limit,
                                             unsigned width, std::uint64_t* crc_at) {
  std::uint64_t total = 0;
  while (size != 0) {
    if (size < 1 + width || pos > limit || size > limit - pos || pos + size > b.size()) {
      return std::nullopt;
    }
    if (Byte(b, pos) == 0 && size == 3 + width) *crc_at = pos + 1;
    const std::size_t at_next = static_cast<std::size_t>(pos + size - width);
    const std::uint64_t next = width == 2 ? base::LoadLe16(b, at_next) : base::LoadLe32(b, at_next);
    total += size;
    pos += size;
    size = next;
  }
  return total;
}

// The header CRC-16 over `b` with the CRC field taken as 0.
bool HeaderCrcHolds(std::string_view b, std::uint64_t crc_at) {
  const std::uint16_t stored = base::LoadLe16(b, crc_at);
  std::uint16_t crc = Crc16(0, b.substr(0, crc_at));
  crc = Crc16(crc, std::string_view("\0\0", 2));
  crc = Crc16(crc, b.substr(crc_at + 2));
  return crc == stored;
}

// Reads n bytes at `at` into `out`; false when the archive ends first or
// cannot be read.
bool Read(base::ArchiveInput& archive, std::uint64_t at, std::uint64_t n, std::string& out) {
  return base::ReadExact(archive, at, static_cast<std::size_t>(n), out).ok();
}

}  // namespace

std::optional<LzhHeaderSpan> ReadLzhHeaderAt(base::ArchiveInput& archive, std::uint64_t at) {
  const std::uint64_t size = archive.size();
  if (at >= size || size - at < 22) return std::nullopt;
  std::string b;
  if (!Read(archive, at, std::min<std::uint64_t>(kFixedPart, size - at), b) ||
      !MethodField(b)) {
    return std::nullopt;
  }
  const unsigned level = Byte(b, 20);
  const std::uint64_t packed = base::LoadLe32(b, 7);
  LzhHeaderSpan span;
  span.offset = at;
  std::uint64_t crc_at = 0;
  switch (level) {
    case 0:
    case 1: {
      const std::uint64_t h = Byte(b, 0);
      const std::uint64_t name = Byte(b, 21);
      if (h < (level == 0 ? 22 : 25) + name || !Read(archive, at, h + 2, b)) {
        return std::nullopt;
      }
      unsigned sum = 0;
      for (std::size_t i = 2; i < h + 2; ++i) sum += Byte(b, i);
      if ((sum & 0xFF) != Byte(b, 1)) return std::nullopt;
      std::uint64_t extended = 0;
      if (level == 1) {
        // The packed size of level 1 counts the extended headers too; they
        // are read one at a time, each at most 64 KiB.
        std::uint64_t pos = at + h + 2;
        std::uint64_t next = base::LoadLe16(b, h);
        std::string ext;
        while (next != 0) {
          if (next < 3 || extended + next > packed || !Read(archive, pos, next, ext)) {
            return std::nullopt;
          }
          extended += next;
          pos += next;
          next = base::LoadLe16(ext, ext.size() - 2);
        }
      }
      span.header_size = h + 2 + extended;
      span.next = at + h + 2 + packed;
      return span;
    }
    case 2: {
      const std::uint64_t total = base::LoadLe16(b, 0);
      if (total < 26 || !Read(archive, at, total, b)) return std::nullopt;
      if (!ExtendedHeaders(b, 26, base::LoadLe16(b, 24), total, 2, &crc_at)) return std::nullopt;
      if (crc_at != 0 && !HeaderCrcHolds(b, crc_at)) return std::nullopt;
      span.header_size = total;
      span.next = at + total + packed;
      return span;
    }
    case 3: {
      if (b.size() < kFixedPart || base::LoadLe16(b, 0) != 4) return std::nullopt;
      const std::uint64_t total = base::LoadLe32(b, 24);
      if (total < kFixedPart || total > kLargestHeader || !Read(archive, at, total, b)) {
        return std::nullopt;
      }
      if (!ExtendedHeaders(b, 32, base::LoadLe32(b, 28), total, 4, &crc_at)) return std::nullopt;
      if (crc_at != 0 && !HeaderCrcHolds(b, crc_at)) return std::nullopt;
      span.header_size = total;
      span.next = at + total + packed;
      return span;
    }
    default:
      return std::nullopt;
  }
}

std::optional<std::uint64_t> FindLzhStart(base::ArchiveInput& archive, std::uint64_t limit) {
  const std::uint64_t size = archive.size();
  const std::uint64_t end = std::min(limit, size);
  // A header has "-" two and six bytes after its start: the bytes are read
  // in order, and the last seven are kept to look back at.
  base::InputReader scan(archive, 0, std::min(size, end + 6));
  unsigned char window[7] = {};
  std::uint64_t seen = 0;
  for (unsigned char byte; scan.Next(byte);) {
    window[seen % 7] = byte;
    ++seen;
    if (seen < 7) continue;
    const std::uint64_t start = seen - 7;
    if (start >= end) break;
    if (byte == '-' && window[(start + 2) % 7] == '-' && ReadLzhHeaderAt(archive, start)) {
      return start;
    }
  }
  return std::nullopt;
}

LzhWalk WalkLzh(base::ArchiveInput& archive, std::uint64_t start) {
  LzhWalk walk;
  const std::uint64_t size = archive.size();
  std::uint64_t pos = start;
  for (;;) {
    walk.stop = pos;
    if (pos >= size) return walk;  // the end of the file
    if (std::optional<LzhHeaderSpan> header = ReadLzhHeaderAt(archive, pos)) {
      walk.members.push_back(*header);
      if (header->next > size) {
        walk.end = LzhWalk::End::kCutInData;
        walk.stop = size;
        return walk;
      }
      pos = header->next;
      continue;
    }
    // The end byte, or padding to a block with 1Ah or 00h as transfers of
    // the time left it: nothing but those bytes to the end of the file.
    base::InputReader rest(archive, pos, size - pos);
    unsigned char byte = 0;
    bool first = true, padding = true;
    while (rest.Next(byte)) {
      if (first && byte == 0) break;  // the end byte
      first = false;
      if (byte != 0x1A && byte != 0) {
        padding = false;
        break;
      }
    }
    if (!padding || rest.error() != 0) walk.end = LzhWalk::End::kDamaged;
    return walk;
  }
}

}  // namespace archives
