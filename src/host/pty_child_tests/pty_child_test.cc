#include "host/pty_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/error_code.h"
#include "test_support/scoped_temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

using TempDir = test_support::ScopedTempDir;

void WriteFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Keeps the child's output; hands over to_send when first asked for input,
// or, with a descriptor, what can be read from it.
class Recorder : public PtySessionClient {
 public:
  explicit Recorder(std::string to_send = "", int fd = -1)
      : to_send_(std::move(to_send)), fd_(fd) {}
  void Output(std::string_view bytes) override { output += bytes; }
  bool Input(std::string& to_child) override {
    if (fd_ >= 0) {
      char buffer[64];
      ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) to_child.append(buffer, static_cast<std::size_t>(n));
      return n != 0;
    }
    to_child += to_send_;
    to_send_.clear();
    return true;
  }
  void Unread(std::string_view bytes) override { unread += bytes; }
  void Interrupted() override {}

  std::string output;
  std::string unread;

 private:
  std::string to_send_;
  int fd_;
};

PtyStartOptions Shell(const std::string& script, const std::string& directory) {
  PtyStartOptions options;
  options.argv = {"/bin/sh", "-c", script};
  options.environment = {"PATH=/usr/bin:/bin"};
  options.directory = directory;
  return options;
}

TEST(PtyChildTest, StartFailuresAreKnownBeforeAnythingRuns) {
  TempDir dir;
  WriteFile(dir / "plain", "echo hi\n", 0644);
  WriteFile(dir / "garbage", std::string("\x01\x02\x03\x04not a program", 17), 0755);
  struct Case {
    const char* name;
    std::string program;
    std::string directory;
    int expected;
  } cases[] = {
      {"missing file", dir / "nothing", dir.path(), base::kFileNotFound},
      {"missing directory on the way", dir / "no/such/prog", dir.path(), base::kPathNotFound},
      {"a file on the way", dir / "plain/prog", dir.path(), base::kPathNotFound},
      {"no execute permission", dir / "plain", dir.path(), base::kAccessDenied},
      {"a directory", dir.path(), dir.path(), base::kAccessDenied},
      {"not a program", dir / "garbage", dir.path(), base::kBadFormat},
      {"start directory missing", "/bin/sh", dir / "gone", base::kPathNotFound},
  };
  for (const Case& c : cases) {
    PtyStartOptions options;
    options.argv = {c.program, "/C", "X"};
    options.directory = c.directory;
    PtyChild child;
    EXPECT_EQ(child.Start(options).error(), c.expected) << c.name;
    EXPECT_FALSE(child.running()) << c.name;
  }
}

TEST(PtyChildTest, ProgramGetsItsArgumentsEnvironmentAndDirectory) {
  TempDir dir;
  fs::create_directory(dir / "sub dir");
  setenv("DISKMENU_NOT_PASSED", "1", 1);  // our own environment is not the child's
  PtyStartOptions options;
  options.argv = {COMSPEC_STANDIN, "/C", "PKUNZIP A:GAME.ZIP"};
  options.environment = {"STANDIN_RECORD=" + (dir / "record"), "DISKMENU_CURRENT=C",
                         "DISKMENU_DIR_C=\\GAMES"};
  options.directory = dir / "sub dir";
  PtyChild child;
  ASSERT_TRUE(child.Start(options).ok());
  Recorder recorder;
  int status = child.Run(-1, recorder);
  unsetenv("DISKMENU_NOT_PASSED");

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(child.running());
  EXPECT_EQ(recorder.output, "standin ran\r\n");
  EXPECT_EQ(ReadFile(dir / "record"),
            "argc=3\narg0=" COMSPEC_STANDIN "\narg1=/C\narg2=PKUNZIP A:GAME.ZIP\n"
            "cwd=" + (dir / "sub dir") +
                "\nenv DISKMENU_CURRENT=C\nenv DISKMENU_DIR_C=\\GAMES\ninput=\n");
}

// A relative program name means the same file wherever the child starts,
// not one that its start directory happens to hold.
TEST(PtyChildTest, RelativeProgramIsTakenFromOurOwnDirectory) {
  TempDir here, there;
  ASSERT_EQ(symlink(COMSPEC_STANDIN, (here / "cmd").c_str()), 0);
  WriteFile(there / "cmd", "#!/bin/sh\necho wrong\n", 0755);
  const fs::path saved = fs::current_path();
  fs::current_path(here.path());
  PtyStartOptions options;
  options.argv = {"cmd"};
  options.environment = {"STANDIN_RECORD=" + (here / "record")};
  options.directory = there.path();
  PtyChild child;
  base::Status started = child.Start(options);
  fs::current_path(saved);
  ASSERT_TRUE(started.ok());
  Recorder recorder;
  child.Run(-1, recorder);
  EXPECT_EQ(recorder.output, "standin ran\r\n");
  EXPECT_NE(ReadFile(here / "record").find("arg0=cmd\ncwd=" + there.path() + "\n"),
            std::string::npos);
}

