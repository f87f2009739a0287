// LZH archives through liblhasa, read at offsets from the archive input.
// Our own header walk (lzh_headers.h) finds where the archive starts and
// where it stops being whole; liblhasa reads the headers in between and
// decodes every DOS method; the data comes to us through lha_reader_read,
// never written by the library itself. The member names are taken from the raw
// header as stored (liblhasa lower-cases DOS names and quietly drops ".."
// components, which would hide a hostile name from the user).
#ifndef DISKMENU_ARCHIVE_LZH_ARCHIVE_H_
#define DISKMENU_ARCHIVE_LZH_ARCHIVE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_input.h"
#include "base/decode_status.h"
#include "base/read_status.h"

namespace archives {

// The stored path of a member from its raw header bytes (levels 0, 1 and
// 2), folders separated by '\'; nullopt when the header cannot be read
// that way.
std::optional<std::string> RawLzhName(std::string_view raw_header);

// One member as its header says, read by liblhasa.
struct LzhMember {
  std::string name;         // stored path, CP437, '\' between folders
  std::string utf8_name;    // the same path in UTF-8 when made on Unix, or ""
  std::string method;  // "-lh5-"; "-lhd-" for a folder
  std::uint64_t size = 0, packed_size = 0;
  std::uint16_t crc = 0;
  std::uint16_t dos_date = 0, dos_time = 0;  // as stored, or the local time
  std::int64_t mtime = -1;                   // Unix time; -1 when none is stored
  bool is_folder = false;
  std::string link_target;     // a symbolic link's target, or ""
  std::uint64_t offset = 0;    // where its header starts
};

// The members of an LZH archive (also behind a self-extractor stub), in
// archive order, each one whose header our own walk found whole.
struct LzhMembers {
  std::vector<LzhMember> members;
  std::uint64_t stop = 0;  // the end of the usable bytes
  // Ok when the chain ends properly; else kUnreadable ("not an LZH
  // archive"), kBrokenAfter ("damaged after NAME", NAME the last member
  // read, UTF-8), or kEndsInData when the file ends inside the last
  // member's data.
  base::ReadStatus status;
};
LzhMembers ReadLzhMembers(base::ArchiveInput& archive);

// Why a link member is not unpacked: its target, made printable.
std::string LinkRefusal(const LzhMember& member);

// Decodes one member of `list` to `sink` and checks its size and CRC-16:
// ok when it came out whole and right, kStopped when the sink stopped it,
// otherwise the failure with its words.
base::DecodeStatus DecodeLzhMember(base::ArchiveInput& archive, const LzhMembers& list,
                                   const LzhMember& member, const base::DecodeSink& sink);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_LZH_ARCHIVE_H_
