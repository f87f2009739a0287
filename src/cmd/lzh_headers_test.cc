// The LZH header walk's own checks: a header whose checksum (levels 0 and 1)
// or CRC-16 (level 2) does not match its bytes is no header, so the chain
// ends there as damaged, whatever liblhasa would make of it later.
#include "archive/lzh_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support/cmd_test_util.h"

namespace cmd {

using archives::LzhWalk;
using archives::ReadLzhHeaderAt;
using archives::WalkLzh;
namespace {

using test::Disks;
using test::ReadFile;
using test::WriteFile;

TEST(LzhHeadersTest, AHeaderWhoseChecksumIsWrongEndsTheChain) {
  if (!test::HaveTool("jlha")) GTEST_SKIP() << "jlha is not installed";
  for (const char* level : {"0", "1", "2"}) {
    Disks made;
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) {
      WriteFile(made.disk + "/" + name, std::string("the file ") + name + "\n");
    }
    ASSERT_TRUE(test::Shell(made.disk, std::string("jlha a") + level + "z T.LZH A.TXT B.TXT C.TXT"));
    const std::string image = *ReadFile(made.disk + "/T.LZH");
    std::vector<std::size_t> headers;
    for (std::size_t at = image.find("-lh0-"); at != std::string::npos;
         at = image.find("-lh0-", at + 1)) {
      headers.push_back(at - 2);
    }
    ASSERT_EQ(headers.size(), 3u) << level;

    base::MemoryInput whole(image);
    LzhWalk walk = WalkLzh(whole, 0);
    EXPECT_EQ(walk.members.size(), 3u) << level;
    EXPECT_EQ(walk.end, LzhWalk::End::kProper) << level;

    // A byte of the second header's time stamp (offset 15 at every level)
    // that nothing else reads: only the checksum or the CRC can tell.
    std::string damaged = image;
    damaged[headers[1] + 15] ^= 0x01;
    base::MemoryInput input(damaged);
    EXPECT_FALSE(ReadLzhHeaderAt(input, headers[1])) << "level " << level;
    EXPECT_TRUE(ReadLzhHeaderAt(input, headers[0])) << "level " << level;
    walk = WalkLzh(input, 0);
    EXPECT_EQ(walk.members.size(), 1u) << "level " << level;
    EXPECT_EQ(walk.end, LzhWalk::End::kDamaged) << "level " << level;
    EXPECT_EQ(walk.stop, headers[1]) << "level " << level;
  }
}

}  // namespace
}  // namespace cmd
