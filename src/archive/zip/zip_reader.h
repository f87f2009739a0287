// Reading ZIP archives ourselves: the end-of-central-directory record, the
// central directory and each member's local header, with the offsets
// corrected when a self-extractor stub was put in front of the archive
// (whether or not its offsets were adjusted for the stub), and the member
// decoders of the old DOS archivers: stored, shrunk, reduced (factors 1-4),
// imploded and deflated, and of the methods that came after them:
// Deflate64, bzip2 and LZMA. Every member's CRC-32 is checked.
//
// Members whose local header and data overlap another member's (a known
// decompression-bomb trick), whose data lies outside the archive, or whose
// local header is missing carry a problem and are not decoded. An archive
// split over several disks is read from the chain of its disks, refused
// from one disk alone; the ZIP64 records that today's zip
// writes are read where an ordinary field asks for them (members of 4 GiB
// or more, which no DOS archiver made, are refused). Without a ZIP64 record
// the ordinary fields stand: FFFFh members are 65,535 members.
#ifndef DISKMENU_ARCHIVE_ZIP_ZIP_READER_H_
#define DISKMENU_ARCHIVE_ZIP_ZIP_READER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_input.h"
#include "archive/zip/inflater.h"
#include "archive/zip/legacy_output.h"
#include "base/decode_status.h"
#include "base/read_status.h"

namespace zip {

struct ZipMember {
  std::string name;  // stored name: CP437 bytes, or UTF-8 when utf8_name
  std::uint16_t version_made_by = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0, dos_date = 0;
  std::uint32_t crc = 0;
  std::uint32_t packed_size = 0, size = 0;
  std::uint32_t external_attributes = 0;
  std::uint64_t local_offset = 0;  // in the archive, stub shift applied
  std::uint64_t data_offset = 0;   // first byte of the packed data
  std::string problem;             // why the member cannot be decoded, or ""
  bool utf8_name = false;          // name is UTF-8 (flag bit 11, a Unicode path, or made on Unix)
  // The modification time of an extended timestamp (extra field 5455h),
  // Unix seconds; the DOS date and time (local time) count without it.
  std::optional<std::int64_t> unix_mtime;

