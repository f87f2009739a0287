#include "archive/crc16.h"

#include <array>
#include <cstddef>

namespace archives {
namespace {

// CRC-16 (polynomial 0xA001, bits reflected) tables for sixteen bytes at a
// time: tables[0] is the usual byte table; tables[k] gives a byte's effect
// on the CRC when k more bytes follow it.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 16>;

CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
    tables[0][i] = crc;
  }
  for (std::size_t k = 1; k < tables.size(); ++k) {
    for (unsigned i = 0; i < 256; ++i) {
      const std::uint16_t prev = tables[k - 1][i];
      tables[k][i] = static_cast<std::uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
    }
  }
  return tables;
}

}  // namespace

std::uint16_t Crc16(std::uint16_t crc, std::string_view data) {
  static const CrcTables t = MakeCrcTables();
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::size_t n = data.size();
  // Sixteen bytes at a step: the first two meet the CRC, the others only
  // the tables, so the lookups do not wait on one another.
  for (; n >= 16; p += 16, n -= 16) {
    const unsigned x = crc ^ (p[0] | (unsigned{p[1]} << 8));
    crc = static_cast<std::uint16_t>(
        t[15][x & 0xFF] ^ t[14][x >> 8] ^ t[13][p[2]] ^ t[12][p[3]] ^ t[11][p[4]] ^
        t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^
        t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
  }
  for (; n > 0; ++p, --n) {
    crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ *p) & 0xFF]);
  }
  return crc;
}

}  // namespace archives
