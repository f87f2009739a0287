#include "base/little_endian.h"

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// Bytes of 80h and above must not spread their sign into the higher bytes.
TEST(LittleEndianTest, ReadsLowByteFirstAtAnyOffset) {
  const std::string bytes("\x00\xfe\xff\x80\x01\x02\x03\x04\xf0", 9);
  EXPECT_EQ(LoadLe16(bytes, 1), 0xfffeu);
  EXPECT_EQ(LoadLe16(bytes, 3), 0x0180u);
  EXPECT_EQ(LoadLe32(bytes, 1), 0x0180fffeu);
  EXPECT_EQ(LoadLe32(bytes, 5), 0xf0040302u);
  EXPECT_EQ(LoadLe64(bytes, 1), 0xf00403020180fffeull);
}

}  // namespace
}  // namespace base
