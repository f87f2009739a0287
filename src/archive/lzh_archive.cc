#include "archive/lzh_archive.h"

#include <lha_reader.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <memory>

#include "base/error_code.h"
#include "base/little_endian.h"
#include "archive/crc16.h"
#include "archive/lzh_headers.h"
#include "archive/lzss_huffman.h"
#include "archive/member_name.h"
#include "archive/safe_writer.h"
#include "base/cp437.h"

namespace archives {
namespace {

// The archive as a liblhasa input stream. liblhasa reads it in order, often
// a few bytes at a time, and skips over data it does not want; the reads go
// through a buffer of fixed size so that each is not a system call.
class ArchiveStream {
 public:
  // The bytes [begin, end) of the archive, as if they were all of it.
  ArchiveStream(base::ArchiveInput& archive, std::uint64_t begin, std::uint64_t end)
      : archive_(archive), pos_(begin), end_(end) {}

  int Read(void* buf, std::size_t len) {
    auto* out = static_cast<char*>(buf);
    std::size_t done = 0;
    while (done < len) {
      if (at_ == held_) {
        if (len - done >= buffer_.size()) {
          // A large read goes straight to the caller's buffer.
          base::Result<std::size_t> n = ReadAt(out + done, len - done);
          if (!n.ok()) return done > 0 ? static_cast<int>(done) : -1;
          if (*n == 0) break;
          pos_ += *n;
          done += *n;
          continue;
        }
        base::Result<std::size_t> n = ReadAt(buffer_.data(), buffer_.size());
        if (!n.ok()) return done > 0 ? static_cast<int>(done) : -1;
        if (*n == 0) break;
        at_ = 0;
        held_ = *n;
        pos_ += held_;
      }
      const std::size_t k = std::min(len - done, held_ - at_);
      std::memcpy(out + done, buffer_.data() + at_, k);
      at_ += k;
      done += k;
    }
    return static_cast<int>(done);
  }

  bool Skip(std::size_t bytes) {
    const std::size_t buffered = held_ - at_;
    if (bytes <= buffered) {
      at_ += bytes;
      return true;
    }
    const std::uint64_t rest = bytes - buffered;
    if (pos_ > end_ || rest > end_ - pos_) return false;
    at_ = held_ = 0;
    pos_ += rest;
    return true;
  }

 private:
  base::Result<std::size_t> ReadAt(void* buf, std::size_t n) {
    if (pos_ >= end_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>({n, end_ - pos_, 1 << 30}));
    return archive_.ReadAt(pos_, buf, n);
  }

  base::ArchiveInput& archive_;
  std::uint64_t pos_;  // archive offset just past the buffered bytes
  std::uint64_t end_;
  std::string buffer_ = std::string(16 * 1024, '\0');
  std::size_t at_ = 0, held_ = 0;
};

int StreamRead(void* handle, void* buf, size_t len) {
  return static_cast<ArchiveStream*>(handle)->Read(buf, std::min<size_t>(len, 1 << 30));
}

int StreamSkip(void* handle, size_t bytes) {
  return static_cast<ArchiveStream*>(handle)->Skip(bytes) ? 1 : 0;
}

void StreamClose(void*) {}

const LHAInputStreamType kStreamType = {StreamRead, StreamSkip, StreamClose};

// A reader over the bytes [begin, end) of the archive, freed with its stream.
class Reader {
 public:
  Reader(base::ArchiveInput& archive, std::uint64_t begin, std::uint64_t end)
      : stream_state_(archive, begin, end) {
    stream_ = lha_input_stream_new(&kStreamType, &stream_state_);
    if (stream_ != nullptr) reader_ = lha_reader_new(stream_);
    // Folders come once, where they stand in the archive.
    if (reader_ != nullptr) lha_reader_set_dir_policy(reader_, LHA_READER_DIR_PLAIN);
  }
  ~Reader() {
    if (reader_ != nullptr) lha_reader_free(reader_);
    if (stream_ != nullptr) lha_input_stream_free(stream_);
  }
  LHAReader* get() const { return reader_; }

