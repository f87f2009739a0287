// The pending file of the safe writer: nothing under the target name until
// it is committed, nothing left behind when it is discarded or the process
// is ended by a signal, and links in the destination are never followed.
#include "archive/safe_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "base/error_code.h"
#include "test_support/cmd_test_util.h"

namespace cmd {

using archives::MemberName;
using archives::SafeWriter;
using archives::Target;
namespace {

using test::ReadFile;
using test::ScriptedAnswers;
using test::TempDir;
using test::TreeOf;
using test::WriteFile;

TEST(SafeWriterTest, FileAppearsOnlyWhenCommitted) {
  // Each way a file system lets a pending file be named: while it is
  // written the old file stands, and nothing but a hidden name (or no name
  // at all) shows the new one.
  struct Case {
    host::Placement placement;
    bool through_proc;  // an unnamed file named through /proc/self/fd
    std::size_t entries_while_written;
  };
  for (const Case c : {Case{host::Placement::kUnnamed, false, 1},
                       Case{host::Placement::kUnnamed, true, 1},
                       Case{host::Placement::kRename, false, 2},
                       Case{host::Placement::kLink, false, 2}}) {
    TempDir dir;
    int error = 0;
    auto out = std::move(*host::OutputDirectory::Open(
        dir.path(), "", {.placement = c.placement, .name_through_proc = c.through_proc}));
    ASSERT_TRUE(out) << error;
    WriteFile(dir / "OLD.TXT", "old");
    ScriptedAnswers answers({"y"});
    std::ostringstream text;
    SafeWriter writer(*out, text, answers);
    MemberName name{{}, "OLD.TXT", "OLD.TXT"};
    Target target;
    std::string reason;
    ASSERT_EQ(writer.Begin(name, &target, &reason), SafeWriter::Start::kWrite) << reason;
    EXPECT_EQ(target.file->placement(), c.placement);
    ASSERT_EQ(target.file->Write("new data").error(), 0);
    EXPECT_EQ(ReadFile(dir / "OLD.TXT"), "old");  // still the old file
    EXPECT_EQ(TreeOf(dir.path()).size(), c.entries_while_written);
    const std::int64_t when =
        base::UnixTimeFromDos((14 << 9) | (3 << 5) | 9, (10 << 11) | (30 << 5));
    ASSERT_EQ(target.file->Finish(when).error(), 0);
    EXPECT_EQ(ReadFile(dir / "OLD.TXT"), "old");
    ASSERT_EQ(writer.Place(target, name.shown, &error), SafeWriter::Placed::kPlaced) << error;
    EXPECT_EQ(ReadFile(dir / "OLD.TXT"), "new data");
    EXPECT_EQ(TreeOf(dir.path()), std::set<std::string>{"OLD.TXT"});
    struct stat st;
    ASSERT_EQ(stat((dir / "OLD.TXT").c_str(), &st), 0);
    std::tm tm{};
    time_t mtime = st.st_mtime;
    localtime_r(&mtime, &tm);
    EXPECT_EQ(tm.tm_year, 94);  // 1994-03-09 10:30 from the DOS date and time
    EXPECT_EQ(tm.tm_mon, 2);
    EXPECT_EQ(tm.tm_mday, 9);
    EXPECT_EQ(tm.tm_hour, 10);
    EXPECT_EQ(tm.tm_min, 30);
  }
}

TEST(SafeWriterTest, TemporaryFilesOfWritersThatAreGoneAreRemoved) {
  TempDir dir;
  // A process that has ended: its pid names no process any more.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);
  const std::string orphan = ".diskmenu-" + std::to_string(gone) + "-3.tmp";
  const std::string live = ".diskmenu-" + std::to_string(getpid()) + "-1.tmp";
  for (const std::string& name :
       {orphan, live, std::string(".diskmenu-x.tmp"), std::string("KEEP.TMP")}) {
    WriteFile(dir / name, "partial");
  }
  int error = 0;
  auto out = std::move(*host::OutputDirectory::Open(dir.path(), ""));
  ASSERT_TRUE(out) << error;
  EXPECT_EQ(TreeOf(dir.path()),
            (std::set<std::string>{live, ".diskmenu-x.tmp", "KEEP.TMP"}));
}

TEST(SafeWriterTest, RefusesLinksAndFoldersInTheWay) {
  TempDir dir;
  TempDir outside;
  std::filesystem::create_directory_symlink(outside.path(), dir / "LINKDIR");
  std::filesystem::create_symlink(outside / "victim", dir / "LINK.TXT");
  std::filesystem::create_directories(dir / "FOLDER");
  WriteFile(dir / "FILE", "a file");
  struct Case {
    const char* name;
    MemberName member;
    std::string reason;
  };
  const Case cases[] = {
      {"folder through a link", {{"LINKDIR"}, "X.TXT", "LINKDIR\\X.TXT"},
       "LINKDIR is not a folder (a file or link has that name)"},
      {"folder through a file", {{"FILE", "SUB"}, "X.TXT", "FILE\\SUB\\X.TXT"},
       "FILE is not a folder (a file or link has that name)"},
      {"file name taken by a link", {{}, "LINK.TXT", "LINK.TXT"},
       "a link or device of that name exists"},
      {"file name taken by a folder", {{}, "FOLDER", "FOLDER"}, "a folder of that name exists"},
  };
  auto out = std::move(*host::OutputDirectory::Open(dir.path(), ""));
  ASSERT_TRUE(out);
  for (const Case& c : cases) {
    ScriptedAnswers answers({"y"});
    std::ostringstream text;
    SafeWriter writer(*out, text, answers);
    Target target;
    std::string reason;
    EXPECT_EQ(writer.Begin(c.member, &target, &reason), SafeWriter::Start::kRefused) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name;
    EXPECT_EQ(answers.asked(), 0) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

// Names longer than the file system takes (here 300 bytes; on some file
// systems far fewer) fail that member with their own reason, not "path not
// found", and the next member is written as usual.
TEST(SafeWriterTest, NameTheFileSystemCannotHold) {
  TempDir dir;
  int error = 0;
  auto out = std::move(*host::OutputDirectory::Open(dir.path(), ""));
  ASSERT_TRUE(out);
  ScriptedAnswers answers;
  std::ostringstream text;
  SafeWriter writer(*out, text, answers);
  const std::string long_name(300, 'N');
  EXPECT_EQ(writer.MakeFolders({{long_name}, "", long_name}),
            "cannot make folder " + long_name + ": name too long for this file system");

  Target target;
  std::string reason;
  ASSERT_EQ(writer.Begin({{}, long_name, long_name}, &target, &reason), SafeWriter::Start::kWrite)
      << reason;
  ASSERT_EQ(target.file->Write("data").error(), 0);
  ASSERT_EQ(target.file->Finish(-1).error(), 0);
  EXPECT_EQ(writer.Place(target, long_name, &error), SafeWriter::Placed::kFailed);
  EXPECT_EQ(base::DosErrorText(error), "name too long for this file system");

  MemberName next{{}, "NEXT.TXT", "NEXT.TXT"};
  ASSERT_EQ(writer.Begin(next, &target, &reason), SafeWriter::Start::kWrite) << reason;
  ASSERT_EQ(target.file->Write("next").error(), 0);
  ASSERT_EQ(target.file->Finish(-1).error(), 0);
  EXPECT_EQ(writer.Place(target, next.shown, &error), SafeWriter::Placed::kPlaced) << error;
  EXPECT_EQ(TreeOf(dir.path()), std::set<std::string>{"NEXT.TXT"});
}

TEST(SafeWriterDeathTest, SignalRemovesTheTemporaryFile) {
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT}) {
    TempDir dir;
    WriteFile(dir / "GAME.EXE", "old program");
    EXPECT_EXIT(
        {
          host::RemovePendingFileOnSignals();
          auto out = std::move(*host::OutputDirectory::Open(dir.path(), ""));
          auto pending = std::move(*out->Create({}, "GAME.EXE"));
          static_cast<void>(pending->Write(std::string(100000, 'x')));
          raise(signo);
        },
        ::testing::KilledBySignal(signo), "");
    EXPECT_EQ(TreeOf(dir.path()), std::set<std::string>{"GAME.EXE"}) << signo;
    EXPECT_EQ(ReadFile(dir / "GAME.EXE"), "old program") << signo;
  }
}

TEST(SafeWriterDeathTest, WritePastTheFileSizeLimitFailsLikeAFullDisk) {
  TempDir dir;
  WriteFile(dir / "GAME.EXE", "old program");
  // The exit code is what Write returned; SIGXFSZ would end the child.
  EXPECT_EXIT(
      {
        host::RemovePendingFileOnSignals();
        rlimit limit = {};
        limit.rlim_cur = limit.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        auto out = std::move(*host::OutputDirectory::Open(dir.path(), ""));
        auto pending = std::move(*out->Create({}, "GAME.EXE"));
        int result = pending->Write(std::string(100000, 'x')).error();
        pending->Discard();
        std::exit(result);
      },
      ::testing::ExitedWithCode(39), "");
  EXPECT_EQ(TreeOf(dir.path()), std::set<std::string>{"GAME.EXE"});
  EXPECT_EQ(ReadFile(dir / "GAME.EXE"), "old program");
}

}  // namespace
}  // namespace cmd
