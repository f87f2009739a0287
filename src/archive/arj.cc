/*
 * Finds an ARJ archive inside a file and reads its chain of headers into entries, without
 * unpacking data. The search looks for the two ID bytes and accepts an offset only if the header
 * there has a plausible length, the main header's type and a matching CRC. Reading starts at that
 * offset and goes from header to header, stepping over each member's packed data, until the end
 * marker. If it fails on the way, the entries read so far are kept and the status says how many
 * there are and why it stopped. Fields are read at fixed offsets, which relies on each header
 * having passed the soundness check first.
 */
#include "archive/arj.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/error_code.h"
#include "base/little_endian.h"
#include "archive/member_name.h"
#include "archive/safe_writer.h"
#include "archive/zip/inflater.h"

namespace archives {
namespace {

// Bounds the size a header may declare, and with it how far the search must read past each step.
constexpr std::size_t kMaxBasicHeader = 2600;
constexpr std::size_t kFixedPart = 30;  // the smallest fixed part of a basic header

// Whether `bytes` (the basic header and its CRC, 4 + size + 4 bytes from
// the ID on) hold a well-formed basic header of `size` bytes.
bool BasicHeaderIsSound(std::string_view basic, std::uint32_t stored_crc) {
  // The first byte gives the length of the fixed part, and the name starts right behind it. The
  // header must not be empty here; both callers have already required at least kFixedPart bytes.
  const std::size_t fixed = static_cast<unsigned char>(basic[0]);
  // At least 30 fixed bytes make the fields up to offset 29 readable, and a NUL somewhere behind
  // them lets the name be taken as a C string. The CRC is computed only when both hold.
  return fixed >= kFixedPart && fixed < basic.size() &&
         std::memchr(basic.data() + fixed, 0, basic.size() - fixed) != nullptr &&
         zip::Crc32(0, basic) == stored_crc;
}

// One header as it stands at an offset.
struct Header {
  std::string basic;       // empty for the end marker
  std::uint64_t next = 0;  // just after the header and its extended headers
};

std::string ReadFailure(int error) {
  return error == base::kEndOfData ? "the archive ends inside a header"
                                   : "the archive cannot be read (" + base::DosErrorText(error) + ")";
}

// Reads the header at `at`; "" or why it cannot be read.
std::string ReadHeader(base::ArchiveInput& input, std::uint64_t at, Header* header) {
  std::string bytes;
  if (base::Status read = base::ReadExact(input, at, 4, bytes); !read.ok()) {
    return ReadFailure(read.error());
  }
  if (static_cast<unsigned char>(bytes[0]) != 0x60 ||
      static_cast<unsigned char>(bytes[1]) != 0xEA) {
    return "a header is missing";
  }
  const std::size_t size = base::LoadLe16(bytes, 2);
  header->basic.clear();
  // A size of 0 is the end marker, which has no CRC and no extended headers, so it ends 4 bytes
  // on. The caller recognises it by `basic` being empty.
  if (size == 0) {
    header->next = at + 4;
    return "";
  }
  // Checked before the read, so a damaged size such as 60000 is turned down without reading that
  // much.
  if (size > kMaxBasicHeader || size < kFixedPart) return "a header has a bad size";
  if (base::Status read = base::ReadExact(input, at + 4, size + 4, bytes); !read.ok()) {
    return ReadFailure(read.error());
  }
  if (!BasicHeaderIsSound(std::string_view(bytes).substr(0, size), base::LoadLe32(bytes, size))) {
    return "a header is damaged (its CRC does not match)";
  }
  // Skips the ID and size, the header and its CRC: a header of 50 bytes at offset 1000 has its
  // first extended header at 1058.
  std::uint64_t pos = at + 4 + size + 4;
  for (;;) {  // extended headers: passed over, each checked to lie within the file
    std::string length;
    if (base::Status read = base::ReadExact(input, pos, 2, length); !read.ok()) {
      return ReadFailure(read.error());
    }
    const std::size_t extended = base::LoadLe16(length, 0);
    pos += 2;
    if (extended == 0) break;
    // The length leaves out the 4 bytes of CRC that follow. The two length bytes were just read,
    // so `pos` is not past the end and the subtraction cannot wrap.
    if (input.size() - pos < extended + 4) return "the archive ends inside a header";
    pos += extended + 4;
  }
  // Cuts off the CRC read along with the header, so that `basic` holds the header alone.
  bytes.resize(size);
  header->basic = std::move(bytes);
  header->next = pos;
  return "";
}

}  // namespace

bool ArjEntry::made_on_unix() const { return host_os == kArjHostUnix || host_os == kArjHostNext; }

std::int64_t ArjEntry::modification_time() const {
  // Unix hosts store seconds as they are. For the others the upper half is the DOS date and the
  // lower half the DOS time, so 0x1A2F63C5 splits into 0x1A2F and 0x63C5.
  if (made_on_unix()) return date_time;
  return UnixTimeFromDos(static_cast<std::uint16_t>(date_time >> 16),
                         static_cast<std::uint16_t>(date_time & 0xFFFF));
}

std::string ArjEntry::cp437_name() const { return Cp437StoredName(name, made_on_unix()); }

// Labels and chapter marks are never held. With an archive chapter of 0 every other entry is;
// otherwise both ends of its range count, so an entry of chapters 2 to 4 is held at 4 but not at
// 5.
bool ArjArchive::HoldsNow(const ArjEntry& entry) const {
  if (entry.file_type == kArjLabel || entry.file_type == kArjChapter) return false;
  return chapter == 0 || (entry.first_chapter <= chapter && chapter <= entry.last_chapter);
}

std::optional<std::uint64_t> FindArjArchive(base::ArchiveInput& input, std::uint64_t limit) {
  // The file is read in steps of kStep bytes, each with the longest header
  // after it, so that a header that starts in one step is seen whole.
  constexpr std::size_t kStep = 64 * 1024;
  // The ID and size, the longest header and its CRC, 2608 bytes in all: enough for a header that
  // starts on the last byte of a step.
  constexpr std::size_t kTail = 4 + kMaxBasicHeader + 4;
  std::string chunk(kStep + kTail, '\0');
  const std::uint64_t size = input.size();
  for (std::uint64_t offset = 0; offset < size && offset < limit; offset += kStep) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(chunk.size(), size - offset));
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it is repeated until the chunk is filled.
    // An error or an early end gives up the whole search.
    while (got < want) {
      base::Result<std::size_t> n = input.ReadAt(offset + got, chunk.data() + got, want - got);
      if (!n.ok() || *n == 0) return std::nullopt;
      got += *n;
    }
    std::string_view view(chunk.data(), got);
    // Starts are looked for only in the step itself. Those in the tail belong to the next step, so
    // no offset is tried twice.
    const std::size_t starts = std::min(kStep, got);
    for (std::size_t at = 0; at < starts; ++at) {
      const void* found = std::memchr(view.data() + at, 0x60, starts - at);
      if (found == nullptr) break;
      at = static_cast<std::size_t>(static_cast<const char*>(found) - view.data());
      // The room is tested first, as the ID's second byte may lie past the end of the view. On a
      // mismatch the search goes on one byte after the 0x60 just found.
      if (view.size() - at < 4 + kFixedPart + 4 ||
          static_cast<unsigned char>(view[at + 1]) != 0xEA) {
        continue;
      }
      const std::size_t length = base::LoadLe16(view, at + 2);
      // Byte 6 of the header is its type. Asking for the main header's type keeps a member's
      // header from being taken for the start of the archive.
      if (length < kFixedPart || length > kMaxBasicHeader || view.size() - at < 4 + length + 4 ||
          static_cast<unsigned char>(view[at + 4 + 6]) != kArjComment) {
        continue;
      }
      // A step may reach past the limit. Candidates come in rising order, so the first one at or
      // beyond it ends the search.
      if (offset + at >= limit) return std::nullopt;
      if (BasicHeaderIsSound(view.substr(at + 4, length), base::LoadLe32(view, at + 4 + length))) {
        return offset + at;
      }
    }
  }
  return std::nullopt;
}

