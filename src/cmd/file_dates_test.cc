// Dates kept on the way out of every volume kind: COPY (what the menu's
// install of a plain file runs) writes the copy with the source's date and
// time, the front end's x keeps them and its l shows them.
#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "cmd/front_end.h"
#include "cmd/interpreter.h"
#include "test_support/cmd_test_util.h"
#include "test_support/volume_test_util.h"

namespace cmd {
namespace {

using test::ScriptedAnswers;
using test::TempDir;
using test::WriteFile;
using test_support::ModificationTime;
using volume::DatedCase;
using volume::DatedKind;

// 1994-03-09 10:30:00 and 1996-02-29 23:59:58 UTC.
constexpr std::int64_t kReadmeTime = 763209000;
constexpr std::int64_t kGameTime = 825638398;

// A Unix time as a listing shows it, in this machine's local time.
std::string Shown(std::int64_t unix_time) {
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

class FileDatesTest : public ::testing::TestWithParam<DatedCase> {
 protected:
  void SetUp() override {
    const DatedCase& c = GetParam();
    if (*c.tool != '\0' && !test::HaveTool(c.tool)) {
      GTEST_FAIL() << c.tool << " not installed (scripts/install-deps installs it)";
    }
    WriteFile(temp_ / "src/README.TXT", "Read me.\r\n");
    WriteFile(temp_ / "src/GAME.EXE", std::string(5000, 'G'));
    ASSERT_TRUE(test_support::SetModificationTime(temp_ / "src/README.TXT", kReadmeTime));
    ASSERT_TRUE(test_support::SetModificationTime(temp_ / "src/GAME.EXE", kGameTime));
    volume_ = volume::MakeDatedVolume(c.kind, temp_ / "src", temp_ / "DISK");
    ASSERT_FALSE(volume_.empty());
    std::filesystem::create_directories(temp_ / "c");
  }
  // Runs a command line with the volume as A: and C: current.
  int Run(const std::string& line, std::vector<std::string> answers = {}) {
    dos::Drives drives = dos::Drives::FromEnvironment(
        {"DISKMENU_DRIVE_A=" + volume_, "DISKMENU_DRIVE_C=" + (temp_ / "c"),
         "DISKMENU_CURRENT=C"},
        temp_.path());
    ScriptedAnswers scripted(std::move(answers));
    out_.str("");
    return RunCommandLine(line, drives, out_, scripted);
  }

  TempDir temp_;
  std::string volume_;
  std::ostringstream out_;
};

TEST_P(FileDatesTest, CopyKeepsTheSourcesDateAndTime) {
  ASSERT_EQ(Run("COPY A:README.TXT"), 0) << out_.str();
  EXPECT_EQ(ModificationTime(temp_ / "c/README.TXT"), kReadmeTime);
  // Under a name of its own, and over a file the user agreed to replace.
  ASSERT_EQ(Run("COPY A:GAME.EXE C:\\PLAY.EXE"), 0) << out_.str();
  EXPECT_EQ(ModificationTime(temp_ / "c/PLAY.EXE"), kGameTime);
  ASSERT_EQ(Run("COPY A:GAME.EXE C:\\README.TXT", {"y"}), 0) << out_.str();
  EXPECT_EQ(ModificationTime(temp_ / "c/README.TXT"), kGameTime);
}

TEST_P(FileDatesTest, TheFrontEndKeepsAndShowsThem) {
  if (GetParam().kind == DatedKind::kFolder) GTEST_SKIP() << "the front end reads files";
  std::ostringstream out, err;
  ScriptedAnswers none;
  ASSERT_EQ(RunFrontEnd({"x", volume_, "-d", temp_ / "out"}, out, err, none), 0)
      << out.str() << err.str();
  EXPECT_EQ(ModificationTime(temp_ / "out/README.TXT"), kReadmeTime);
  EXPECT_EQ(ModificationTime(temp_ / "out/GAME.EXE"), kGameTime);
  // A zipped disk of files is listed as the archive it is, in its own columns.
  if (GetParam().kind == DatedKind::kZipTimestamp || GetParam().kind == DatedKind::kZipDosTime) {
    return;
  }
  std::ostringstream listed;
  ASSERT_EQ(RunFrontEnd({"l", volume_}, listed, err, none), 0) << listed.str() << err.str();
  EXPECT_NE(listed.str().find("        10  " + Shown(kReadmeTime) + "  README.TXT\n"),
            std::string::npos)
      << listed.str();
  EXPECT_NE(listed.str().find("      5000  " + Shown(kGameTime) + "  GAME.EXE\n"),
            std::string::npos)
      << listed.str();
}

INSTANTIATE_TEST_SUITE_P(EveryVolumeKind, FileDatesTest, ::testing::ValuesIn(volume::kDatedCases),
                         [](const ::testing::TestParamInfo<DatedCase>& param) {
                           std::string name;
                           for (const char* p = param.param.name; *p; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

}  // namespace
}  // namespace cmd