  // The name in CP437, as DOS and the rest of the program hold names: a
  // UTF-8 name converted (a character CP437 lacks becomes '_').
  std::string cp437_name() const;
  bool encrypted() const { return (flags & 1) != 0; }
  // Made on Unix: "version made by" names host system 3.
  bool made_on_unix() const { return (version_made_by >> 8) == 3; }
  // A folder entry: the name ends with '/' or '\', or the attributes say
  // directory.
  bool is_folder() const;
  // A symbolic link, device or other non-file entry made on Unix.
  bool is_special() const;
};

// The members of a ZIP archive for extraction: those of its central
// directory, in its order (an end record inside the archive comment is
// passed over for the one whose directory reads). When no directory reads
// (entries but size 0, offsets that point nowhere, a count that disagrees
// with the end record's), kDirectoryDamaged with the members that the
// local headers still hold, walked from the first one; their CRCs are
// checked as usual. kSpansDisks when the end record names a disk other
// than the first; kUnreadable, with no members, for a file without an end
// record and without a local header at its start, ZIP64 members too large
// for this reader, or a read failure. With `comment`, the archive comment
// of the end record that was read (CP437), or "".
base::ReadStatus ReadZipMembers(base::ArchiveInput& archive, std::vector<ZipMember>& members,
                                std::string* comment = nullptr);

// The number of disks the archive's end record says it spans (the disk it
// is on, counted from 1): 1 for an archive on one disk, 0 without an end
// record. A split or spanned archive is read whole from a chain of its
// disks (base/volume_chain.h) in order, the disk with the end record last.
std::uint64_t ZipDiskCount(base::ArchiveInput& archive);

// The members of a ZIP archive in central-directory order, read through
// bounded buffers. False with a one-line reason when the archive holds no
// usable central directory or cannot be read.
bool ReadZipDirectory(base::ArchiveInput& archive, std::vector<ZipMember>& members,
                      std::string* error);

// Where the archive starts, behind any self-extractor stub: the first
// member's local header, when the central directory reads and that local
// header is where the directory says. nullopt otherwise.
std::optional<std::uint64_t> FindZipStart(base::ArchiveInput& archive);

// The word for what decoding the member's method does ("Inflating").
std::string_view ZipMethodVerb(std::uint16_t method);

// The member's method as listings name it: "Stored", "Shrunk", "Reduced1"
// to "Reduced4", "Imploded", "DeflatN" (the letter for how hard the packer
// tried: N, X, F, S), "Deflate64", "BZip2", "LZMA", "PPMd", "AES" ...;
// "Unknown" and the number for a method without a name.
std::string ZipMethodName(const ZipMember& member);

// Why the member's data cannot be decoded, known from its header alone:
// "encrypted", "encrypted with AES" or "encrypted with strong encryption",
// or a method without a decoder ("PPMd compression, not supported",
// "unsupported method 77"); "" when it can be decoded.
std::string ZipDecodeRefusal(const ZipMember& member);

// Decodes one member and hands its data to `sink` in pieces (sink returns
// false to stop: a write failed, kStopped). ok() when the member decoded to
// exactly its declared size with the right CRC-32; otherwise why() gives
// the reason ("CRC error", "data is truncated", ...). A member that decodes
// to more than its declared size is stopped there and fails.
// The packed data is read through a buffer of `read_buffer` bytes.
base::DecodeStatus DecodeZipMember(base::ArchiveInput& archive, const ZipMember& member,
                                   const std::function<bool(std::string_view)>& sink,
                                   std::size_t read_buffer = base::InputReader::kDefaultBuffer);

// A deflated member decoded forward a piece at a time, for a reader that
// asks for its bytes in many calls (a file of a zipped disk): each Read
// goes on where the last one stopped, through the same Inflater as
// DecodeZipMember, and the declared size and the CRC-32 are checked as the
// last bytes come out. Memory: the Inflater and one read buffer.
class InflatedMember {
 public:
  InflatedMember(base::ArchiveInput& archive, const ZipMember& member,
                 std::size_t read_buffer = base::InputReader::kDefaultBuffer);
  // The next bytes of the member into out[0, n): *got of them, n unless the
  // member ends first (0 after its last byte). Not ok() when the data is
  // damaged or cannot be read (a CRC error shows with the last bytes); the
  // same failure from then on.
  base::DecodeStatus Read(char* out, std::size_t n, std::size_t* got);
  // Bytes of the member handed out so far.
  std::uint64_t position() const { return total_; }

 private:
  base::DecodeStatus Fail(base::DecodeStatus status);

  base::InputReader in_;
  Inflater inflater_;
  std::uint64_t size_;
  std::uint32_t expected_crc_;
  std::uint32_t crc_ = 0;
  std::uint64_t total_ = 0;
  bool ended_ = false;
  base::DecodeStatus failure_;
};

// A shrunk, reduced or imploded member (methods 1 to 6) decoded forward
// as InflatedMember decodes a deflated one: the decoder keeps its state
// between reads and goes on a window at a time, and the declared size and
// the CRC-32 are checked as the last bytes come out. Memory: the decoder's
// tables and window, one window of output not yet read, one read buffer.
class ExpandedMember {
 public:
  ExpandedMember(base::ArchiveInput& archive, const ZipMember& member,
                 std::size_t read_buffer = base::InputReader::kDefaultBuffer);
  ExpandedMember(const ExpandedMember&) = delete;
  ExpandedMember& operator=(const ExpandedMember&) = delete;
  // As InflatedMember::Read.
  base::DecodeStatus Read(char* out, std::size_t n, std::size_t* got);
  std::uint64_t position() const { return total_; }

 private:
  base::InputReader in_;
  std::uint32_t expected_crc_;
  std::uint32_t crc_ = 0;
  std::uint64_t total_ = 0;     // bytes handed out
  std::string pending_;         // decoded, not yet handed out from pending_at_ on
  std::size_t pending_at_ = 0;
  base::DecodeSink sink_;       // appends to pending_; outlives decoder_
  std::unique_ptr<LegacyDecoder> decoder_;
  base::DecodeStatus failure_;
};

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_ZIP_READER_H_