base::ReadStatus ReadArjArchive(base::ArchiveInput& input, ArjArchive* archive) {
  archive->entries.clear();
  const auto stop = [archive](std::string words) {
    return base::ReadStatus::StoppedAfter(archive->entries.size(), std::move(words));
  };
  std::optional<std::uint64_t> start = FindArjArchive(input);
  if (!start) return stop("not an ARJ archive");
  archive->start = *start;
  // Headers lie close together, between the members' data: read ahead.
  base::ReadAheadInput headers(input);
  Header header;
  // This cannot be the end marker, because the search accepted only a header of at least 30 bytes.
  if (std::string failure = ReadHeader(headers, *start, &header); !failure.empty()) {
    return stop(failure);
  }
  archive->flags = static_cast<unsigned char>(header.basic[4]);
  archive->chapter = static_cast<unsigned char>(header.basic[29]);
  std::uint64_t at = header.next;
  for (;;) {
    std::string failure = ReadHeader(headers, at, &header);
    if (!failure.empty()) return stop(failure);
    if (header.basic.empty()) return {};  // the end marker
    std::string_view basic = header.basic;
    ArjEntry entry;
    const std::size_t fixed = static_cast<unsigned char>(basic[0]);
    entry.host_os = static_cast<unsigned char>(basic[3]);
    entry.flags = static_cast<unsigned char>(basic[4]);
    entry.method = static_cast<unsigned char>(basic[5]);
    entry.file_type = static_cast<unsigned char>(basic[6]);
    entry.date_time = base::LoadLe32(basic, 8);
    entry.first_chapter = static_cast<unsigned char>(basic[28]);
    entry.last_chapter = static_cast<unsigned char>(basic[29]);
    entry.packed_size = base::LoadLe32(basic, 12);
    entry.size = base::LoadLe32(basic, 16);
    entry.crc = base::LoadLe32(basic, 20);
    // The field takes bytes 30 to 33, which a shorter fixed part does not have; the entry then
    // keeps its initial value.
    if (fixed >= 34) entry.ext_position = base::LoadLe32(basic, 30);
    entry.name = std::string(basic.data() + fixed);  // NUL-terminated inside basic
    entry.data_offset = header.next;
    // Tested before the entry is stored, so a member whose data is cut short is not among the
    // entries. Comparing with what is left of the file avoids adding a size that has not been
    // checked.
    if (input.size() - header.next < entry.packed_size) {
      return stop("a member's data runs past the end of the archive");
    }
    at = header.next + entry.packed_size;
    archive->entries.push_back(std::move(entry));
  }
}

}  // namespace archives
