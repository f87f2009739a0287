// The ARC member directory and the member decoder that chains the stages of
// each method.
#include "archive/arc.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "base/little_endian.h"
#include "archive/arc_codecs.h"
#include "archive/crc16.h"

namespace archives {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr std::uint8_t kMark = 0x1A;
constexpr std::size_t kNameField = 13;
constexpr std::size_t kOldHeaderSize = 25;  // method 1: no unpacked size
constexpr std::size_t kHeaderSize = 29;
constexpr int kFirstItemMethod = 20;  // comments, information, directories
constexpr int kLastPlausibleMethod = 11;

// What one header at `at` says, or why it is not a complete header. The
// method-0 end marker comes back with method 0 and nothing else.
struct Header {
  ArcEntry entry;
  std::size_t end = 0;  // offset just past the member's packed data
};

// Reads the header at `at` (its first byte is the mark). A read failure
// comes back as no header with `why` saying so.
std::optional<Header> ParseHeader(base::ArchiveInput& archive, std::uint64_t at,
                                  std::string& why) {
  const std::uint64_t left = archive.size() - at;
  std::string bytes;
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(left, kHeaderSize));
  if (!base::ReadExact(archive, at, want, bytes).ok()) {
    why = "the archive cannot be read";
    return std::nullopt;
  }
  if (left < 2) {
    why = "the archive ends inside a member header";
    return std::nullopt;
  }
  Header header;
  ArcEntry& e = header.entry;
  e.method = static_cast<std::uint8_t>(bytes[1]);
  if (e.method == 0) return header;
  const std::size_t size = e.method == 1 ? kOldHeaderSize : kHeaderSize;
  if (left < size) {
    why = "the archive ends inside a member header";
    return std::nullopt;
  }
  const std::string_view name = std::string_view(bytes).substr(2, kNameField - 1);
  e.name = std::string(name.substr(0, name.find('\0')));
  e.packed_size = base::LoadLe32(bytes, 15);
  e.dos_date = base::LoadLe16(bytes, 19);
  e.dos_time = base::LoadLe16(bytes, 21);
  e.crc = base::LoadLe16(bytes, 23);
  e.size = e.method == 1 ? e.packed_size : base::LoadLe32(bytes, 25);
  e.data_offset = at + size;
  if (e.packed_size > archive.size() - e.data_offset) {
    why = (e.name.empty() ? std::string("an unnamed member") : "member " + e.name) +
          " runs past the end of the archive";
    return std::nullopt;
  }
  header.end = e.data_offset + e.packed_size;
  return header;
}

// The byte at `at`, or -1 past the end or when it cannot be read.
int ByteAt(base::ArchiveInput& archive, std::uint64_t at) {
  unsigned char byte;
  base::Result<std::size_t> read = archive.ReadAt(at, &byte, 1);
  return read.ok() && *read == 1 ? byte : -1;
}

// Whether a header found by scanning looks like the first member of an
// archive rather than a stray 1Ah in the stub in front.
bool Plausible(base::ArchiveInput& archive, std::uint64_t at) {
  std::string why;
  const std::optional<Header> header = ParseHeader(archive, at, why);
  if (!header || header->entry.method < 1 ||
      header->entry.method > kLastPlausibleMethod) {
    return false;
  }
  const std::string& name = header->entry.name;
  if (name.empty()) return false;
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return header->end == archive.size() || ByteAt(archive, header->end) == kMark;
}

// The offset of the first plausible member header, scanning the stub in
// front through a bounded buffer; archive.size() when there is none.
std::uint64_t FindFirstHeader(base::ArchiveInput& archive) {
  base::InputReader scan(archive, 0, archive.size());
  std::uint64_t at = 0;
  for (std::string_view piece = scan.Peek(); !piece.empty(); piece = scan.Peek()) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      if (static_cast<std::uint8_t>(piece[i]) == kMark && at + i > 0 &&
          Plausible(archive, at + i)) {
        return at + i;
      }
    }
    at += piece.size();
    scan.Consume(piece.size());
  }
  return archive.size();
}

}  // namespace

std::optional<std::uint64_t> FindArcStart(base::ArchiveInput& archive,
                                          std::uint64_t limit) {
  // Where a chain from an earlier candidate was found broken: a later
  // candidate that reaches it is broken too, so each header is read about
  // once however many stray 1Ah bytes the stub holds.
  std::unordered_set<std::uint64_t> broken;
  const std::uint64_t size = archive.size();
  const std::uint64_t end = std::min(limit, size);
  base::InputReader scan(archive, 0, end);
  std::uint64_t at = 0;
  for (std::string_view piece = scan.Peek(); !piece.empty(); piece = scan.Peek()) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const std::uint64_t start = at + i;
      if (static_cast<std::uint8_t>(piece[i]) != kMark || broken.count(start) != 0 ||
          !Plausible(archive, start)) {
        continue;
      }
      std::vector<std::uint64_t> visited;
      std::uint64_t next = start;
      bool whole = false;
      std::string why;
      while (next < size && ByteAt(archive, next) == kMark && broken.count(next) == 0) {
        visited.push_back(next);
        const std::optional<Header> header = ParseHeader(archive, next, why);
        if (!header) break;
        if (header->entry.method == 0) {
          whole = true;
          break;
        }
        next = header->end;
        if (next == size) whole = true;
      }
      if (whole) return start;
      broken.insert(visited.begin(), visited.end());
    }
    at += piece.size();
    scan.Consume(piece.size());
  }
  return std::nullopt;
}

