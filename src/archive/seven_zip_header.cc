/*
 * Works out how much memory the decoders of a 7z archive's folders declare, by parsing its end
 * header without unpacking file data. ReadSevenZipMemory finds that header through the start
 * header; if it is packed, its stream description is parsed first, its own decoder's memory is
 * held against kMaxDecoderMemory, and DecodeHeader unpacks it. ReadHeader then gathers the folders
 * in a Streams and deals their streams out to the files in order. The Read functions share one
 * Cursor by reference, so each must consume exactly its own section for the next to start in the
 * right place.
 */
#include "archive/seven_zip_header.h"

#include <lzma.h>

#include <algorithm>

#include "base/little_endian.h"

namespace archives {
namespace {

// The header's property IDs that this reader walks.
enum : std::uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEncodedHeader = 0x17,
};

// A cursor over header bytes; any read past the end leaves it failed.
class Cursor {
 public:
  explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::uint8_t Byte() {
    if (at_ >= bytes_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<std::uint8_t>(bytes_[at_++]);
  }
  // 7z's numbers: the first byte's leading one bits count the bytes after
  // it, which hold the low part, little-endian.
  std::uint64_t Number() {
    // Example: 0x81 0x02 has one leading one bit, so one byte follows: 0x02 is the low part, and
    // the low six bits of 0x81 (1) go above it, giving 0x102 = 258.
    const std::uint8_t first = Byte();
    std::uint64_t value = 0;
    std::uint8_t mask = 0x80;
    for (int i = 0; i < 8; ++i) {
      if ((first & mask) == 0) {
        return value | (static_cast<std::uint64_t>(first & (mask - 1)) << (8 * i));
      }
      value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
      mask = static_cast<std::uint8_t>(mask >> 1);
    }
    return value;
  }
  // Bytes not read yet: a count of records is never more than these.
  std::uint64_t left() const { return bytes_.size() - std::min(at_, bytes_.size()); }
  std::string Bytes(std::uint64_t n) {
    // Compared with what is left rather than as at_ + n, which a huge n could wrap around.
    if (n > left()) {
      ok_ = false;
      return "";
    }
    std::string piece = bytes_.substr(at_, n);
    at_ += n;
    return piece;
  }
  void Skip(std::uint64_t n) { Bytes(n); }
  // A vector of n bits, most significant bit of each byte first.
  std::vector<bool> Bits(std::uint64_t n) {
    std::vector<bool> bits;
    // Checked before the loop, so that a huge count from the header cannot grow the vector; the
    // caller gets an empty one and a failed cursor.
    if (n > bytes_.size() * 8) {
      ok_ = false;
      return bits;
    }
    std::uint8_t byte = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (i % 8 == 0) byte = Byte();
      bits.push_back((byte & (0x80 >> (i % 8))) != 0);
    }
    return bits;
  }

