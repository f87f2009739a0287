#include "archive/zoo.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "archive/crc16.h"
#include "archive/lzss_huffman.h"
#include "archive/zip/lsb_bit_reader.h"
#include "base/error_code.h"
#include "base/little_endian.h"

namespace archives {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr std::uint32_t kTag = 0xFDC4A7DC;
constexpr std::size_t kArchiveHeader = 34;  // text, tag, start, its negation, version
constexpr std::size_t kEntry = 51;          // the fixed part of a directory entry
constexpr std::size_t kEntryTwo = 56;       // with type 2's variable-part length, zone, CRC

// The bytes [at, at + n) of the archive, or nullopt when they are not all there.
std::optional<std::string> ReadAt(base::ArchiveInput& archive, std::uint64_t at, std::size_t n) {
  if (at > archive.size() || n > archive.size() - at) return std::nullopt;
  std::string bytes(n, '\0');
  base::Result<std::size_t> got = archive.ReadAt(at, bytes.data(), n);
  if (!got.ok() || *got != n) return std::nullopt;
  return bytes;
}

// The NUL-terminated string at the start of `field`.
std::string Terminated(std::string_view field) {
  return std::string(field.substr(0, std::min(field.find('\0'), field.size())));
}

// ZOO's LZW: codes of 9 to 13 bits, least significant bit first; 256
// clears the table, 257 ends the data, new strings from 258. The code
// width grows when the next free code reaches the width's limit. ZOO's
// packer clears the moment the table holds 8192 codes; a stream that goes
// on without the clear is read with the table left as it is, which gives
// the bytes such a stream can only mean (13 bits name no code past it).
class ZooLzw {
 public:
  ZooLzw(base::InputReader& in, std::uint64_t size, const DecodeSink& sink)
      : bits_(in), size_(size), sink_(sink), out_(new char[kOut]) {}

  DecodeStatus::Code Run() {
    Clear();
    int previous = -1;
    unsigned char first = 0;  // the first byte of the previous string
    for (;;) {
      std::uint32_t code;
      if (!bits_.Read(width_, code)) return DecodeStatus::kTruncated;
      if (code == kEnd) break;
      if (code == kClear) {
        Clear();
        previous = -1;
        continue;
      }
      if (previous < 0) {
        if (code > 255) return DecodeStatus::kCorrupt;
        first = static_cast<unsigned char>(code);
        if (!Emit(&first, 1)) return Failure();
        previous = static_cast<int>(code);
        continue;
      }
      // The string of `code`, gathered backwards; a code not yet in the
      // table is the previous string and its own first byte.
      std::size_t depth = 0;
      std::uint32_t walk = code;
      if (code > next_) return DecodeStatus::kCorrupt;
      if (code == next_) {
        stack_[depth++] = first;
        walk = static_cast<std::uint32_t>(previous);
      }
      while (walk > 255) {
        if (depth >= stack_.size()) return DecodeStatus::kCorrupt;
        stack_[depth++] = suffix_[walk];
        walk = prefix_[walk];
      }
      first = static_cast<unsigned char>(walk);
      stack_[depth++] = first;
      std::reverse(stack_.begin(), stack_.begin() + static_cast<long>(depth));
      if (!Emit(stack_.data(), depth)) return Failure();
      if (next_ < kCodes) {
        prefix_[next_] = static_cast<std::uint16_t>(previous);
        suffix_[next_] = first;
        ++next_;
        if (next_ >= (1u << width_) && width_ < kMaxWidth) ++width_;
      }
      previous = static_cast<int>(code);
    }
    if (!Hand()) return DecodeStatus::kStopped;
    return total_ == size_ ? DecodeStatus::kOk : DecodeStatus::kCorrupt;
  }

 private:
  static constexpr std::uint32_t kClear = 256, kEnd = 257, kFirstFree = 258;
  static constexpr int kMaxWidth = 13;
  static constexpr std::uint32_t kCodes = 1u << kMaxWidth;
  static constexpr std::size_t kOut = 64 * 1024;

  void Clear() {
    width_ = 9;
    next_ = kFirstFree;
  }
  DecodeStatus::Code Failure() const {
    return stopped_ ? DecodeStatus::kStopped : DecodeStatus::kCorrupt;
  }
  // Bytes of output; false past the declared size or when the sink stops.
  bool Emit(const unsigned char* bytes, std::size_t n) {
    if (n > size_ - total_) return false;
    total_ += n;
    while (n > 0) {
      const std::size_t k = std::min(n, kOut - held_);
      std::copy(bytes, bytes + k, out_.get() + held_);
      held_ += k;
      bytes += k;
      n -= k;
      if (held_ == kOut && !Hand()) return false;
    }
    return true;
  }
  bool Hand() {
    if (held_ == 0) return true;
    const std::string_view piece(out_.get(), held_);
    held_ = 0;
    if (!sink_(piece)) {
      stopped_ = true;
      return false;
    }
    return true;
  }

  zip::LsbBitReader bits_;
  std::uint64_t size_;
  const DecodeSink& sink_;
  std::unique_ptr<char[]> out_;
  std::size_t held_ = 0;
  std::uint64_t total_ = 0;
  bool stopped_ = false;
  int width_ = 9;
  std::uint32_t next_ = kFirstFree;
  std::array<std::uint16_t, kCodes> prefix_{};
  std::array<unsigned char, kCodes> suffix_{};
  std::array<unsigned char, kCodes> stack_{};
};

DecodeStatus::Code CopyStored(base::InputReader& in, std::uint64_t size, const DecodeSink& sink) {
  if (in.remaining() < size) return DecodeStatus::kTruncated;
  std::uint64_t left = size;
  while (left > 0) {
    std::string_view piece = in.Peek();
    if (piece.empty()) return DecodeStatus::kTruncated;
    piece = piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(left, piece.size())));
    in.Consume(piece.size());
    left -= piece.size();
    if (!sink(piece)) return DecodeStatus::kStopped;
  }
  return DecodeStatus::kOk;
}

}  // namespace

