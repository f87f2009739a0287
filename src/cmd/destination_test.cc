// The extraction folder under attack: a folder swapped for a link while an
// archive is unpacked, a folder that cannot be found, a file that takes a
// member's name while the member is written, and names that differ only in
// case.
#include <gtest/gtest.h>
#include <stdio.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "test_support/cmd_test_util.h"
#include "archive/extraction.h"
#include "cmd/interpreter.h"
#include "archive/safe_writer.h"
#include "host/output_dir.h"

namespace cmd {

using archives::AnswerSource;
using archives::Extraction;
using archives::MemberName;
using archives::SafeWriter;
using archives::Target;
namespace {

using test::Disks;
using test::ReadFile;
using test::ScriptedAnswers;
using test::TempDir;
using test::TreeOf;
using test::WriteFile;

// "a" to every question: each run replaces what the one before made.
class AllAnswers : public AnswerSource {
 public:
  std::optional<std::string> ReadLine() override { return "a"; }
};

dos::Drives DrivesIn(const Disks& disks, const std::string& c_dir) {
  return dos::Drives::FromEnvironment(
      {"DISKMENU_DRIVE_A=" + disks.disk, "DISKMENU_DRIVE_C=" + disks.dest,
       "DISKMENU_DIR_A=\\", "DISKMENU_DIR_C=" + c_dir, "DISKMENU_CURRENT=C",
       "HOME=" + disks.temp.path()},
      disks.disk);
}

// Every regular file below root with its contents.
std::map<std::string, std::string> FilesOf(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const std::string& path : TreeOf(root)) {
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(root + "/" + path))) {
      files[path] = ReadFile(root + "/" + path).value_or("");
    }
  }
  return files;
}

