// Each format's member CRC check on its own: a stored member, whose data no
// decoder looks into, with one byte flipped. Only the CRC can tell, so the
// member must fail with "CRC error" and leave nothing behind.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "test_support/cmd_test_util.h"

namespace cmd {
namespace {

using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::TreeOf;
using test::WriteFile;

TEST(MemberCrcTest, AStoredMemberWithOneByteFlippedIsACrcError) {
  struct Case {
    const char* tool;
    const char* archive;
    const char* make;     // run in the disk folder, DATA.BIN beside it
    const char* command;  // the interpreter's command line
  };
  const Case cases[] = {
      {"zip", "T.ZIP", "zip -0 -q T.ZIP DATA.BIN", "PKUNZIP A:T.ZIP"},
      {"jlha", "T.LZH", "jlha a0z T.LZH DATA.BIN", "LHA x A:T.LZH"},
      // arc stores data it cannot pack: random bytes.
      {"arc", "T.ARC", "arc a T.ARC DATA.BIN", "ARCE A:T.ARC"},
      {"arj", "T.ARJ", "arj a -m0 T.ARJ DATA.BIN", "ARJ x A:T.ARJ"},
  };
  std::mt19937 random(7);
  std::string data;
  for (int i = 0; i < 3000; ++i) data += static_cast<char>(random() & 0xFF);
  const std::string marker = "<the stored bytes>";
  data.insert(1500, marker);
  for (const Case& c : cases) {
    if (!test::HaveTool(c.tool)) GTEST_SKIP() << c.tool << " is not installed";
  }
  for (const Case& c : cases) {
    Disks disks;
    WriteFile(disks.disk + "/DATA.BIN", data);
    ASSERT_TRUE(test::Shell(disks.disk, c.make)) << c.make;
    std::string image = *ReadFile(disks.disk + "/" + c.archive);
    const std::size_t at = image.find(marker);
    ASSERT_NE(at, std::string::npos) << c.archive << ": the member is not stored";
    ASSERT_EQ(image.find(marker, at + 1), std::string::npos) << c.archive;
    std::string output;
    ASSERT_EQ(RunLine(disks, c.command, &output), 0) << c.archive << "\n" << output;
    ASSERT_EQ(ReadFile(disks.dest + "/DATA.BIN"), data) << c.archive;

    image[at + 4] ^= 0x01;
    WriteFile(disks.disk + "/" + c.archive, image);
    Disks fresh;
    WriteFile(fresh.disk + "/" + c.archive, image);
    EXPECT_EQ(RunLine(fresh, c.command, &output), 1) << c.archive << "\n" << output;
    EXPECT_NE(output.find("Failed: DATA.BIN (CRC error; not kept)"), std::string::npos)
        << c.archive << "\n" << output;
    EXPECT_TRUE(TreeOf(fresh.dest).empty()) << c.archive << "\n" << output;
  }
}

}  // namespace
}  // namespace cmd
