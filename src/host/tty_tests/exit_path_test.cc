// The one list of clean-ups: newest first, only for the ways asked for, and
// the process still ending by the signal that ended it. Every case runs in a
// forked child, since the handlers are the process's own.
#include "host/exit_path.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/cwd_file.h"

namespace host {
namespace {

int g_report = -1;  // the pipe to the parent, in the child

void Report(void* context) {
  const char* name = static_cast<const char*>(context);
  ssize_t ignored = write(g_report, name, 1);
  (void)ignored;
}

enum class End { kReturn, kSignal, kAbort, kIgnoredHangUp };

struct Outcome {
  std::string ran;  // the clean-ups' letters in the order they ran
  int status = 0;
};

// In a child: registers a (every way), b (signals only), c (exit only), d
// (every way, then taken off again) and e (every way, newest), then ends.
Outcome RunChild(End end) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    g_report = fds[1];
    if (end == End::kIgnoredHangUp) signal(SIGHUP, SIG_IGN);
    RegisterCleanup(Report, const_cast<char*>("a"), kEveryWayOut);
    RegisterCleanup(Report, const_cast<char*>("b"), kOnEndingSignal | kOnCrash);
    RegisterCleanup(Report, const_cast<char*>("c"), kAtExit);
    const int d = RegisterCleanup(Report, const_cast<char*>("d"), kEveryWayOut);
    RegisterCleanup(Report, const_cast<char*>("e"), kEveryWayOut);
    UnregisterCleanup(d);
    switch (end) {
      case End::kReturn:
        std::exit(3);
      case End::kSignal:
        raise(SIGTERM);
        break;
      case End::kAbort:
        std::abort();
      case End::kIgnoredHangUp:
        raise(SIGHUP);
        std::exit(4);
    }
    _exit(99);
  }
  close(fds[1]);
  Outcome outcome;
  char buffer[64];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    outcome.ran.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  EXPECT_EQ(waitpid(pid, &outcome.status, 0), pid);
  return outcome;
}

TEST(ExitPathTest, CleanUpsRunNewestFirstForTheirWaysOut) {
  struct Case {
    const char* name;
    End end;
    const char* ran;
    int exit_status;  // -1: ended by `sig`
    int sig;
  } cases[] = {
      {"exit", End::kReturn, "eca", 3, 0},
      {"ending signal", End::kSignal, "eba", -1, SIGTERM},
      {"crash", End::kAbort, "eba", -1, SIGABRT},
      {"ignored hang-up, then exit", End::kIgnoredHangUp, "eca", 4, 0},
  };
  for (const Case& c : cases) {
    const Outcome outcome = RunChild(c.end);
    EXPECT_EQ(outcome.ran, c.ran) << c.name;
    if (c.exit_status >= 0) {
      EXPECT_TRUE(WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == c.exit_status)
          << c.name << " " << outcome.status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(outcome.status)) << c.name << " " << outcome.status;
      EXPECT_EQ(WTERMSIG(outcome.status), c.sig) << c.name;
    }
  }
}

// The --cwd-file is written only when the program is asked to (the user
// left with "e"): a signal or a crash leaves the shell where it was. The
// shell function makes the file; once it is gone (the function returned
// while the menu was suspended) nothing makes it again, and a link there is
// never written through.
TEST(ExitPathTest, CwdFileIsWrittenOnlyWhenAsked) {
  struct Case {
    const char* name;
    int sig;      // 0: the program writes the file and exits
    bool exists;  // the shell function's file is there
    bool link = false;  // it is a link to another file of the user's
  } cases[] = {
      {"written", 0, true},       {"SIGTERM", SIGTERM, true}, {"SIGHUP", SIGHUP, true},
      {"SIGINT", SIGINT, true},   {"SIGABRT", SIGABRT, true}, {"gone", 0, false},
      {"a link", 0, true, true},
  };
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("exit_path_test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    const std::filesystem::path file = dir / "cwd";
    const std::filesystem::path other = dir / "other";
    std::filesystem::remove(file);
    std::filesystem::remove(other);
    if (c.link) {
      std::ofstream{other} << "mine";
      std::filesystem::create_symlink(other, file);
    } else if (c.exists) {
      std::ofstream{file};
    }
    pid_t pid = fork();
    if (pid == 0) {
      SetCwdFile(file.string());
      UpdateCwdFile("/first/folder");
      UpdateCwdFile("/home/user/dos/GAMES");
      if (c.sig == 0) {
        WriteCwdFile();
        _exit(0);
      }
      raise(c.sig);
      _exit(99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.sig == 0) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " " << status;
      EXPECT_EQ(WTERMSIG(status), c.sig) << c.name;
    }
    EXPECT_EQ(std::filesystem::exists(file), c.exists) << c.name;
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const bool written = c.sig == 0 && c.exists && !c.link;
    EXPECT_EQ(text.str(), written ? "/home/user/dos/GAMES" : c.link ? "mine" : "") << c.name;
    if (c.link) {
      EXPECT_TRUE(std::filesystem::is_symlink(file)) << c.name;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace host