TEST(PtyChildTest, PreloadedInputWaitsUnechoedForAnyReader) {
  struct Case {
    const char* name;
    const char* mode;  // how the stand-in reads its terminal
    std::string preload;
    const char* expected_hex;
  } cases[] = {
      {"byte reader, extended key", "raw", std::string("\0y", 2), "0079"},
      {"line reader, extended key", "line", std::string("\0y", 2), "0079"},
      {"line reader, Enter as typed", "line", "ab\r", "61620a"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PtyStartOptions options;
    options.argv = {COMSPEC_STANDIN};
    options.environment = {"STANDIN_RECORD=" + (dir / "record"),
                           std::string("STANDIN_READ=") + c.mode};
    options.directory = dir.path();
    options.preloaded_input = c.preload;
    PtyChild child;
    ASSERT_TRUE(child.Start(options).ok()) << c.name;
    Recorder recorder;
    child.Run(-1, recorder);
    std::string record = ReadFile(dir / "record");
    EXPECT_NE(record.find(std::string("\ninput=") + c.expected_hex + "\n"),
              std::string::npos)
        << c.name << ": " << record;
    EXPECT_EQ(recorder.output, "standin ran\r\n") << c.name;
  }
}

TEST(PtyChildTest, TypedInputReachesTheProgram) {
  struct Case {
    const char* name;
    bool through_descriptor;
    std::string typed;
    std::string expected_output;  // the terminal's echo, then the answer
  } cases[] = {
      {"input descriptor", true, "hello\r", "hello\r\ngot:hello\r\n"},
      {"periodic look", false, "hello\r", "hello\r\ngot:hello\r\n"},
      {"Backspace (BS) erases", false, "helx\bo\r", "helx\b \bo\r\ngot:helo\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_NONBLOCK), 0);
    PtyChild child;
    ASSERT_TRUE(child.Start(Shell("read line; echo \"got:$line\"", dir.path())).ok());
    Recorder recorder(c.through_descriptor ? "" : c.typed,
                      c.through_descriptor ? pipe_fds[0] : -1);
    if (c.through_descriptor) {
      ASSERT_EQ(write(pipe_fds[1], c.typed.data(), c.typed.size()),
                static_cast<ssize_t>(c.typed.size()));
    }
    child.Run(c.through_descriptor ? pipe_fds[0] : -1, recorder);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    EXPECT_EQ(recorder.output, c.expected_output) << c.name;
  }
}

TEST(PtyChildTest, InputLeftUnreadIsHandedBackAsTyped) {
  struct Case {
    const char* name;
    const char* script;
    std::string preload;
    std::string typed;
    std::string expected_unread;
  } cases[] = {
      {"nothing read", "sleep 0.3", std::string("\0y", 2), "ab\rc",
       std::string("\0yab\rc", 6)},
      {"one line read", "read line; sleep 0.3", "one\r", "two\r", "two\r"},
      {"all read", "read line", "", "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    PtyStartOptions options = Shell(c.script, dir.path());
    options.preloaded_input = c.preload;
    PtyChild child;
    ASSERT_TRUE(child.Start(options).ok()) << c.name;
    Recorder recorder(c.typed.empty() ? "x\r" : c.typed);
    child.Run(-1, recorder);
    EXPECT_EQ(recorder.unread, c.expected_unread) << c.name;
  }
}

TEST(PtyChildTest, AllOutputArrivesAndTheExitStatusIsKept) {
  TempDir dir;
  PtyChild child;
  ASSERT_TRUE(child.Start(Shell("head -c 20000 /dev/zero | tr '\\0' x; exit 3", dir.path())).ok());
  Recorder recorder;
  int status = child.Run(-1, recorder);
  EXPECT_EQ(recorder.output, std::string(20000, 'x'));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

bool Gone(pid_t pid) {
  // Reaped, or a zombie nobody has reaped yet: either way no longer running.
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    std::size_t paren = line.rfind(')');
    if (paren != std::string::npos && line.substr(paren + 2, 1) == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Without noticing the child's own end, Run would wait for the terminal to
// close, which the left-over processes keep open for 1000 seconds.
TEST(PtyChildTest, EndsWithTheChildWhileLeftoversHoldTheTerminal) {
  TempDir dir;
  PtyChild child;
  ASSERT_TRUE(child.Start(Shell("trap '' HUP; sleep 1000 & echo $!; trap - HUP;"
                                " sleep 1000 & echo $!; echo hi",
                                dir.path()))
                  .ok());
  Recorder recorder;
  child.Run(-1, recorder);
  std::istringstream lines(recorder.output);
  pid_t deaf = 0, plain = 0;
  std::string hi;
  lines >> deaf >> plain >> hi;
  ASSERT_GT(deaf, 0) << recorder.output;
  ASSERT_GT(plain, 0) << recorder.output;
  EXPECT_EQ(hi, "hi");
  EXPECT_TRUE(Gone(plain)) << "a left-over process was not hung up";
  EXPECT_EQ(kill(deaf, 0), 0) << "one that ignores the hang-up keeps running";
  kill(deaf, SIGKILL);
}

}  // namespace
}  // namespace host