 private:
  // Held by reference: the string must outlive the cursor.
  const std::string& bytes_;
  std::size_t at_ = 0;
  // Once false it stays false, so callers may read several fields and check once at the end.
  bool ok_ = true;
};

struct Coder {
  std::string id;
  std::string props;
};

struct Folder {
  std::vector<Coder> coders;
  // Summed over the coders; ReadUnpackInfo reads one unpack size for each.
  std::uint64_t outputs = 0;
  std::uint64_t unpack_size = 0;  // of its last output, the folder's data
  // Lets ReadSubStreamsInfo know that a folder of one stream has its digest already.
  bool crc_defined = false;
  std::uint64_t streams = 1;  // files whose data it holds
};

// The memory a coder's decoder allocates whole: the LZMA and LZMA2
// dictionary, the PPMd model; 0 for the others.
std::uint64_t CoderMemory(const Coder& coder) {
  // Byte 0 of the five property bytes packs the literal and position settings; the dictionary size
  // follows as 32 bits, so 5D 00 00 80 00 gives 0x00800000, 8 MiB.
  if (coder.id == std::string("\x03\x01\x01", 3) && coder.props.size() >= 5) {
    return base::LoadLe32(coder.props, 1);
  }
  if (coder.id == std::string("\x21", 1) && !coder.props.empty()) {
    const unsigned p = static_cast<std::uint8_t>(coder.props[0]);
    // 40 stands for 4 GiB less one byte, which the shift below would miss by one. Larger values
    // have no meaning in LZMA2 and count as the largest number, so that they exceed any bound.
    if (p >= 40) return p == 40 ? 0xFFFFFFFFu : UINT64_MAX;
    // Sizes go in steps of 2 and 3 times a power of two: 16 gives 2 << 19, 1 MiB, and 17 gives 3
    // << 19, 1.5 MiB.
    return std::uint64_t{2 | (p & 1)} << (p / 2 + 11);
  }
  if (coder.id == std::string("\x03\x04\x01", 3) && coder.props.size() >= 5) {
    return base::LoadLe32(coder.props, 1);
  }
  return 0;
}

std::uint64_t FolderMemory(const Folder& folder) {
  std::uint64_t sum = 0;
  // The cap keeps the UINT64_MAX of an unknown LZMA2 property from wrapping the sum to a small
  // value.
  for (const Coder& coder : folder.coders) sum += std::min<std::uint64_t>(CoderMemory(coder), UINT32_MAX);
  return sum;
}

// The streams of a StreamsInfo: pack positions and sizes, and the folders.
struct Streams {
  std::uint64_t pack_pos = 0;
  std::vector<std::uint64_t> pack_sizes;
  std::vector<Folder> folders;
};

// Steps over a digest list: a flag byte, a bit vector if not all are defined, then four bytes for
// each defined one. With n = 9 and two defined, that is 1 + 2 + 8 bytes.
void SkipDigests(Cursor& c, std::uint64_t n) {
  const bool all = c.Byte() != 0;
  std::uint64_t defined = n;
  if (!all) {
    const std::vector<bool> bits = c.Bits(n);
    defined = static_cast<std::uint64_t>(std::count(bits.begin(), bits.end(), true));
  }
  c.Skip(4 * defined);
}

bool ReadPackInfo(Cursor& c, Streams& s) {
  s.pack_pos = c.Number();
  const std::uint64_t count = c.Number();
  for (;;) {
    const std::uint8_t type = c.Byte();
    // Must come before the kEnd test: a failed Byte returns 0, which is kEnd, and a header cut
    // short would pass for a finished section.
    if (!c.ok()) return false;
    if (type == kEnd) return true;
    if (type == kSize) {
      // Each number takes at least a byte, so a false count runs the cursor out and stops the
      // loop.
      for (std::uint64_t i = 0; i < count && c.ok(); ++i) s.pack_sizes.push_back(c.Number());
    } else if (type == kCrc) {
      SkipDigests(c, count);
    } else {
      return false;
    }
  }
}

bool ReadFolder(Cursor& c, Folder& folder) {
  const std::uint64_t coders = c.Number();
  if (coders == 0) return false;
  std::uint64_t inputs = 0;
  for (std::uint64_t i = 0; i < coders && c.ok(); ++i) {
    const std::uint8_t flags = c.Byte();
    if ((flags & 0x80) != 0) return false;  // alternative methods: never written
    Coder coder;
    // The low four flag bits are the length of the ID; 0x10 says that stream counts follow, 0x20
    // that properties do, in that order.
    coder.id = c.Bytes(flags & 0x0F);
    std::uint64_t in = 1, out = 1;
    if ((flags & 0x10) != 0) {
      in = c.Number();
      out = c.Number();
    }
    inputs += in;
    folder.outputs += out;
    if ((flags & 0x20) != 0) coder.props = c.Bytes(c.Number());
    folder.coders.push_back(std::move(coder));
  }
  // Keeps the subtraction below from wrapping.
  if (folder.outputs == 0) return false;
  const std::uint64_t pairs = folder.outputs - 1;
  for (std::uint64_t i = 0; i < pairs && c.ok(); ++i) {
    c.Number();
    c.Number();
  }
  if (inputs < pairs) return false;
  // Each pair joins an output to an input, and the inputs left over are fed from pack streams. A
  // four-input BCJ2 coder behind three LZMA coders has 7 inputs and 4 outputs: 3 pairs, 4 pack
  // streams. A single pack stream has no index stored, hence the test for more than one.
  const std::uint64_t packed = inputs - pairs;
  if (packed > 1) {
    for (std::uint64_t i = 0; i < packed && c.ok(); ++i) c.Number();
  }
  return c.ok();
}

bool ReadUnpackInfo(Cursor& c, Streams& s) {
  if (c.Byte() != kFolder) return false;
  const std::uint64_t count = c.Number();
  // A folder takes at least one byte, so this bounds the resize below by the size of the header.
  if (count > c.left() || c.Byte() != 0) return false;  // folders kept elsewhere: never written
  s.folders.resize(count);
  for (Folder& folder : s.folders) {
    if (!ReadFolder(c, folder)) return false;
  }
  if (c.Byte() != kCodersUnpackSize) return false;
  for (Folder& folder : s.folders) {
    // Each size overwrites the one before, which leaves that of the last output.
    for (std::uint64_t i = 0; i < folder.outputs && c.ok(); ++i) folder.unpack_size = c.Number();
  }
  for (;;) {
    const std::uint8_t type = c.Byte();
    if (!c.ok()) return false;
    if (type == kEnd) return true;
    if (type != kCrc) return false;
    const bool all = c.Byte() != 0;
    const std::vector<bool> bits = all ? std::vector<bool>(s.folders.size(), true) : c.Bits(count);
    // Bits returns an empty vector on failure, so its size bounds the loop too; the ok() test
    // above then ends the read.
    for (std::uint64_t i = 0; i < count && i < bits.size(); ++i) {
      s.folders[i].crc_defined = bits[i];
      if (bits[i]) c.Skip(4);
    }
  }
}

// The three parts are optional but come in this order; type carries the ID read ahead from one to
// the next. Without kNumUnpackStream each folder keeps its one stream.
bool ReadSubStreamsInfo(Cursor& c, Streams& s) {
  std::uint8_t type = c.Byte();
  if (type == kNumUnpackStream) {
    for (Folder& folder : s.folders) folder.streams = c.Number();
    type = c.Byte();
  }
  if (type == kSize) {
    for (const Folder& folder : s.folders) {
      // Starts at 1 because the last stream's size is not stored: it is what remains of the
      // folder's unpack size.
      for (std::uint64_t i = 1; i < folder.streams && c.ok(); ++i) c.Number();
    }
    type = c.Byte();
  }
  if (type == kCrc) {
    std::uint64_t digests = 0;
    for (const Folder& folder : s.folders) {
      // A folder with one stream and a CRC of its own has no digest here. One such folder and one
      // of three streams make 3 digests, not 4.
      if (folder.streams != 1 || !folder.crc_defined) digests += folder.streams;
    }
    SkipDigests(c, digests);
    type = c.Byte();
  }
  return c.ok() && type == kEnd;
}

bool ReadStreamsInfo(Cursor& c, Streams& s) {
  for (;;) {
    const std::uint8_t type = c.Byte();
    if (!c.ok()) return false;
    if (type == kEnd) return true;
    bool read = false;
    if (type == kPackInfo) read = ReadPackInfo(c, s);
    if (type == kUnpackInfo) read = ReadUnpackInfo(c, s);
    // Needs the folders that ReadUnpackInfo has filled in, so kUnpackInfo has to come first.
    if (type == kSubStreamsInfo) read = ReadSubStreamsInfo(c, s);
    if (!read) return false;
  }
}

// The packed header, decoded: its folder's one LZMA coder over its one
// pack stream, at most kMaxHeaderBytes of what it unpacks to.
std::optional<std::string> DecodeHeader(base::ArchiveInput& input, const Streams& s) {
  if (s.folders.size() != 1 || s.pack_sizes.size() != 1) return std::nullopt;
  const Folder& folder = s.folders[0];
  if (folder.coders.size() != 1 || folder.coders[0].id != std::string("\x03\x01\x01", 3)) {
    return std::nullopt;
  }
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  const std::string& props = folder.coders[0].props;
  if (lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const std::uint8_t*>(props.data()),
                             props.size()) != LZMA_OK) {
    return std::nullopt;
  }
  lzma_stream stream = LZMA_STREAM_INIT;
  const lzma_ret init = lzma_raw_decoder(&stream, filters);
  // liblzma allocated the options with malloc, as no allocator was passed. Freed before init is
  // checked, so that both outcomes release them.
  free(filters[0].options);
  if (init != LZMA_OK) return std::nullopt;
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(folder.unpack_size, kMaxHeaderBytes)), '\0');
  std::string in(64 * 1024, '\0');
  // Pack positions count from the end of the 32-byte start header.
  std::uint64_t at = 32 + s.pack_pos;
  std::uint64_t left = s.pack_sizes[0];
  stream.next_out = reinterpret_cast<std::uint8_t*>(out.data());
  stream.avail_out = out.size();
  bool failed = false;
  // A full buffer is the normal end, since a raw LZMA stream need not carry an end marker.
  while (stream.avail_out > 0 && !failed) {
    if (stream.avail_in == 0 && left > 0) {
      base::Result<std::size_t> got =
          input.ReadAt(at, in.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, in.size())));
      if (!got.ok() || *got == 0) break;
      at += *got;
      left -= *got;
      stream.next_in = reinterpret_cast<const std::uint8_t*>(in.data());
      stream.avail_in = *got;
    }
    const lzma_ret ret = lzma_code(&stream, LZMA_RUN);
    if (ret == LZMA_STREAM_END) break;
    // With the pack stream used up and room left in out, another turn would bring nothing.
    if (ret != LZMA_OK || (stream.avail_in == 0 && left == 0 && stream.avail_out > 0)) failed = true;
  }
  out.resize(out.size() - stream.avail_out);
  lzma_end(&stream);
  if (failed && out.empty()) return std::nullopt;
  return out;
}

