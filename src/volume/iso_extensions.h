// The two ways a CD image keeps long names beside its 8.3 ISO 9660 ones:
// Rock Ridge, whose NM entries sit in the system use area at the end of
// each directory record (and go on in continuation areas, CE, when the
// record is full), and Joliet, a second directory tree under a
// supplementary volume descriptor whose identifiers are UCS-2 big-endian.
// Linux shows a mounted CD by its Rock Ridge names, else its Joliet ones.
#ifndef DISKMENU_VOLUME_ISO_EXTENSIONS_H_
#define DISKMENU_VOLUME_ISO_EXTENSIONS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace volume {

// Reads `length` bytes at `offset` in logical block `block` of the image
// into out: a continuation area. False when they cannot be read.
using ContinuationReader = std::function<bool(std::uint64_t block, std::uint64_t offset,
                                              std::uint64_t length, std::string& out)>;

// What a record's Rock Ridge entries say.
struct RockRidge {
  std::string name;        // the NM name, "" when there is none
  bool relocated = false;  // RE: a folder moved here from deeper down; its
                           // place in the tree is given by a CL elsewhere
  std::optional<std::uint64_t> child_link;  // CL: the folder this record stands for
  std::optional<std::int64_t> modified;     // TF: the modification time (Unix time)
};

// The number of bytes to skip at the start of every system use area, when
// the root's "." record opens its area with the SP entry that marks the
// system use sharing protocol; nullopt when the image carries none.
std::optional<std::size_t> SharingProtocolSkip(std::string_view root_system_use);

// Reads the Rock Ridge entries of one record's system use area, following
// continuation areas (a bounded number of them, so a loop of CE entries
// ends). Entries cut short end the reading; what was read is kept.
RockRidge ReadRockRidge(std::string_view system_use, const ContinuationReader& read);

// Whether a supplementary volume descriptor's escape sequences (at byte 88)
// name one of Joliet's three UCS-2 levels.
bool IsJolietDescriptor(std::string_view descriptor);

// A Joliet identifier as UTF-8, the version (";1") and a final "." dropped;
// surrogate pairs joined. "" when it holds an odd number of bytes.
std::string JolietName(std::string_view identifier);

// Whether a long name can name an entry on the host: not empty, not "." or
// "..", without "/" or a byte 0.
bool UsableLongName(std::string_view name);

}  // namespace volume

#endif  // DISKMENU_VOLUME_ISO_EXTENSIONS_H_
