// The DOS services over drives whose roots are disk images: the same calls
// read inside the image, and nothing writes to it.
#include <string>
#include <vector>

#include "test_support/fake_terminal.h"
#include "dos/dos.h"
#include "gtest/gtest.h"
#include "test_support/volume_test_util.h"

namespace dos {
namespace {

class VolumeDriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!volume::HaveProgram("mformat")) GTEST_SKIP() << "mtools not installed";
    image_ = dir_ / "DISK1.IMG";
    const std::string i = " -i " + volume::Quote(image_) + " ";
    volume::WriteFile(dir_ / "dirlist", "GAME.ZIP  A game\r\nREAD.ME   Notes\r\n");
    volume::WriteFile(dir_ / "x", "x");
    ASSERT_TRUE(volume::RunQuietly("mformat -C" + i + "-f 720 ::"));
    ASSERT_TRUE(volume::RunQuietly("mcopy" + i + volume::Quote(dir_ / "dirlist") + " ::-DIRLIST"));
    ASSERT_TRUE(volume::RunQuietly("mcopy" + i + volume::Quote(dir_ / "x") + " ::GAME.ZIP"));
    ASSERT_TRUE(volume::RunQuietly("mcopy" + i + volume::Quote(dir_ / "x") + " ::SECRET.DAT"));
    ASSERT_TRUE(volume::RunQuietly("mattrib" + i + "+h ::SECRET.DAT"));
    ASSERT_TRUE(volume::RunQuietly("mmd" + i + "::GAMES"));
    before_ = *volume::ReadFile(image_);
    drives_ = std::make_unique<Drives>(Drives::FromEnvironment(
        {"DISKMENU_DRIVE_A=" + image_, "HOME=" + (dir_ / "home")}, dir_.path()));
    dos_ = std::make_unique<Dos>(*drives_, error_, console_, "");
  }
  void TearDown() override {
    if (!image_.empty()) {
      EXPECT_EQ(*volume::ReadFile(image_), before_) << "the image changed";
    }
  }

  volume::Scratch dir_;
  std::string image_, before_;
  std::unique_ptr<Drives> drives_;
  console::Screen screen_;
  console::KeyBuffer keys_;
  console::FakeTerminal terminal_;
  base::ErrorCode error_;
  console::Console console_{screen_, keys_, terminal_, error_};
  std::unique_ptr<Dos> dos_;
};

TEST_F(VolumeDriveTest, TheImageIsADrive) {
  ASSERT_TRUE(drives_->Exists('A'));
  EXPECT_TRUE(drives_->ReadOnly('A'));
  EXPECT_FALSE(drives_->ReadOnly('C'));
  dos_->SelectDrive("A:");
  EXPECT_EQ(dos_->CurrentDirectory(), "A:\\");
  // Hidden files stay out of FindFirst's matches, as on DOS.
  EXPECT_EQ(dos_->FindFirst("A:*.*"), "-DIRLIST");
  EXPECT_EQ(dos_->FindFirst(""), "GAME.ZIP");
  EXPECT_EQ(dos_->FindFirst(""), "");
  dos_->OpenInput("-dirlist", 1);
  ASSERT_EQ(error_.value(), 0);
  EXPECT_EQ(dos_->ReadTextLine(1), "GAME.ZIP  A game");
  EXPECT_EQ(dos_->AtEnd(1), base::kFalse);
  EXPECT_EQ(dos_->ReadTextLine(1), "READ.ME   Notes");
  EXPECT_EQ(dos_->AtEnd(1), base::kTrue);
  dos_->CloseAll();
  dos_->ChangeDirectory("games");
  EXPECT_EQ(error_.value(), 0);
  EXPECT_EQ(dos_->CurrentDirectory(), "A:\\GAMES");
}

TEST_F(VolumeDriveTest, WritesFailWriteProtected) {
  struct Case {
    const char* name;
    const char* path;
    int error;
  } cases[] = {
      {"new folder at the root", "A:\\NEW", 19},
      {"new folder below one", "A:\\GAMES\\NEW", 19},
      {"a name that exists", "A:\\GAMES", 5},
      {"below a missing folder", "A:\\NONE\\NEW", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_->MakeDirectory(c.path);
    EXPECT_EQ(error_.value(), c.error);
  }
  // Nothing was asked or shown (no abort, retry, fail).
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      ASSERT_EQ(screen_.At(row, column).ch, ' ') << row << "," << column;
    }
  }
}

}  // namespace
}  // namespace dos
