// One archive format's reader over one archive, as listing, testing,
// extraction, the menu's preview and the made catalogues all walk it: the
// headers are read once when the reader is opened (where the archive starts,
// behind a self-extractor's stub too, and every member header in order),
// then each member is handed out as a header and, on request, as its
// decoded data. A format is its reader, its start finder and its listing
// printer (archive/archive_formats.h); what is done with the members is
// written once, for every format.
#ifndef DISKMENU_ARCHIVE_MEMBER_READER_H_
#define DISKMENU_ARCHIVE_MEMBER_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/archive_input.h"
#include "base/decode_status.h"
#include "base/read_status.h"

namespace archives {

// How reading the headers ended (base/read_status.h): every format's
// parser gives it, and its reader hands it on.
using ReadStatus = base::ReadStatus;

// One member as its header says.
struct ListedMember {
  // The stored path as the DOS view shows it: CP437 bytes, '\' between
  // folders (a UTF-8 name made on Unix is converted, a character CP437
  // lacks shown as '_').
  std::string name;
  // The same path as the host keeps it when the archive stored it in UTF-8
  // (made on Unix, or marked as UTF-8), '\' between folders as in `name`;
  // "" for a CP437 name. Names that differ only in characters CP437 lacks
  // ("za\u017ca.txt", "za\u017c\u0105.txt") are one `name` but stay two
  // files.
  std::string utf8_name;
  std::uint64_t size = 0;         // original size
  std::uint64_t packed_size = 0;  // bytes of packed data in the archive
  // The method as the archive's own program names it: "Deflated",
  // "Shrunk", "Reduced3", "Imploded", "Stored" (ZIP); "-lh5-" (LZH);
  // "Crunched", "Squashed", "Squeezed", "Packed", "Stored" (ARC); "4" ...
  // (ARJ).
  std::string method;
  // What unpacking it is called in the line extraction prints
  // ("Inflating", "Melting", "Unpacking"); a static string.
  std::string_view verb;
  std::uint16_t dos_date = 0, dos_time = 0;  // as stored, or local time
  std::int64_t mtime = -1;  // the time the file is given, Unix seconds; -1: none stored
  std::uint32_t crc = 0;    // CRC-32 (ZIP, ARJ), CRC-16 (LZH, ARC)
  bool is_folder = false;
  // Why extraction would not unpack this member, or "": a link or device,
  // an unknown method, split across volumes, overlapping another member.
  // An encrypted member carries "encrypted".
  std::string problem;
};

class MemberReader {
 public:
  virtual ~MemberReader() = default;

  // How reading the headers ended. The members before any damage are
  // there to read; after kUnreadable and kSpansDisks nothing is unpacked.
  const ReadStatus& status() const { return status_; }
  // How many members there are, and member `index` (< count()), in
  // archive order.
  virtual std::size_t count() const = 0;
  virtual ListedMember Member(std::size_t index) const = 0;
  // Decodes member `index`, a file whose `problem` is empty, handing its
  // data to `sink` in pieces: ok when it came out whole with its declared
  // size and the right check value; otherwise the failure with its words;
  // kStopped when the sink returned false.
  virtual base::DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                                    const base::DecodeSink& sink) const = 0;
  // The archive's comment (CP437), for the listing; "" when it has none.
  virtual std::string comment() const { return ""; }

 protected:
  ReadStatus status_;
};

// Reads the headers of an archive of one format (row of the format table).
using ReaderOpener = std::unique_ptr<MemberReader> (*)(base::ArchiveInput& input);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_MEMBER_READER_H_
