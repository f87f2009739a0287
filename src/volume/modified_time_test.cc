// When a volume's files were last changed, as each kind keeps it: made by
// the tools that write each kind, from one folder whose files have known
// times, and read back through the volume.
#include <gtest/gtest.h>

#include "test_support/volume_test_util.h"

namespace volume {
namespace {

// 1994-03-09 10:30:00 and 1996-02-29 23:59:58 UTC (even seconds: DOS keeps
// two-second steps).
constexpr std::int64_t kReadmeTime = 763209000;
constexpr std::int64_t kGameTime = 825638398;

TEST(ModifiedTimeTest, EveryKindGivesItsFilesTimes) {
  for (const DatedCase& c : kDatedCases) {
    SCOPED_TRACE(c.name);
    if (*c.tool != '\0' && !HaveProgram(c.tool)) {
      ADD_FAILURE() << c.tool << " not installed (scripts/install-deps installs it)";
      continue;
    }
    Scratch dir;
    WriteFile(dir / "src/README.TXT", "Read me.\r\n");
    WriteFile(dir / "src/GAME.EXE", std::string(5000, 'G'));
    ASSERT_TRUE(test_support::SetModificationTime(dir / "src/README.TXT", kReadmeTime));
    ASSERT_TRUE(test_support::SetModificationTime(dir / "src/GAME.EXE", kGameTime));
    const std::string made = MakeDatedVolume(c.kind, dir / "src", dir / "volume");
    ASSERT_FALSE(made.empty());
    std::unique_ptr<Volume> v;
    if (c.kind == DatedKind::kFolder) {
      v = OpenHostFolder(made);
    } else {
      int error = 0;
      v = TakeVolume(OpenVolumeFile(made), &error);
      ASSERT_NE(v, nullptr) << error;
    }
    base::Result<std::int64_t> readme = v->ModifiedTime("README.TXT");
    ASSERT_TRUE(readme.ok()) << readme.error();
    EXPECT_EQ(*readme, kReadmeTime);
    base::Result<std::int64_t> game = v->ModifiedTime("GAME.EXE");
    ASSERT_TRUE(game.ok()) << game.error();
    EXPECT_EQ(*game, kGameTime);
    EXPECT_EQ(v->ModifiedTime("NOPE.TXT").error(), base::kFileNotFound);
    EXPECT_EQ(v->ModifiedTime("NOPE/README.TXT").error(), base::kPathNotFound);
  }
}

}  // namespace
}  // namespace volume
