#include "dos/launcher.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "test_support/fake_terminal.h"
#include "test_support/scoped_temp_dir.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::uint16_t> Words(const console::KeyBuffer& keys) {
  std::vector<std::uint16_t> words;
  for (const console::Keystroke& key : keys.keys()) words.push_back(key.word());
  return words;
}

// Drives A: (the disk) and C: with C:\GAMES current, in a temporary folder;
// the screen, keyboard and a scripted terminal around them.
class LauncherTest : public ::testing::Test {
 protected:
  LauncherTest() {
    EXPECT_TRUE(temp_.ok());
    root_ = temp_.path();
    fs::create_directories(root_ + "/a");
    fs::create_directories(root_ + "/c/GAMES");
    drives_ = Drives::FromEnvironment(
        {"DISKMENU_DRIVE_A=" + root_ + "/a", "DISKMENU_DRIVE_C=" + root_ + "/c"},
        root_ + "/a");
    drives_.Select('C');
    drives_.SetCurrentDirectory('C', "\\GAMES");
  }

  // The environment the menu would hand over: the stand-in's settings, a
  // stale drive table from the menu's own parent, and the given strings.
  std::vector<std::string> Environment(std::vector<std::string> extra) {
    std::vector<std::string> env = {"STANDIN_RECORD=" + record(),
                                    "DISKMENU_DRIVE_Q=/nowhere", "DISKMENU_CURRENT=Q",
                                    "DISKMENU_DIR_C=\\OLD"};
    env.insert(env.begin(), extra.begin(), extra.end());
    return env;
  }
  void Run(const std::vector<std::string>& environment, std::string_view command) {
    Launcher launcher(drives_, error_, console_, environment);
    launcher.RunCommand(command);
  }
  // An interpreter that runs its command with sh.
  std::string ShellInterpreter() {
    const std::string shell = root_ + "/shcmd";
    std::ofstream(shell) << "#!/bin/sh\nexec /bin/sh -c \"$2\"\n";
    chmod(shell.c_str(), 0755);
    return "COMSPEC=" + shell;
  }
  std::string record() const { return root_ + "/record"; }
  bool Ran() const { return fs::exists(record()); }

  test_support::ScopedTempDir temp_{"launcher"};
  std::string root_;
  Drives drives_;
  base::ErrorCode error_;
  console::Screen screen_;
  console::KeyBuffer keys_;
  console::FakeTerminal terminal_;
  console::Console console_{screen_, keys_, terminal_, error_};
};

TEST_F(LauncherTest, InterpreterGetsTheCommandDirectoryAndDriveTable) {
  struct Case {
    const char* name;
    std::string command;
    std::string expected_args;
  } cases[] = {
      {"unpacking command", "PKUNZIP A:GAME.ZIP",
       "argc=3\narg0=" COMSPEC_STANDIN "\narg1=/C\narg2=PKUNZIP A:GAME.ZIP\n"},
      {"blanks and case kept", " lha x  a:Game.lzh ",
       "argc=3\narg0=" COMSPEC_STANDIN "\narg1=/C\narg2= lha x  a:Game.lzh \n"},
      {"empty command", "", "argc=1\narg0=" COMSPEC_STANDIN "\n"},
  };
  for (const Case& c : cases) {
    fs::remove(record());
    error_.Record(base::kNoMoreFiles);  // an earlier failure, cleared by the run
    Run(Environment({"COMSPEC=" COMSPEC_STANDIN}), c.command);
    EXPECT_EQ(error_.value(), 0) << c.name;
    EXPECT_EQ(ReadFile(record()),
              c.expected_args + "cwd=" + root_ + "/c/GAMES\n" +
                  "env DISKMENU_DRIVE_A=" + root_ + "/a\nenv DISKMENU_DIR_A=\\\n" +
                  "env DISKMENU_DRIVE_C=" + root_ + "/c\nenv DISKMENU_DIR_C=\\GAMES\n" +
                  "env DISKMENU_CURRENT=C\ninput=\n")
        << c.name;
  }
}