ArcDirectory ReadArcDirectory(base::ArchiveInput& archive) {
  ArcDirectory dir;
  const auto stop = [&dir](std::string words) {
    dir.status = base::ReadStatus::StoppedAfter(dir.entries.size(), std::move(words));
    return std::move(dir);
  };
  std::uint64_t at = 0;
  if (ByteAt(archive, 0) != kMark) {
    // Behind a stub: where a whole chain starts, else (a damaged archive)
    // the first header that looks like one, to read what can be read.
    std::optional<std::uint64_t> whole = FindArcStart(archive, archive.size());
    at = whole ? *whole : FindFirstHeader(archive);
    if (at >= archive.size()) return stop("no ARC archive found");
  }
  while (at < archive.size()) {
    if (ByteAt(archive, at) != kMark) return stop("bad member header at offset " + std::to_string(at));
    std::string why;
    std::optional<Header> header = ParseHeader(archive, at, why);
    if (!header) return stop(why);
    if (header->entry.method == 0) break;
    at = header->end;
    if (header->entry.method < kFirstItemMethod) {
      dir.entries.push_back(std::move(header->entry));
    }
  }
  if (dir.entries.empty()) return stop("not an ARC archive");
  return dir;
}

ArcDirectory ReadArcDirectory(std::string_view image) {
  base::MemoryInput archive(image);
  return ReadArcDirectory(archive);
}

DecodeStatus DecodeArcEntry(base::ArchiveInput& archive, const ArcEntry& entry,
                            const DecodeSink& sink, std::size_t read_buffer) {
  if (entry.data_offset > archive.size() ||
      entry.packed_size > archive.size() - entry.data_offset) {
    return DecodeStatus(DecodeStatus::kCorrupt, "packed data lies outside the archive");
  }
  base::InputReader data(archive, entry.data_offset, entry.packed_size, read_buffer);
  DecodeStatus refused;  // why a stage of the chain refused bytes
  ArcBoundedOutput output(entry.size, sink, refused);
  ArcRunExpander expander(output, refused);
  // Stored and packed data go down the chain as the reader's buffer holds it.
  const auto pass = [&data](ArcSink& next) {
    for (std::string_view piece = data.Peek(); !piece.empty(); piece = data.Peek()) {
      data.Consume(piece.size());
      if (!next.Put(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size())) {
        return next.failure();
      }
    }
    return DecodeStatus();
  };
  DecodeStatus status;
  switch (entry.method) {
    case 1:
    case 2:
      status = pass(output);
      break;
    case 3:
      status = pass(expander);
      break;
    case 4:
      status = ArcUnsqueeze(data, expander);
      break;
    case 5:
      status = ArcUncrunchFixed(data, ArcSlotHash::kMidSquare, output);
      break;
    case 6:
      status = ArcUncrunchFixed(data, ArcSlotHash::kMidSquare, expander);
      break;
    case 7:
      status = ArcUncrunchFixed(data, ArcSlotHash::kMultiplier, expander);
      break;
    case 8: {
      // The first byte gives the largest code size, 12 in practice.
      unsigned char first = 0;
      const bool any = data.Next(first);
      const int bits = first;
      if (bits < 9 || bits > 12) {
        status = DecodeStatus(DecodeStatus::kCorrupt, !any ? "crunched data is empty"
                                                           : "crunched data uses codes of " +
                                                                 std::to_string(bits) + " bits");
      } else {
        status = ArcUncrunchDynamic(data, bits, expander);
      }
      break;
    }
    case 9:
      status = ArcUncrunchDynamic(data, 13, output);
      break;
    default:
      return DecodeStatus(DecodeStatus::kUnsupported,
                          "unsupported compression method " + std::to_string(entry.method));
  }
  if (status.ok() && !output.Flush()) status = output.failure();
  if (!status.ok()) return status;
  if (data.error() != 0) {
    return DecodeStatus(DecodeStatus::kReadError, "the archive cannot be read");
  }
  if (output.count() != entry.size) {
    return DecodeStatus(DecodeStatus::kTruncated, "data ends after " +
                                                      std::to_string(output.count()) + " of " +
                                                      std::to_string(entry.size) + " bytes");
  }
  if (output.crc() != entry.crc) return DecodeStatus(DecodeStatus::kCrcMismatch, "CRC error");
  return {};
}

DecodeStatus DecodeArcEntry(std::string_view image, const ArcEntry& entry, std::string& out) {
  out.clear();
  base::MemoryInput archive(image);
  DecodeStatus status = DecodeArcEntry(archive, entry, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  if (!status.ok()) out.clear();
  return status;
}

}  // namespace archives