// The files of a plain header, each with its folder's memory.
std::optional<std::vector<std::uint64_t>> ReadHeader(const std::string& header) {
  Cursor c(header);
  if (c.Byte() != kHeader) return std::nullopt;
  std::uint8_t type = c.Byte();
  if (type == kArchiveProperties) {
    for (std::uint8_t p = c.Byte(); p != kEnd && c.ok(); p = c.Byte()) c.Skip(c.Number());
    type = c.Byte();
  }
  Streams s;
  if (type == kMainStreamsInfo) {
    if (!ReadStreamsInfo(c, s)) return std::nullopt;
    type = c.Byte();
  }
  std::vector<std::uint64_t> files;
  // A header may end without a files section: an empty list, not an unknown header.
  if (type != kFilesInfo) return c.ok() && type == kEnd ? std::optional(files) : std::nullopt;
  const std::uint64_t count = c.Number();
  if (count > c.left()) return std::nullopt;  // each file has a name
  std::vector<bool> empty(count, false);
  for (std::uint8_t p = c.Byte(); p != kEnd && c.ok(); p = c.Byte()) {
    const std::uint64_t size = c.Number();
    if (p == kEmptyStream) {
      const std::string bits = c.Bytes(size);
      // A cursor of its own keeps the bits within their property. If they are too few for count,
      // Bits returns an empty vector, which the size check after the loop catches.
      Cursor b(bits);
      empty = b.Bits(count);
    } else {
      c.Skip(size);
    }
  }
  if (!c.ok() || empty.size() != count) return std::nullopt;
  // Files with data take the folders' streams in order.
  std::size_t folder = 0;
  std::uint64_t used = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (empty[i]) {
      files.push_back(0);
      continue;
    }
    // A loop rather than a single step, to pass over folders that hold no streams.
    while (folder < s.folders.size() && used >= s.folders[folder].streams) {
      ++folder;
      used = 0;
    }
    // More files with data than the folders have streams.
    if (folder >= s.folders.size()) return std::nullopt;
    files.push_back(FolderMemory(s.folders[folder]));
    ++used;
  }
  return files;
}

}  // namespace