 private:
  ArchiveStream stream_state_;
  LHAInputStream* stream_ = nullptr;
  LHAReader* reader_ = nullptr;
};

// Extended headers from `at`, whose size is `size`: the file name (type 1)
// and folder name (type 2, 0FFh between folders).
bool ReadExtended(std::string_view raw, std::size_t at, std::size_t size,
                  std::optional<std::string>* file, std::string* folder) {
  while (size != 0) {
    if (size < 3 || at + size > raw.size()) return false;
    unsigned char type = static_cast<unsigned char>(raw[at]);
    std::string_view data = raw.substr(at + 1, size - 3);
    if (type == 1) *file = std::string(data);
    if (type == 2) {
      *folder = std::string(data);
      for (char& c : *folder) {
        if (static_cast<unsigned char>(c) == 0xFF) c = '\\';
      }
      if (!folder->empty() && folder->back() != '\\') *folder += '\\';
    }
    std::size_t next = base::LoadLe16(raw, at + size - 2);
    at += size;
    size = next;
  }
  return true;
}

}  // namespace

std::optional<std::string> RawLzhName(std::string_view raw) {
  if (raw.size() < 22) return std::nullopt;
  int level = static_cast<unsigned char>(raw[20]);
  std::optional<std::string> file;
  std::string folder;
  if (level == 0 || level == 1) {
    std::size_t length = static_cast<unsigned char>(raw[21]);
    if (22 + length > raw.size()) return std::nullopt;
    file = std::string(raw.substr(22, length));
    if (level == 1) {
      std::size_t base = static_cast<unsigned char>(raw[0]) + 2;
      if (base < 2 || base > raw.size()) return std::nullopt;
      if (!ReadExtended(raw, base, base::LoadLe16(raw, base - 2), &file, &folder)) {
        return std::nullopt;
      }
    }
  } else if (level == 2) {
    if (raw.size() < 26) return std::nullopt;
    if (!ReadExtended(raw, 26, base::LoadLe16(raw, 24), &file, &folder)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return folder + file.value_or("");
}

namespace {

// The DOS date and time of a member: as stored in a level 0 or 1 header,
// otherwise the Unix time in local time.
void DosStamp(const LHAFileHeader& header, LzhMember* member) {
  if (header.header_level <= 1 && header.raw_data_len >= 19) {
    std::string_view raw(reinterpret_cast<const char*>(header.raw_data), header.raw_data_len);
    member->dos_time = base::LoadLe16(raw, 15);
    member->dos_date = base::LoadLe16(raw, 17);
    return;
  }
  if (member->mtime >= 0) DosTimeFromUnix(member->mtime, &member->dos_date, &member->dos_time);
}

LzhMember MemberOf(const LHAFileHeader& header, std::uint64_t offset) {
  LzhMember member;
  std::string_view raw(reinterpret_cast<const char*>(header.raw_data), header.raw_data_len);
  std::optional<std::string> name = RawLzhName(raw);
  if (!name) {
    name = std::string(header.path != nullptr ? header.path : "") +
           (header.filename != nullptr ? header.filename : "");
  }
  if (header.symlink_target != nullptr) {
    // Unix archivers store "name|target" for a link.
    name = name->substr(0, name->find('|'));
    member.link_target = header.symlink_target;
  }
  // lha on Unix stores the host's names, UTF-8 on Linux.
  member.utf8_name = Utf8StoredName(*name, header.os_type == LHA_OS_TYPE_UNIX);
  member.name = Cp437StoredName(*name, header.os_type == LHA_OS_TYPE_UNIX);
  member.method = header.compress_method;
  member.size = header.length;
  member.packed_size = header.compressed_length;
  member.crc = header.crc;
  member.mtime = header.timestamp != 0 ? static_cast<std::int64_t>(header.timestamp) : -1;
  member.is_folder = std::strcmp(header.compress_method, LHA_COMPRESS_TYPE_DIR) == 0;
  member.offset = offset;
  DosStamp(header, &member);
  return member;
}

}  // namespace

std::string LinkRefusal(const LzhMember& member) {
  return "a symbolic link to " + base::PrintableText(base::Cp437ToUtf8(member.link_target));
}

LzhMembers ReadLzhMembers(base::ArchiveInput& archive) {
  using base::ReadStatus;
  LzhMembers list;
  std::optional<std::uint64_t> start = FindLzhStart(archive, archive.size());
  if (!start) {
    list.status = {ReadStatus::kUnreadable, "not an LZH archive"};
    return list;
  }
  // liblhasa reads only what our own walk found whole: it starts at the
  // first header and sees the file end where the chain stopped. Both walk
  // the headers, which lie close together: through a read-ahead.
  base::ReadAheadInput headers(archive);
  const LzhWalk walk = WalkLzh(headers, *start);
  list.stop = walk.stop;
  Reader reader(headers, *start, walk.stop);
  if (reader.get() == nullptr) {
    list.status = {ReadStatus::kUnreadable, "not enough memory"};
    return list;
  }
  while (list.members.size() < walk.members.size()) {
    LHAFileHeader* header = lha_reader_next_file(reader.get());
    if (header == nullptr) break;
    list.members.push_back(MemberOf(*header, walk.members[list.members.size()].offset));
  }
  if (list.members.empty()) {
    list.status = {ReadStatus::kUnreadable, "not an LZH archive"};
  } else if (walk.end == LzhWalk::End::kDamaged || list.members.size() < walk.members.size()) {
    // Members after this point were in the file but cannot be reached.
    list.status = {ReadStatus::kBrokenAfter,
                   "damaged after " + PrintableName(list.members.back().name)};
  } else if (walk.end == LzhWalk::End::kCutInData) {
    list.status = {ReadStatus::kEndsInData, "the archive ends inside the data of " +
                                                base::Cp437ToUtf8(list.members.back().name)};
  }
  return list;
}

namespace {

// Where a member's packed data lies: after the header our walk read, up to
// the next header; nothing when that header cannot be read again.
struct PackedRange {
  std::uint64_t begin = 0;
  std::uint64_t length = 0;
};

std::optional<PackedRange> PackedRangeOf(base::ArchiveInput& archive, const LzhMember& member) {
  const std::optional<LzhHeaderSpan> span = ReadLzhHeaderAt(archive, member.offset);
  if (!span) return std::nullopt;
  const std::uint64_t data = span->offset + span->header_size;
  return PackedRange{data, span->next - data};
}

// -lh4- to -lh7-, by our own decoder: the packed data lies between the
// header our walk read and the next one, and its CRC-16 is taken once, as
// the bytes go to the sink.
base::DecodeStatus DecodeStatic(base::ArchiveInput& archive, const LzhMember& member,
                                const LzssHuffmanFormat& format, const base::DecodeSink& sink) {
  using base::DecodeStatus;
  const std::optional<PackedRange> range = PackedRangeOf(archive, member);
  if (!range) return {DecodeStatus::kCorrupt, "its header cannot be read"};
  base::InputReader packed(archive, range->begin, range->length);
  std::uint16_t crc = 0;
  const DecodeStatus status =
      DecodeLzssHuffman(format, packed, member.size, [&](std::string_view piece) {
        crc = Crc16(crc, piece);
        return sink(piece);
      });
  return WordedMemberStatus(packed, status.code(), crc == member.crc);
}

// -lh0- and -lz4-, stored: the packed bytes are the member, handed on as
// they are read, up to its size, with one CRC-16 pass. Packed data that
// ends before the size is a truncated member, none at all one whose data
// is missing.
base::DecodeStatus CopyStored(base::ArchiveInput& archive, const LzhMember& member,
                              const base::DecodeSink& sink) {
  using base::DecodeStatus;
  const std::optional<PackedRange> range = PackedRangeOf(archive, member);
  if (!range) return {DecodeStatus::kCorrupt, "its header cannot be read"};
  base::InputReader packed(archive, range->begin, range->length);
  std::uint16_t crc = 0;
  std::uint64_t left = member.size;
  while (left > 0) {
    std::string_view piece = packed.Peek();
    if (piece.empty()) break;
    piece = piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left)));
    crc = Crc16(crc, piece);
    if (!sink(piece)) return {DecodeStatus::kStopped, "write failed"};
    packed.Consume(piece.size());
    left -= piece.size();
  }
  if (left == member.size && left > 0 &&
      (packed.error() == 0 || packed.error() == base::kEndOfData)) {
    return {DecodeStatus::kUnsupported,
            "method " + member.method + " cannot be decoded or the data is missing"};
  }
  return WordedMemberStatus(packed, left == 0 ? DecodeStatus::kOk : DecodeStatus::kTruncated,
                            crc == member.crc);
}

}  // namespace

