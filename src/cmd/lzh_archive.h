// LZH archives through liblhasa, read at offsets from the archive input.
// Our own header walk (lzh_headers.h) finds where the archive starts and
// where it stops being whole; liblhasa reads the headers in between and
// decodes every DOS method; the data comes to us through lha_reader_read,
// never written by the library itself. The member names are taken from the raw
// header as stored (liblhasa lower-cases DOS names and quietly drops ".."
// components, which would hide a hostile name from the user).
#ifndef DISKMENU_CMD_LZH_ARCHIVE_H_
#define DISKMENU_CMD_LZH_ARCHIVE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/archive_input.h"

namespace cmd {

// The stored path of a member from its raw header bytes (levels 0, 1 and
// 2), folders separated by '\'; nullopt when the header cannot be read
// that way.
std::optional<std::string> RawLzhName(std::string_view raw_header);

}  // namespace cmd

#endif  // DISKMENU_CMD_LZH_ARCHIVE_H_
