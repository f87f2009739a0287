#include "menu/zip_peek.h"

#include <algorithm>
#include <cstring>

#include "base/little_endian.h"
#include "base/utf8.h"

namespace menu {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEndSize = 22, kCentralSize = 46, kLocalSize = 30;
// The end record and the longest comment: the most a tail read takes.
constexpr std::size_t kTailBytes = kEndSize + 0xFFFF;
constexpr std::size_t kShortTail = 16 * 1024;
constexpr std::uint16_t kUtf8Flag = 1 << 11;

// A file whose last bytes are held: reads that fall inside them cost no
// system call.
class TailInput final : public base::ArchiveInput {
 public:
  // A tail that is the whole file lets the file go: nothing is read from
  // it again.
  TailInput(std::shared_ptr<base::ArchiveInput> file, std::uint64_t start, std::string tail)
      : file_(std::move(file)), size_(file_->size()), start_(start), tail_(std::move(tail)) {
    if (start_ == 0 && tail_.size() == size_) file_.reset();
  }
  std::uint64_t size() const override { return size_; }
  bool whole() const { return file_ == nullptr; }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    if (offset < start_ || offset - start_ > tail_.size()) {
      if (file_ == nullptr) return std::size_t{0};  // past the end
      return file_->ReadAt(offset, buffer, n);
    }
    const std::size_t at = static_cast<std::size_t>(offset - start_);
    const std::size_t got = std::min(n, tail_.size() - at);
    std::memcpy(buffer, tail_.data() + at, got);
    return got;
  }
  std::string_view tail() const { return tail_; }
  std::uint64_t start() const { return start_; }

 private:
  std::shared_ptr<base::ArchiveInput> file_;
  std::uint64_t size_;
  std::uint64_t start_;
  std::string tail_;
};

// The end record's place in the tail: the last one whose comment fits.
std::optional<std::size_t> FindEndRecord(std::string_view tail) {
  if (tail.size() < kEndSize) return std::nullopt;
  for (std::size_t pos = tail.size() - kEndSize + 1; pos-- > 0;) {
    if (base::LoadLe32(tail, pos) == kEndSignature &&
        pos + kEndSize + base::LoadLe16(tail, pos + 20) <= tail.size()) {
      return pos;
    }
  }
  return std::nullopt;
}

// Parses the members at the start of a directory's bytes; false when an
// entry that is there whole does not read as one.
bool ParseMembers(std::string_view bytes, std::int64_t shift, ZipPeek& peek) {
  std::size_t at = 0;
  while (peek.members.size() < peek.entries && at + kCentralSize <= bytes.size()) {
    if (base::LoadLe32(bytes, at) != kCentralSignature) return false;
    const std::size_t name_length = base::LoadLe16(bytes, at + 28);
    const std::size_t rest = name_length + base::LoadLe16(bytes, at + 30) +
                             base::LoadLe16(bytes, at + 32);
    if (at + kCentralSize + rest > bytes.size()) break;  // cut by the bound
    zip::ZipMember m;
    m.version_made_by = base::LoadLe16(bytes, at + 4);
    m.flags = base::LoadLe16(bytes, at + 8);
    m.method = base::LoadLe16(bytes, at + 10);
    m.dos_time = base::LoadLe16(bytes, at + 12);
    m.dos_date = base::LoadLe16(bytes, at + 14);
    m.crc = base::LoadLe32(bytes, at + 16);
    m.packed_size = base::LoadLe32(bytes, at + 20);
    m.size = base::LoadLe32(bytes, at + 24);
    m.external_attributes = base::LoadLe32(bytes, at + 38);
    const std::uint32_t local = base::LoadLe32(bytes, at + 42);
    // (An offset the stub's length takes below 0 wraps past the file's end:
    // the member then cannot be read.)
    m.local_offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(local) + shift);
    m.name = std::string(bytes.substr(at + kCentralSize, name_length));
    m.utf8_name = ((m.flags & kUtf8Flag) != 0 || m.made_on_unix()) && base::IsValidUtf8(m.name);
    peek.members.push_back(std::move(m));
    at += kCentralSize + rest;
  }
  return true;
}

}  // namespace