base::DecodeStatus DecodeLzhMember(base::ArchiveInput& archive, const LzhMembers& list,
                                   const LzhMember& member, const base::DecodeSink& sink) {
  using base::DecodeStatus;
  if (!member.link_target.empty()) return {DecodeStatus::kUnsupported, LinkRefusal(member)};
  if (std::optional<LzssHuffmanFormat> format = LzhStaticFormat(member.method)) {
    return DecodeStatic(archive, member, *format, sink);
  }
  // Stored members are copied here, so that their bytes take one CRC pass.
  if (member.method == "-lh0-" || member.method == "-lz4-") return CopyStored(archive, member, sink);
  Reader reader(archive, member.offset, list.stop);
  if (reader.get() == nullptr) return {DecodeStatus::kNoMemory, "not enough memory"};
  LHAFileHeader* header = lha_reader_next_file(reader.get());
  if (header == nullptr || header->length != member.size) {
    return {DecodeStatus::kCorrupt, "its header cannot be read"};
  }
  if (member.is_folder) return DecodeStatus::kOk;
  std::uint16_t crc = 0;
  std::uint64_t total = 0;
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    std::size_t n = lha_reader_read(reader.get(), buffer.data(), buffer.size());
    if (n == 0) break;
    std::string_view piece(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(
                                              n, member.size - std::min(total, member.size))));
    total += n;
    crc = Crc16(crc, piece);
    if (!sink(piece)) return {DecodeStatus::kStopped, "write failed"};
    if (total > member.size) break;
  }
  if (total > member.size) return {DecodeStatus::kCorrupt, "decodes past its declared size"};
  if (total < member.size) {
    if (total == 0) {
      return {DecodeStatus::kUnsupported,
              "method " + member.method + " cannot be decoded or the data is missing"};
    }
    return {DecodeStatus::kTruncated, "data is truncated"};
  }
  if (crc != member.crc) return {DecodeStatus::kCrcMismatch, "CRC error"};
  return DecodeStatus::kOk;
}

}  // namespace archives
