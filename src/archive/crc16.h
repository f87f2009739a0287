// The CRC-16 that LZH and ARC members are checked with: polynomial A001h
// (x^16+x^15+x^2+1, bits reflected), starting from 0, no final inversion.
#ifndef DISKMENU_ARCHIVE_CRC16_H_
#define DISKMENU_ARCHIVE_CRC16_H_

#include <cstdint>
#include <string_view>

namespace archives {

// The CRC after `data` when `crc` is the CRC of what came before it (0 at
// the start), so that data may come in pieces.
std::uint16_t Crc16(std::uint16_t crc, std::string_view data);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_CRC16_H_
