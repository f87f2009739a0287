/*
 * Drives Tty on one end of a pseudo-terminal and checks settings and output from the other. Some
 * tests stay in the process; others fork a child that opens the terminal, writes "ready" and then
 * dies, exits or is stopped. The parent acts only after reading "ready", because by then the
 * child's Tty is open and its reset bytes are set. One Tty must be gone before the next opens,
 * since Open refuses a second in the same process.
 */
#include "host/tty.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support/pty_pair.h"

namespace host {
namespace {

using testing::IsRaw;
using testing::PtyPair;
using testing::SameSettings;

constexpr char kReset[] = "<reset>";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHandlesCrashes = true;
#else
constexpr bool kSanitizerHandlesCrashes = false;
#endif

// Uses EXPECT because gtest's ASSERT macros need a void function; on failure the pointer is null,
// so callers assert it before use.
std::unique_ptr<Tty> OpenOn(const PtyPair& pty) {
  std::string error;
  std::unique_ptr<Tty> tty = Tty::Open(&error, pty.slave_path());
  EXPECT_TRUE(tty) << error;
  if (tty) tty->SetResetBytes(kReset);
  return tty;
}

TEST(TtyTest, OpenFailsWithOneLine) {
  struct Case {
    const char* path;
    const char* reason;
  } cases[] = {{"/nonexistent/dir/tty", "cannot open the terminal"},
               {"/dev/null", "not a terminal"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(Tty::Open(&error, c.path), nullptr) << c.path;
    EXPECT_EQ(error.rfind("diskmenu: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(TtyTest, RawModeAndBack) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios original = pty.Settings();
  ASSERT_FALSE(IsRaw(original));
  {
    std::unique_ptr<Tty> tty = OpenOn(pty);
    ASSERT_TRUE(tty);
    EXPECT_TRUE(IsRaw(pty.Settings()));

    std::string error;
    EXPECT_EQ(Tty::Open(&error, pty.slave_path()), nullptr) << "a second terminal";

    tty->Restore();
    EXPECT_TRUE(SameSettings(pty.Settings(), original));
    // ReadOutput takes the bytes away, so each later check sees only what was written since.
    EXPECT_EQ(pty.ReadOutput(), kReset);
    tty->Restore();  // nothing more to put back
    EXPECT_EQ(pty.ReadOutput(), "");

    // Entering raw mode again makes a new restore due: the destructor at the end of this block has
    // to write the reset once more.
    ASSERT_TRUE(tty->EnterRawMode());
    EXPECT_TRUE(IsRaw(pty.Settings()));
  }
  EXPECT_TRUE(SameSettings(pty.Settings(), original));
  EXPECT_EQ(pty.ReadOutput(), kReset);
}

TEST(TtyTest, InputResizeAndHangUp) {
  PtyPair pty(25, 80);
  ASSERT_TRUE(pty.ok());
  std::unique_ptr<Tty> tty = OpenOn(pty);
  ASSERT_TRUE(tty);

  Tty::Events idle = tty->Wait(0);
  EXPECT_FALSE(idle.input || idle.resized || idle.resumed || idle.hangup);
  char buffer[16];
  EXPECT_EQ(tty->Read(buffer, sizeof(buffer)), 0);

  pty.Type("a\x03\r");  // Ctrl-C is a byte like any other, CR stays CR
  EXPECT_TRUE(tty->Wait(2000).input);
  ASSERT_EQ(tty->Read(buffer, sizeof(buffer)), 3);
  EXPECT_EQ(std::string(buffer, 3), "a\x03\r");

  EXPECT_EQ(tty->Size(), (TerminalSize{25, 80}));
  pty.Resize(30, 100);
  raise(SIGWINCH);  // the pty is nobody's controlling terminal here
  // raise() returns after the handler has run, so Wait must still report a resize that came before
  // the call.
  EXPECT_TRUE(tty->Wait(2000).resized);
  EXPECT_EQ(tty->Size(), (TerminalSize{30, 100}));
  // No signal follows this change, so Size() must ask the terminal itself; a size of zero falls
  // back to 24 by 80.
  pty.Resize(0, 0);
  EXPECT_EQ(tty->Size(), (TerminalSize{24, 80}));

  EXPECT_TRUE(tty->Write("bytes out"));
  EXPECT_EQ(pty.ReadOutput(), "bytes out");

  pty.CloseMaster();
  Tty::Events gone = tty->Wait(2000);
  // A closed master may show as a hang-up or as readable input; the -1 from Read settles it, where
  // 0 means nothing typed yet.
  EXPECT_TRUE(gone.hangup || gone.input);
  EXPECT_EQ(tty->Read(buffer, sizeof(buffer)), -1);
}

Tty* volatile g_still_open = nullptr;

// How the child process leaves.
enum class Way { kSignal, kFault, kDivide, kAbort, kExit };

// Exit codes 99 (no terminal) and 98 (a fault that did not kill) fit no case the parent accepts,
// so either fails the test.
[[noreturn]] void ChildBody(const char* path, Way way) {
  setpgid(0, 0);
  rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  std::string error;
  std::unique_ptr<Tty> tty = Tty::Open(&error, path);
  if (!tty) _exit(99);
  tty->SetResetBytes(kReset);
  tty->Write("ready");
  // Volatile keeps the compiler from seeing the null and the zero, and so from folding the fault
  // away.
  static int* volatile nowhere = nullptr;
  static volatile int zero = 0;
  switch (way) {
    case Way::kSignal:
      // pause() returns after a handled signal, so it is called again until the signal ends the
      // child.
      for (;;) pause();
    case Way::kFault:
      *nowhere = 1;
      break;
    case Way::kDivide:
      zero = 10 / zero;
      break;
    case Way::kAbort:
      std::abort();
    case Way::kExit:
      // No destructor: exit() alone must put things back. (Kept where a
      // leak checker sees it is still in use.)
      g_still_open = tty.release();
      std::exit(0);
  }
  _exit(98);
}

TEST(TtyTest, EveryWayOutRestoresTheTerminal) {
  struct Case {
    const char* name;
    Way way;
    int sig;  // sent (kSignal) or expected to end the child; 0: exit status 0
  } cases[] = {
      {"SIGTERM", Way::kSignal, SIGTERM}, {"SIGINT", Way::kSignal, SIGINT},
      {"SIGHUP", Way::kSignal, SIGHUP},   {"SIGQUIT", Way::kSignal, SIGQUIT},
      {"SIGSEGV sent", Way::kSignal, SIGSEGV},
      {"null pointer", Way::kFault, SIGSEGV},
      {"division by zero", Way::kDivide, SIGFPE},
      {"abort", Way::kAbort, SIGABRT},
      {"exit without destructor", Way::kExit, 0},
  };
  for (const Case& c : cases) {
    // A sanitizer keeps the processor's faults for its own handler.
    if (kSanitizerHandlesCrashes && (c.sig == SIGSEGV || c.sig == SIGFPE)) continue;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // Taken before the fork, as the child may turn the terminal raw as soon as it runs.
    const termios original = pty.Settings();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ChildBody(pty.slave_path(), c.way);

    std::string out = pty.ReadUntil("ready");
    // A child that faults or exits does not wait, so its reset may already be in this read: only
    // the start is checked here, and the rest is added after waitpid.
    EXPECT_EQ(out.rfind("ready", 0), 0u) << c.name << ": " << out;
    if (c.way == Way::kSignal) kill(pid, c.sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.sig == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " " << status;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.name << " " << status;
      // The signal itself must end the child once the terminal is restored, so that its parent
      // learns the true cause.
      EXPECT_EQ(WTERMSIG(status), c.sig) << c.name;
    }
    out += pty.ReadOutput(100);
    EXPECT_EQ(out, std::string("ready") + kReset) << c.name;
    EXPECT_TRUE(SameSettings(pty.Settings(), original)) << c.name;
  }
}

TEST(TtyTest, StopAndContinue) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios original = pty.Settings();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setpgid(0, 0);
    std::string error;
    std::unique_ptr<Tty> tty = Tty::Open(&error, pty.slave_path());
    if (!tty) _exit(99);
    tty->SetResetBytes(kReset);
    tty->SetSuspendBytes("<below>");
    tty->Write("ready");
    for (;;) {
      if (tty->Wait(-1).resumed) {
        tty->Write("resumed");
        // _exit skips the destructor, so the terminal stays raw for the parent's check even if the
        // child is gone by then.
        _exit(0);
      }
    }
  }
  EXPECT_EQ(pty.ReadUntil("ready"), "ready");
  EXPECT_TRUE(IsRaw(pty.Settings()));

  kill(pid, SIGTSTP);
  int status = 0;
  // Without WUNTRACED this would block: the child ends only after it has been continued.
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  // The reset, then the cursor put below what the program drew.
  EXPECT_EQ(pty.ReadOutput(), std::string(kReset) + "<below>");
  EXPECT_TRUE(SameSettings(pty.Settings(), original)) << "stopped with the shell's settings";

  kill(pid, SIGCONT);
  EXPECT_EQ(pty.ReadUntil("resumed"), "resumed");
  EXPECT_TRUE(IsRaw(pty.Settings())) << "raw again after continuing";
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace host
