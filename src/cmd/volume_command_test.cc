// The interpreter's commands with a disk image as drive A: archives and
// files are read inside the image, and every write to it is refused.
#include <sstream>

#include "test_support/cmd_test_util.h"
#include "cmd/interpreter.h"
#include "gtest/gtest.h"

namespace cmd {
namespace {

using test::ReadFile;
using test::ScriptedAnswers;
using test::Shell;
using test::TempDir;
using test::WriteFile;

class VolumeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("mformat") || !test::HaveTool("zip")) {
      GTEST_SKIP() << "mtools or zip not installed";
    }
    WriteFile(dir_ / "src/readme.txt", "Read me.\r\n");
    WriteFile(dir_ / "src/GAME.EXE", std::string(3000, 'G'));
    ASSERT_TRUE(Shell(dir_ / "src", "zip -q ../GAME.ZIP GAME.EXE readme.txt"));
    image_ = dir_ / "DISK1.IMG";
    ASSERT_TRUE(Shell(dir_.path(), "mformat -C -i DISK1.IMG -f 1440 :: && "
                                   "mmd -i DISK1.IMG ::GAMES && "
                                   "mcopy -i DISK1.IMG GAME.ZIP ::GAMES/GAME.ZIP && "
                                   "mcopy -i DISK1.IMG src/readme.txt ::README.TXT"));
    std::filesystem::create_directories(dir_ / "c");
    before_ = *ReadFile(image_);
  }
  void TearDown() override {
    if (!image_.empty()) {
      EXPECT_TRUE(*ReadFile(image_) == before_) << "the image changed";
    }
  }

  int Run(const std::string& line, char current) {
    dos::Drives drives = dos::Drives::FromEnvironment(
        {"DISKMENU_DRIVE_A=" + image_, "DISKMENU_DRIVE_C=" + (dir_ / "c"),
         std::string("DISKMENU_CURRENT=") + current},
        dir_.path());
    ScriptedAnswers answers;
    out_.str("");
    return RunCommandLine(line, drives, out_, answers);
  }

  TempDir dir_;
  std::string image_, before_;
  std::ostringstream out_;
};

TEST_F(VolumeCommandTest, ArchivesAndFilesAreReadInsideTheImage) {
  EXPECT_EQ(Run("COPY A:README.TXT", 'C'), 0) << out_.str();
  EXPECT_EQ(ReadFile(dir_ / "c/README.TXT"), "Read me.\r\n");
  // The archive's readme.txt is the README.TXT copied: asked about, kept.
  EXPECT_EQ(Run("PKUNZIP A:\\GAMES\\GAME.ZIP", 'C'), 0) << out_.str();
  EXPECT_TRUE(ReadFile(dir_ / "c/GAME.EXE") == std::string(3000, 'G')) << out_.str();
}

TEST_F(VolumeCommandTest, WritesToTheImageAreRefused) {
  struct Case {
    const char* name;
    std::string line;
    char current;
  } cases[] = {
      {"unpacking into it", "PKUNZIP A:\\GAMES\\GAME.ZIP", 'A'},
      {"copying into it as the current drive", "COPY C:X.TXT", 'A'},
      {"copying into a folder of it", "COPY C:X.TXT A:\\GAMES", 'C'},
      {"copying onto a name in it", "COPY C:X.TXT A:\\NEW.TXT", 'C'},
  };
  WriteFile(dir_ / "c/X.TXT", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.line, c.current), 1);
    EXPECT_NE(out_.str().find("Drive A: is a read-only disk image"), std::string::npos)
        << out_.str();
  }
}

}  // namespace
}  // namespace cmd