std::optional<SevenZipMemory> ReadSevenZipMemory(base::ArchiveInput& input) {
  std::string start;
  if (!base::ReadExact(input, 0, 32, start).ok()) return std::nullopt;
  const std::uint64_t offset = base::LoadLe64(start, 12);
  const std::uint64_t size = base::LoadLe64(start, 20);
  // Subtracts rather than adding offset and size, which could wrap. In a 132-byte file an offset
  // of 60 leaves room for 40 bytes, so a size of 41 is refused.
  if (offset > input.size() || size > input.size() - 32 - std::min(offset, input.size() - 32) ||
      size == 0) {
    return std::nullopt;
  }
  std::string header;
  if (!base::ReadExact(input, 32 + offset, static_cast<std::size_t>(std::min<std::uint64_t>(size, kMaxHeaderBytes)),
                       header)
           .ok()) {
    return std::nullopt;
  }
  SevenZipMemory memory;
  if (!header.empty() && static_cast<std::uint8_t>(header[0]) == kEncodedHeader) {
    Cursor c(header);
    c.Byte();
    Streams s;
    if (!ReadStreamsInfo(c, s) || s.folders.empty()) return std::nullopt;
    memory.header = FolderMemory(s.folders[0]);
    // The header's own decoder is not started on a dictionary past the bound.
    if (memory.header > kMaxDecoderMemory) return memory;
    std::optional<std::string> decoded = DecodeHeader(input, s);
    if (!decoded) return std::nullopt;
    header = std::move(*decoded);
  }
  // Takes only a plain header, so one that unpacks to another packed header is unknown.
  std::optional<std::vector<std::uint64_t>> files = ReadHeader(header);
  if (!files) return std::nullopt;
  memory.files = std::move(*files);
  return memory;
}

std::string DecoderMemoryRefusal(std::uint64_t memory) {
  // Rounds up, so that one byte past 1 GiB reads as 1025 MiB and not as the bound itself.
  return "a dictionary of " + std::to_string((memory + (1 << 20) - 1) >> 20) + " MiB (more than " +
         std::to_string(kMaxDecoderMemory >> 20) + " MiB)";
}

}  // namespace archives