std::optional<std::uint64_t> FindZooStart(base::ArchiveInput& archive, std::uint64_t limit) {
  if (limit == 0) return std::nullopt;
  const std::optional<std::string> header = ReadAt(archive, 0, kArchiveHeader);
  if (!header || base::LoadLe32(*header, 20) != kTag) return std::nullopt;
  const std::uint32_t start = base::LoadLe32(*header, 24);
  if (static_cast<std::uint32_t>(start + base::LoadLe32(*header, 28)) != 0) return std::nullopt;
  return 0;
}

ZooDirectory ReadZooDirectory(base::ArchiveInput& archive) {
  ZooDirectory dir;
  const auto stop = [&dir](std::string words) {
    dir.status = base::ReadStatus::StoppedAfter(dir.entries.size(), std::move(words));
    return std::move(dir);
  };
  if (!FindZooStart(archive, archive.size())) {
    return stop("not a ZOO archive");
  }
  const std::optional<std::string> header = ReadAt(archive, 0, kArchiveHeader);
  std::uint64_t at = base::LoadLe32(*header, 24);
  std::set<std::uint64_t> seen;
  for (;;) {
    if (!seen.insert(at).second) {
      return stop("its directory chain loops");
    }
    const std::optional<std::string> fixed = ReadAt(archive, at, kEntry);
    if (!fixed || base::LoadLe32(*fixed, 0) != kTag) {
      return stop("a directory entry is damaged");
    }
    const std::uint64_t next = base::LoadLe32(*fixed, 6);
    if (next == 0) return dir;  // the entry that ends the chain
    ZooEntry entry;
    entry.method = static_cast<unsigned char>((*fixed)[5]);
    entry.data_offset = base::LoadLe32(*fixed, 10);
    entry.dos_date = base::LoadLe16(*fixed, 14);
    entry.dos_time = base::LoadLe16(*fixed, 16);
    entry.crc = base::LoadLe16(*fixed, 18);
    entry.size = base::LoadLe32(*fixed, 20);
    entry.packed_size = base::LoadLe32(*fixed, 24);
    const bool deleted = (*fixed)[30] != 0;
    const std::uint64_t comment_at = base::LoadLe32(*fixed, 32);
    const std::size_t comment_size = base::LoadLe16(*fixed, 36);
    entry.name = Terminated(std::string_view(*fixed).substr(38, 13));
    if ((*fixed)[4] == 2) {
      // The long name and the folder, when the variable part holds them.
      const std::optional<std::string> two = ReadAt(archive, at, kEntryTwo);
      const std::size_t variable = two ? base::LoadLe16(*two, 51) : 0;
      const std::optional<std::string> part = ReadAt(archive, at + kEntryTwo, variable);
      if (!two || !part) {
        return stop("a directory entry is damaged");
      }
      const std::size_t name_length = variable >= 1 ? static_cast<unsigned char>((*part)[0]) : 0;
      const std::size_t dir_length = variable >= 2 ? static_cast<unsigned char>((*part)[1]) : 0;
      if (2 + name_length + dir_length > variable) {
        return stop("a directory entry is damaged");
      }
      if (name_length > 0) entry.name = Terminated(std::string_view(*part).substr(2, name_length));
      std::string folder = Terminated(std::string_view(*part).substr(2 + name_length, dir_length));
      if (!folder.empty()) entry.name = folder + "/" + entry.name;
      const std::size_t system = 2 + name_length + dir_length;
      entry.made_on_unix = system + 2 <= variable && base::LoadLe16(*part, system) == 0;
    }
    if (comment_size > 0) {
      if (std::optional<std::string> comment = ReadAt(archive, comment_at, comment_size)) {
        entry.comment = std::move(*comment);
      }
    }
    if (entry.data_offset > archive.size() ||
        entry.packed_size > archive.size() - entry.data_offset) {
      return stop("data of " + entry.name + " lies outside the archive");
    }
    if (!deleted) dir.entries.push_back(std::move(entry));
    at = next;
  }
}

std::string ZooRefusal(const ZooEntry& entry) {
  if (entry.method > 2) return "unknown method " + std::to_string(entry.method);
  return "";
}

DecodeStatus DecodeZooMember(base::ArchiveInput& archive, const ZooEntry& entry,
                             const DecodeSink& sink) {
  if (std::string refusal = ZooRefusal(entry); !refusal.empty()) {
    return {DecodeStatus::kUnsupported, refusal};
  }
  std::uint16_t crc = 0;
  const DecodeSink checked = [&](std::string_view piece) {
    crc = Crc16(crc, piece);
    return sink(piece);
  };
  base::InputReader packed(archive, entry.data_offset, entry.packed_size);
  DecodeStatus::Code status;
  if (entry.method == 0) {
    status = CopyStored(packed, entry.size, checked);
  } else if (entry.method == 1) {
    // The decoder's tables take about 40 KB: on the heap.
    auto lzw = std::make_unique<ZooLzw>(packed, entry.size, checked);
    status = lzw->Run();
  } else {
    status = DecodeLzssHuffman(*LzhStaticFormat("-lh5-"), packed, entry.size, checked).code();
  }
  return WordedMemberStatus(packed, status, crc == entry.crc);
}

}  // namespace archives