std::optional<ZipPeek> PeekZip(std::shared_ptr<base::ArchiveInput> file) {
  const std::uint64_t size = file->size();
  // Most end records have no comment: a short tail first, the longest one
  // only when the record is not in it.
  std::size_t tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kShortTail));
  std::string tail;
  if (!base::ReadExact(*file, size - tail_size, tail_size, tail).ok()) return std::nullopt;
  std::optional<std::size_t> end = FindEndRecord(tail);
  if (!end && tail_size < size) {
    tail_size = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailBytes));
    if (!base::ReadExact(*file, size - tail_size, tail_size, tail).ok()) return std::nullopt;
    end = FindEndRecord(tail);
  }
  if (!end) return std::nullopt;
  const std::string_view record = std::string_view(tail).substr(*end, kEndSize);
  ZipPeek peek;
  peek.entries = base::LoadLe16(record, 10);
  const std::uint64_t cd_size = base::LoadLe32(record, 12);
  const std::uint64_t cd_offset = base::LoadLe32(record, 16);
  const std::uint64_t record_at = size - tail_size + *end;
  // A ZIP64 archive keeps its own records between the directory and this
  // one, so its directory does not end here and its first entry does not
  // read: no peek, as for a split archive.
  // (A directory larger than what lies before the record starts "before
  // the file": its read fails.)
  if (base::LoadLe16(record, 4) != 0 || base::LoadLe16(record, 6) != 0) return std::nullopt;
  peek.comment = std::string(std::string_view(tail).substr(*end + kEndSize,
                                                           base::LoadLe16(record, 20)));
  // Where the directory is against where the record says: the length of a
  // stub put in front without adjusting the offsets.
  const std::uint64_t cd_start = record_at - cd_size;
  const std::int64_t shift = static_cast<std::int64_t>(cd_start) - static_cast<std::int64_t>(cd_offset);
  auto input = std::make_shared<TailInput>(std::move(file), size - tail_size, std::move(tail));
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(cd_size, kPeekDirectoryBytes));
  std::string directory;
  if (!base::ReadExact(*input, cd_start, wanted, directory).ok()) return std::nullopt;
  peek.members.reserve(static_cast<std::size_t>(
      std::min<std::uint64_t>(peek.entries, directory.size() / kCentralSize)));
  if (!ParseMembers(directory, shift, peek)) return std::nullopt;
  // The whole directory read: it holds what the record counts.
  if (wanted == cd_size && !peek.complete()) return std::nullopt;
  peek.in_memory = input->whole();
  peek.input = std::move(input);
  return peek;
}

bool ZipPeeks::Keep(const std::string& path, ZipPeek& peek) {
  if (!peek.in_memory || bytes + peek.input->size() > kMaxBytes || by_path.contains(path)) {
    return false;
  }
  bytes += peek.input->size();
  by_path.emplace(path, std::move(peek));
  return true;
}

const ZipPeek* ZipPeeks::Find(const std::string& path) const {
  const auto it = by_path.find(path);
  return it == by_path.end() ? nullptr : &it->second;
}

std::optional<std::string> ReadPeekedMember(const ZipPeek& peek, const zip::ZipMember& member,
                                            std::size_t limit) {
  std::string header;
  if (member.encrypted() ||
      !base::ReadExact(*peek.input, member.local_offset, kLocalSize, header).ok() ||
      base::LoadLe32(header, 0) != kLocalSignature) {
    return std::nullopt;
  }
  zip::ZipMember located = member;
  located.data_offset = member.local_offset + kLocalSize + base::LoadLe16(header, 26) +
                        base::LoadLe16(header, 28);
  std::string out;
  const base::DecodeStatus status = zip::DecodeZipMember(
      *peek.input, located,
      [&](std::string_view piece) {
        out.append(piece.substr(0, limit - out.size()));
        return out.size() < limit;
      },
      static_cast<std::size_t>(std::clamp<std::uint64_t>(member.packed_size, 1, 64 * 1024)));
  if (status.ok() || (status.code() == base::DecodeStatus::kStopped && out.size() == limit)) {
    return out;
  }
  return std::nullopt;
}

}  // namespace menu
