// Today's repacks of old software, read through libarchive: 7z, RAR, CAB
// and tar (plain or compressed with gzip, bzip2 or xz). libarchive only
// reads here: it decodes and checks each member, and everything written
// goes through our own member rules and safe writer. Each opened reader
// walks the archive once, in order, reading its bytes through the archive
// input (never the whole file in memory).
#ifndef DISKMENU_ARCHIVE_LIBARCHIVE_READER_H_
#define DISKMENU_ARCHIVE_LIBARCHIVE_READER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/archive_input.h"
#include "base/decode_status.h"

namespace archives {

enum class LibarchiveFormat { kSevenZip, kRar, kCab, kTar };

// The format whose signature the archive opens with (for tar: its header
// at 257, or a gzip, bzip2 or xz stream, taken as a compressed tar);
// nullopt for anything else.
std::optional<LibarchiveFormat> DetectLibarchiveFormat(base::ArchiveInput& archive);

// The format's name in messages ("7z", "RAR", "CAB", "tar").
std::string_view LibarchiveFormatName(LibarchiveFormat format);

struct LibarchiveMember {
  std::string name;  // UTF-8 as libarchive gives it, '/' between folders
  bool is_folder = false;
  std::uint64_t size = 0;
  bool size_known = false;
  std::int64_t mtime = -1;  // Unix time, -1 when none
  // Why its data is not read before it is ("a symbolic link", "encrypted");
  // "" to read it.
  std::string refusal;
};

class LibarchiveReader {
 public:
  ~LibarchiveReader();
  LibarchiveReader(const LibarchiveReader&) = delete;
  LibarchiveReader& operator=(const LibarchiveReader&) = delete;

  // A reader at the archive's first member; null with *error set when
  // libarchive cannot open it as that format.
  static std::unique_ptr<LibarchiveReader> Open(base::ArchiveInput& archive,
                                                LibarchiveFormat format, std::string* error);

  // The next member's header: true with `member` filled, false at the end
  // (damage() says whether the archive ended properly).
  bool Next(LibarchiveMember& member);
  // The data of the member Next gave last, to `sink` in pieces: ok when it
  // came out whole and libarchive's own checks passed; kStopped when the
  // sink refused; otherwise the failure with libarchive's words. At most
  // `limit` bytes reach the sink: a member that gives more fails.
  base::DecodeStatus ReadData(const base::DecodeSink& sink, std::uint64_t limit);
  // "" while the archive reads; else why the walk stopped early.
  const std::string& damage() const;

  // libarchive's handle and what its callbacks read through.
  struct State;

 private:
  explicit LibarchiveReader(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_LIBARCHIVE_READER_H_
