// The CRC-16 that LZH and ARC members are checked with, against published and
// independently computed values, whole and in pieces of every alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test_support/arc_test_util.h"
#include "archive/crc16.h"

namespace archives {
namespace {

std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

TEST(Crc16Test, KnownValues) {
  struct Case {
    const char* name;
    std::string data;
    std::uint16_t want;
  } cases[] = {
      {"empty", "", 0x0000},
      {"check string", "123456789", 0xBB3D},
      {"eight zero bytes", std::string(8, '\0'), 0x0000},
      {"seventeen 0xFF bytes", std::string(17, '\xFF'), 0xB031},
      {"every byte value", AllBytes(), 0xBAD3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc16(0, c.data), c.want) << c.name;
  }
}

// A member arrives in pieces of any length: the CRC carried from piece to
// piece is the CRC of the whole, wherever the cut falls.
TEST(Crc16Test, PiecesGiveTheCrcOfTheWhole) {
  std::string data;
  std::uint32_t x = 12345;
  for (int i = 0; i < 1000; ++i) {
    x = x * 1103515245u + 12345u;
    data.push_back(static_cast<char>(x >> 23));
  }
  const std::uint16_t whole = arc_test::SlowCrc16(data);
  for (std::size_t cut : {0u, 1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 500u, 993u, 999u, 1000u}) {
    const std::uint16_t first = Crc16(0, std::string_view(data).substr(0, cut));
    EXPECT_EQ(Crc16(first, std::string_view(data).substr(cut)), whole) << "cut at " << cut;
  }
}

}  // namespace
}  // namespace archives