TEST(DestinationTest, FolderSwappedForALinkNeverLeadsOutside) {
  if (!test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  Disks disks;
  TempDir outside;
  WriteFile(disks.temp / "src/A.TXT", "first member\r\n");
  WriteFile(disks.temp / "src/B.TXT", std::string(50000, 'b'));
  ASSERT_TRUE(test::Shell(disks.temp / "src", "zip -0 '" + disks.disk + "/GAME.ZIP' A.TXT B.TXT"));
  std::filesystem::create_directory(disks.dest + "/DEST");
  std::filesystem::create_directory_symlink(outside.path(), disks.dest + "/SWAP");
  const dos::Drives drives = DrivesIn(disks, "\\DEST");

  // DEST and the link to the outside change places as fast as they can.
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    const std::string a = disks.dest + "/DEST", b = disks.dest + "/SWAP";
    while (!stop) {
      if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  AllAnswers answers;
  int extracted = 0, refused = 0;
  for (int run = 0; run < 200; ++run) {
    std::ostringstream out;
    int status = RunCommandLine("PKUNZIP A:GAME.ZIP", drives, out, answers);
    if (status == 0) {
      ++extracted;
    } else if (out.str() == "Cannot write to the current directory\n") {
      ++refused;
    } else {
      ADD_FAILURE() << out.str();
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(extracted, 0);  // the race was run, not just refused
  EXPECT_EQ(extracted + refused, 200);
  EXPECT_EQ(TreeOf(outside.path()), std::set<std::string>{});
  // Nothing in C:\ itself: the members are in the folder, whatever its name now.
  std::set<std::string> top;
  for (const auto& entry : std::filesystem::directory_iterator(disks.dest)) {
    top.insert(entry.path().filename().string());
  }
  EXPECT_EQ(top, (std::set<std::string>{"DEST", "SWAP"}));
}

TEST(DestinationTest, AFolderThatCannotBeFoundIsNeverTheRootInstead) {
  if (!test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  struct Case {
    const char* name;
    std::string c_dir;  // C:'s current folder as the menu hands it over
  };
  std::string deep;
  for (int i = 0; i < 26; ++i) deep += "\\A~1";
  const Case cases[] = {
      {"removed", "\\GONE"},
      {"replaced by a link to the outside", "\\LINKED"},
      {"drive and path longer than 79 characters", deep},
  };
  for (const Case& c : cases) {
    Disks disks;
    TempDir outside;
    WriteFile(disks.temp / "src/A.TXT", "member\r\n");
    ASSERT_TRUE(test::Shell(disks.temp / "src", "zip -0 '" + disks.disk + "/GAME.ZIP' A.TXT"));
    std::filesystem::create_directory_symlink(outside.path(), disks.dest + "/LINKED");
    std::string level = disks.dest;
    for (int i = 0; i < 26; ++i) std::filesystem::create_directory(level += "/.A");
    const std::set<std::string> before = TreeOf(disks.dest);
    ScriptedAnswers answers;
    std::ostringstream out;
    EXPECT_EQ(RunCommandLine("PKUNZIP A:GAME.ZIP", DrivesIn(disks, c.c_dir), out, answers), 1)
        << c.name;
    EXPECT_EQ(out.str(), "Cannot write to the current directory\n") << c.name;
    EXPECT_EQ(TreeOf(disks.dest), before) << c.name;
    EXPECT_EQ(TreeOf(outside.path()), std::set<std::string>{}) << c.name;
  }
}

// One member through the writer as an extractor takes it: begin (asking),
// data, finish, place. The outcome as a word.
std::string WriteMember(SafeWriter& writer, const MemberName& name, const std::string& data) {
  Target target;
  std::string reason;
  switch (writer.Begin(name, &target, &reason)) {
    case SafeWriter::Start::kSkipped: return "kept";
    case SafeWriter::Start::kRefused: return "refused: " + reason;
    case SafeWriter::Start::kWrite: break;
  }
  if (!target.file->Write(data).ok() || !target.file->Finish(-1).ok()) return "write failed";
  int error = 0;
  switch (writer.Place(target, name.shown, &error)) {
    case SafeWriter::Placed::kPlaced: return "placed";
    case SafeWriter::Placed::kKept: return "kept";
    case SafeWriter::Placed::kFailed: return "failed " + std::to_string(error);
  }
  return "";
}

MemberName Name(std::vector<std::string> dirs, std::string file) {
  MemberName name{std::move(dirs), std::move(file), ""};
  for (const std::string& dir : name.dirs) name.shown += dir + "\\";
  name.shown += name.file;
  return name;
}

TEST(DestinationTest, MemberNamesIgnoreCase) {
  struct Member {
    MemberName name;
    std::string data;
    std::string outcome;
  };
  struct Case {
    const char* name;
    std::map<std::string, std::string> existing;  // files there before
    std::vector<std::string> folders;             // folders there before
    std::vector<Member> members;
    std::vector<std::string> answers;
    std::map<std::string, std::string> after;
    int asked;
  };
  const Case cases[] = {
      {"an existing lower-case file is the member's, replaced under its name",
       {{"readme.txt", "old"}}, {}, {{Name({}, "README.TXT"), "new", "placed"}}, {"y"},
       {{"readme.txt", "new"}}, 1},
      {"answered no, it stays", {{"readme.txt", "old"}}, {},
       {{Name({}, "README.TXT"), "new", "kept"}}, {"n"}, {{"readme.txt", "old"}}, 1},
      // DOS would write the second over the first: it is refused, not
      // asked about, and the first stays.
      {"two members that differ in case are one name", {}, {},
       {{Name({}, "README.TXT"), "one", "placed"},
        {Name({}, "readme.txt"), "two", "refused: the same name under DOS as README.TXT before it"}},
       {"y"}, {{"README.TXT", "one"}}, 0},
      {"a member and a file there before: asked once, its twin refused",
       {{"Readme.txt", "old"}}, {},
       {{Name({}, "README.TXT"), "one", "placed"},
        {Name({}, "readme.txt"), "two", "refused: the same name under DOS as README.TXT before it"}},
       {"y", "y"}, {{"Readme.txt", "one"}}, 1},
      {"two members of names CP437 cannot show are two files", {}, {},
       {{Name({}, "za\xC5\xBC" "a.txt"), "a", "placed"},
        {Name({}, "za\xC5\xBC\xC4\x85.txt"), "b", "placed"}},
       {}, {{"za\xC5\xBC" "a.txt", "a"}, {"za\xC5\xBC\xC4\x85.txt", "b"}}, 0},
      {"an exact twin of a name CP437 cannot show is refused", {}, {},
       {{Name({}, "\xE6\x97\xA5.txt"), "a", "placed"},
        {Name({}, "\xE6\x97\xA5.TXT"), "b", "refused: the same name under DOS as \xE6\x97\xA5.txt before it"}},
       {}, {{"\xE6\x97\xA5.txt", "a"}}, 0},
      {"the exact host name wins", {{"readme.txt", "lower"}, {"README.TXT", "upper"}}, {},
       {{Name({}, "readme.txt"), "new", "placed"}}, {"y"},
       {{"readme.txt", "new"}, {"README.TXT", "upper"}}, 1},
      {"SUB and sub are one folder", {}, {},
       {{Name({"SUB"}, "A.TXT"), "a", "placed"}, {Name({"sub"}, "B.TXT"), "b", "placed"}}, {},
       {{"SUB/A.TXT", "a"}, {"SUB/B.TXT", "b"}}, 0},
      {"an existing folder of another case is used", {}, {"Sub"},
       {{Name({"SUB"}, "A.TXT"), "a", "placed"}}, {}, {{"Sub/A.TXT", "a"}}, 0},
      {"a file of the folder's name in another case", {{"sub", "file"}}, {},
       {{Name({"SUB"}, "A.TXT"), "a", "refused: SUB is not a folder (a file or link has that name)"}},
       {}, {{"sub", "file"}}, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [name, data] : c.existing) WriteFile(dir / name, data);
    for (const std::string& folder : c.folders) std::filesystem::create_directory(dir / folder);
    int error = 0;
    auto out = std::move(*host::OutputDirectory::Open(dir.path(), ""));
    ASSERT_TRUE(out) << error;
    ScriptedAnswers answers(c.answers);
    std::ostringstream text;
    SafeWriter writer(*out, text, answers);
    for (const Member& member : c.members) {
      EXPECT_EQ(WriteMember(writer, member.name, member.data), member.outcome)
          << c.name << ": " << member.name.shown;
    }
    EXPECT_EQ(FilesOf(dir.path()), c.after) << c.name;
    EXPECT_EQ(answers.asked(), c.asked) << c.name << "\n" << text.str();
  }
}

TEST(DestinationTest, AFileThatTakesTheNameWhileTheMemberIsWrittenIsAskedAbout) {
  struct Case {
    const char* name;
    bool link_placement;  // a file system without RENAME_NOREPLACE
    std::vector<std::string> answers;
    SafeWriter::Placed placed;
    std::string after;
  };
  const Case cases[] = {
      {"no answer keeps the user's file", false, {}, SafeWriter::Placed::kKept, "user"},
      {"no answer keeps it, by link", true, {}, SafeWriter::Placed::kKept, "user"},
      {"yes replaces it", false, {"y"}, SafeWriter::Placed::kPlaced, "member"},
      {"yes replaces it, by link", true, {"y"}, SafeWriter::Placed::kPlaced, "member"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    int error = 0;
    auto out = std::move(*host::OutputDirectory::Open(
        dir.path(), "",
        {.placement = c.link_placement ? std::optional(host::Placement::kLink) : std::nullopt}));
    ASSERT_TRUE(out) << error;
    ScriptedAnswers answers(c.answers);
    std::ostringstream text;
    SafeWriter writer(*out, text, answers);
    Target target;
    std::string reason;
    ASSERT_EQ(writer.Begin(Name({}, "BIG.DAT"), &target, &reason), SafeWriter::Start::kWrite);
    ASSERT_EQ(target.file->Write(std::string(1 << 20, 'm')).error(), 0);
    WriteFile(dir / "BIG.DAT", "user");  // meanwhile, someone else's file
    ASSERT_EQ(target.file->Finish(-1).error(), 0);
    EXPECT_EQ(writer.Place(target, "BIG.DAT", &error), c.placed) << c.name << " " << error;
    std::string data = ReadFile(dir / "BIG.DAT").value_or("");
    EXPECT_EQ(data == "user" ? "user" : data == std::string(1 << 20, 'm') ? "member" : data,
              c.after) << c.name;
    EXPECT_EQ(TreeOf(dir.path()), std::set<std::string>{"BIG.DAT"}) << c.name;
    EXPECT_EQ(answers.asked(), 1) << c.name;
    EXPECT_NE(text.str().find("BIG.DAT exists. Overwrite (y/n/a)?"), std::string::npos) << c.name;
  }
}

// Members of one run are flushed together: each is named only after the
// flush at the end, its line printed as soon as its data is written.
TEST(DestinationTest, NamesAppearOnlyAfterTheFlushAtTheEndOfTheRun) {
  for (const host::Placement placement : {host::Placement::kUnnamed, host::Placement::kRename}) {
    TempDir dir;
    int error = 0;
    auto out = std::move(*host::OutputDirectory::Open(dir.path(), "", {.placement = placement}));
    ASSERT_TRUE(out) << error;
    ScriptedAnswers answers;  // no terminal: the user's file is kept
    std::ostringstream text;
    SafeWriter writer(*out, text, answers);
    Extraction run(writer, text, true);
    for (const char* name : {"A.TXT", "SUB/B.TXT", "C.TXT"}) {
      ASSERT_TRUE(run.StartMember(name, false)) << name << text.str();
      ASSERT_TRUE(run.Write(std::string("data of ") + name));
      run.EndMember("", "Extracting", -1);
    }
    EXPECT_EQ(text.str(), "  Extracting: A.TXT\n  Extracting: SUB\\B.TXT\n  Extracting: C.TXT\n");
    // Written, but under no name of theirs yet: unnamed, or hidden names.
    std::map<std::string, std::string> files = FilesOf(dir.path());
    EXPECT_EQ(files.size(), placement == host::Placement::kUnnamed ? 0u : 3u);
    for (const auto& [name, data] : files) {
      const std::string base = name.substr(name.rfind('/') + 1);  // npos + 1 is 0
      EXPECT_EQ(base.rfind(".diskmenu-", 0), 0u) << name;
    }
    WriteFile(dir / "C.TXT", "the user's");  // meanwhile, someone else's file
    EXPECT_EQ(run.Finish(), 0);
    EXPECT_EQ(FilesOf(dir.path()),
              (std::map<std::string, std::string>{{"A.TXT", "data of A.TXT"},
                                                  {"SUB/B.TXT", "data of SUB/B.TXT"},
                                                  {"C.TXT", "the user's"}}));
    EXPECT_NE(text.str().find("  Kept: C.TXT (not replaced)\n2 file(s) extracted, 1 kept.\n"),
              std::string::npos) << text.str();
  }
}

// A run of many members under a low descriptor limit goes in small
// batches, each flushed while the next is written: the earlier ones are
// named while the run goes on, all in archive order, a file that takes a
// name meanwhile is kept, and no descriptor is left open.
TEST(DestinationDeathTest, ManyMembersGoInBatchesUnderALowDescriptorLimit) {
  TempDir dir;
  EXPECT_EXIT(
      {
        // Soft and hard: the run cannot raise it, so a batch holds 9.
        struct rlimit low;
        low.rlim_cur = low.rlim_max = 100;
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(10);
        const auto open_fds = [] {
          return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                               std::filesystem::directory_iterator());
        };
        auto out = std::move(*host::OutputDirectory::Open(dir.path(), ""));
        ScriptedAnswers answers;  // no terminal: the user's file is kept
        std::ostringstream text;
        const auto before = open_fds();
        {
          SafeWriter writer(*out, text, answers);
          Extraction run(writer, text, true);
          for (int i = 0; i < 60; ++i) {
            const std::string name = (i % 2 ? "SUB/F" : "F") + std::to_string(i) + ".TXT";
            if (!run.StartMember(name, false) || !run.Write("data " + std::to_string(i))) _exit(11);
            run.EndMember("", "Extracting", -1);
            if (i == 5) WriteFile(dir / "F40.TXT", "the user's");  // a later member's name
          }
          // Written: the first batches are named already, the last not yet.
          if (!std::filesystem::exists(dir / "F0.TXT") || !std::filesystem::exists(dir / "SUB/F1.TXT"))
            _exit(12);
          if (std::filesystem::exists(dir / "SUB/F59.TXT")) _exit(13);
          if (run.Finish() != 0) _exit(14);
        }
        for (int i = 0; i < 60; ++i) {
          const std::string name = (i % 2 ? "SUB/F" : "F") + std::to_string(i) + ".TXT";
          if (ReadFile(dir / name) != (i == 40 ? "the user's" : "data " + std::to_string(i)))
            _exit(15);
        }
        // The member's line when written, its Kept line when its batch is named.
        const std::size_t written = text.str().find("  Extracting: F40.TXT\n");
        const std::size_t kept = text.str().find("  Kept: F40.TXT (not replaced)\n");
        if (written == std::string::npos || kept == std::string::npos || kept < written ||
            !text.str().ends_with("59 file(s) extracted, 1 kept.\n"))
          _exit(16);
        if (open_fds() != before) _exit(17);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(TreeOf(dir.path()).size(), 61u);  // 60 files and SUB
}

// A batch is as large as the hard descriptor limit allows, far beyond the
// 4,096 members it once stopped at: the soft limit is raised for the run
// (and put back after), and 8,200 members wait together, none named before
// the flush at the end, as two batches of 4,096 would have named the first.
TEST(DestinationDeathTest, ABatchTakesAsManyMembersAsTheHardLimitAllows) {
  constexpr int kMembers = 8200;
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Two batches of more than half the members each, every file with its
  // descriptor, and a few spare.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < 4 * (kMembers / 2 + 10) + 64) {
    GTEST_SKIP() << "hard descriptor limit " << limit.rlim_max << " is too low";
  }
  TempDir dir;
  EXPECT_EXIT(
      {
        struct rlimit low = limit;
        low.rlim_cur = 1024;
        if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(10);
        const auto open_fds = [] {
          return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                               std::filesystem::directory_iterator());
        };
        auto out = std::move(*host::OutputDirectory::Open(dir.path(), ""));
        ScriptedAnswers answers;
        std::ostringstream text;
        const auto before = open_fds();
        {
          SafeWriter writer(*out, text, answers);
          Extraction run(writer, text, true);
          for (int i = 0; i < kMembers; ++i) {
            const std::string name = "F" + std::to_string(i) + ".TXT";
            if (!run.StartMember(name, false) || !run.Write("data " + std::to_string(i))) _exit(11);
            run.EndMember("", "Extracting", -1);
          }
          if (TreeOf(dir.path()).size() != 0) _exit(12);  // nothing named yet
          if (run.Finish() != 0) _exit(13);
        }
        for (int i = 0; i < kMembers; ++i) {
          if (ReadFile(dir / ("F" + std::to_string(i) + ".TXT")) != "data " + std::to_string(i))
            _exit(14);
        }
        if (open_fds() != before) _exit(15);
        struct rlimit after;
        if (getrlimit(RLIMIT_NOFILE, &after) != 0 || after.rlim_cur != 1024) _exit(16);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(TreeOf(dir.path()).size(), static_cast<std::size_t>(kMembers));
}

TEST(DestinationDeathTest, ASignalRemovesEveryPendingFileOfTheRun) {
  // Unnamed files go with the process; hidden names are removed on the
  // way out.
  for (const host::Placement placement : {host::Placement::kUnnamed, host::Placement::kRename}) {
    TempDir dir;
    WriteFile(dir / "OLD.TXT", "old");
    EXPECT_EXIT(
        {
          host::RemovePendingFileOnSignals();
          auto out =
              std::move(*host::OutputDirectory::Open(dir.path(), "", {.placement = placement}));
          ScriptedAnswers answers;
          std::ostringstream text;
          SafeWriter writer(*out, text, answers);
          Extraction run(writer, text, true);
          for (const char* name : {"A.TXT", "SUB/B.TXT", "C.TXT"}) {
            run.StartMember(name, false);
            run.Write("written");
            run.EndMember("", "Extracting", -1);
          }
          run.StartMember("D.TXT", false);  // and one being written
          run.Write("half");
          raise(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EQ(FilesOf(dir.path()), (std::map<std::string, std::string>{{"OLD.TXT", "old"}}))
        << static_cast<int>(placement);
  }
}

}  // namespace
}  // namespace cmd