TEST_F(LauncherTest, AFolderThatCannotBeOpenedStartsNothing) {
  struct Case {
    const char* name;
    void (*change)(const std::string& games, const std::string& outside);
  } cases[] = {
      {"removed", [](const std::string& games, const std::string&) { fs::remove(games); }},
      {"replaced by a link to the outside",
       [](const std::string& games, const std::string& outside) {
         fs::remove(games);
         fs::create_directory_symlink(outside, games);
       }},
  };
  for (const Case& c : cases) {
    const std::string games = root_ + "/c/GAMES";
    const std::string outside = root_ + "/outside";
    fs::remove_all(games);
    fs::remove_all(outside);
    fs::create_directories(games);
    fs::create_directories(outside);
    c.change(games, outside);
    fs::remove(record());
    Run(Environment({"COMSPEC=" COMSPEC_STANDIN}), "PKUNZIP A:GAME.ZIP");
    EXPECT_EQ(error_.value(), 3) << c.name;
    EXPECT_FALSE(Ran()) << c.name;  // not in the root, nor anywhere else
  }
}

TEST_F(LauncherTest, InterpreterLookupAndStartFailures) {
  const std::string missing = "COMSPEC=" + root_ + "/a/NOCMD.EXE";
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    int expected_error;
  } cases[] = {
      {"no COMSPEC at all", {}, 101},
      {"lower-case name", {"comspec=" COMSPEC_STANDIN}, 101},
      {"longer name", {"COMSPEC2=" COMSPEC_STANDIN}, 101},
      {"name with a prefix", {"XCOMSPEC=" COMSPEC_STANDIN}, 101},
      {"leading blank", {" COMSPEC=" COMSPEC_STANDIN}, 101},
      {"no such file", {missing}, 2},
      {"no such directory", {"COMSPEC=" + root_ + "/nodir/sub/CMD.EXE"}, 3},
      {"a directory", {"COMSPEC=" + root_ + "/c"}, 5},
      {"first of two wins (it fails)", {missing, "COMSPEC=" COMSPEC_STANDIN}, 2},
      {"first of two wins (it runs)", {"COMSPEC=" COMSPEC_STANDIN, missing}, 0},
  };
  for (const Case& c : cases) {
    fs::remove(record());
    screen_.Clear();
    screen_.PutText("MENU", 3, 1, console::kReverse);
    screen_.SetCursor(4, 1);
    const console::Screen before = screen_;
    keys_.Replace({{0, 0x79}});
    error_.Record(base::kNoMoreFiles);

    Run(Environment(c.environment), "PKUNZIP A:GAME.ZIP");

    EXPECT_EQ(error_.value(), c.expected_error) << c.name;
    EXPECT_EQ(Ran(), c.expected_error == 0) << c.name;
    // The key waits for the menu's next keystroke: nothing started, or the
    // stand-in did not read it.
    EXPECT_EQ(Words(keys_), std::vector<std::uint16_t>{0x7900}) << c.name;
    EXPECT_EQ(console_.ReadKey(), std::string("\0y", 2)) << c.name;
    if (c.expected_error == 0) continue;
    // Nothing was shown.
    EXPECT_EQ(screen_.cursor_row(), before.cursor_row()) << c.name;
    EXPECT_EQ(screen_.cursor_column(), before.cursor_column()) << c.name;
    for (int row = 1; row <= console::kRows; ++row) {
      for (int column = 1; column <= console::kColumns; ++column) {
        ASSERT_EQ(screen_.At(row, column), before.At(row, column))
            << c.name << " at " << row << "," << column;
      }
    }
  }
}

TEST_F(LauncherTest, PreloadedKeysComeFirstThenWhatTheUserTypes) {
  Launcher launcher(drives_, error_, console_,
                    Environment({"COMSPEC=" COMSPEC_STANDIN, "STANDIN_READ=raw"}));
  keys_.Push({'q', 0x10});  // typed before the preloading: discarded
  launcher.StuffKeys(std::string("\0y", 2));
  terminal_.TypeKeys({{'k', 0x25}, {0, 0x48}});  // typed while the child runs
  launcher.RunCommand("A:GAME.EXE");
  EXPECT_EQ(error_.value(), 0);
  std::string record = ReadFile(this->record());
  EXPECT_NE(record.find("\ninput=0079" "6b" "0048\n"), std::string::npos) << record;
  EXPECT_TRUE(keys_.empty());
}

// A paste made before the command started is no key for it: its mark is
// left out of the keys the program finds waiting, and its text is gone.
TEST_F(LauncherTest, APasteWaitingIsNoKeyForTheProgram) {
  Launcher launcher(drives_, error_, console_,
                    Environment({"COMSPEC=" COMSPEC_STANDIN, "STANDIN_READ=raw"}));
  launcher.StuffKeys(std::string("\0y", 2));
  terminal_.Paste("C:\\UTIL");
  terminal_.ReadKeys(keys_, 0);  // the paste's mark joins the waiting key
  ASSERT_EQ(keys_.size(), 2u);
  launcher.RunCommand("A:GAME.EXE");
  std::string record = ReadFile(this->record());
  EXPECT_NE(record.find("\ninput=0079\n"), std::string::npos) << record;
  EXPECT_EQ(terminal_.TakePaste(), "");
}

TEST_F(LauncherTest, KeysTheChildDidNotReadWaitForTheMenu) {
  Launcher launcher(drives_, error_, console_,
                    {ShellInterpreter(), "PATH=/usr/bin:/bin"});
  launcher.StuffKeys(std::string("\0y", 2));
  terminal_.TypeKeys({{'a', 0x1e}, {'\r', 0x1c}, {0, 0x48}});
  launcher.RunCommand("sleep 0.3");
  EXPECT_EQ(error_.value(), 0);
  EXPECT_EQ(Words(keys_), (std::vector<std::uint16_t>{0x7900, 0x0061, 0x000d, 0x4800}));
}

TEST_F(LauncherTest, ChildOutputIsTeletypeFromTheCursor) {
  screen_.PutText("To which drive and path?", 5, 1, console::kNormal);
  screen_.SetCursor(5, 26);
  // UTF-8 box line, an escape sequence to skip, a Unix line end.
  Run(Environment({"COMSPEC=" COMSPEC_STANDIN,
                   "STANDIN_PRINT=ab\xE2\x94\x82\x1B[1mc\nd"}),
      "COPY A:X.TXT");
  struct Case {
    int row, column;
    std::uint8_t ch;
  } cells[] = {{5, 24, '?'},  {5, 25, ' '},  {5, 26, 'a'}, {5, 27, 'b'},
               {5, 28, 0xB3}, {5, 29, 'c'},  {5, 30, ' '}, {6, 1, 'd'},
               {6, 2, ' '}};
  for (const Case& c : cells) {
    EXPECT_EQ(screen_.At(c.row, c.column).ch, c.ch) << c.row << "," << c.column;
  }
  EXPECT_EQ(screen_.cursor_row(), 6);
  EXPECT_EQ(screen_.cursor_column(), 2);
  // The user saw the output: the terminal was brought up to date with it.
  EXPECT_EQ(terminal_.presented_version(), screen_.version());
}

TEST_F(LauncherTest, ReturnsWhenTheInterpreterEndsThoughItsChildLivesOn) {
  // The background sleep ignores the hang-up and keeps the terminal open
  // long after the interpreter ended.
  const std::string pid_file = root_ + "/pid";
  Run({ShellInterpreter(), "PATH=/usr/bin:/bin"},
      "trap '' HUP; sleep 1000 & echo $! > " + pid_file + "; echo hi");
  EXPECT_EQ(error_.value(), 0);
  EXPECT_EQ(screen_.At(1, 1).ch, 'h');
  EXPECT_EQ(screen_.At(1, 2).ch, 'i');
  pid_t left = std::atoi(ReadFile(pid_file).c_str());
  ASSERT_GT(left, 0);
  kill(left, SIGKILL);
}

TEST_F(LauncherTest, StuffKeysReplacesTheWaitingKeys) {
  struct Case {
    const char* name;
    std::string key_text;
    std::vector<std::uint16_t> expected;
  } cases[] = {
      {"empty text keeps the waiting keys", "", {0x2c7a, 0x1177}},
      {"installer's key", std::string("\0y", 2), {0x7900}},
      {"two characters", "ab", {0x0061, 0x0062}},
      {"two code-0 characters are one key", std::string("\0\0", 2), {0x0000}},
      {"lone code 0 at the end", std::string("a\0", 2), {0x0061, 0x0000}},
      {"fifteen characters fill the buffer", "abcdefghijklmno",
       {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c,
        0x6d, 0x6e, 0x6f}},
      {"more than fifteen keep the first fifteen",
       std::string("\0;", 2) + "bcdefghijklmnopq",
       {0x3b00, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x6b, 0x6c,
        0x6d, 0x6e, 0x6f}},
  };
  Launcher launcher(drives_, error_, console_, {});
  for (const Case& c : cases) {
    keys_.Replace({{'z', 0x2c}, {'w', 0x11}});
    launcher.StuffKeys(c.key_text);
    EXPECT_EQ(Words(keys_), c.expected) << c.name;
    EXPECT_EQ(error_.value(), 0) << c.name;
  }
}

}  // namespace
}  // namespace dos
