// One key read for a question, on a pseudo-terminal standing in for the
// user's: it answers without Enter and without echo, Esc alone is a key
// and escape sequences are not, Ctrl-C arrives as a byte, and the
// terminal's settings come back afterwards, after a signal that ends the
// program, and the question's own after a stop and continue.
#include "host/answer_key.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <string>

#include "host/redirected_stream.h"
#include "test_support/pty_pair.h"

namespace host {
namespace {

using testing::PtyPair;
using testing::SameSettings;

// Waits until the question's settings are in force on the terminal.
bool QuestionModeShows(const PtyPair& pty) {
  for (int i = 0; i < 300; ++i) {
    if (!(pty.Settings().c_lflag & ICANON)) return true;
    usleep(10000);
  }
  return false;
}

// ReadAnswerKey on the pty's slave side, the keys typed once it waits (the
// terminal acts on keys as they come), given at most a few seconds: a read
// that waits for more than was typed is unblocked by a line end and
// reported.
std::optional<std::string> AnswerTo(PtyPair& pty, const std::string& typed) {
  std::future<std::optional<std::string>> answer =
      std::async(std::launch::async, [&] { return ReadAnswerKey(pty.keeper()); });
  EXPECT_TRUE(QuestionModeShows(pty));
  pty.Type(typed);
  if (answer.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
    pty.Type("\n\n");
    ADD_FAILURE() << "still reading after " << ::testing::PrintToString(typed);
  }
  return answer.get();
}

TEST(AnswerKeyTest, OneKeyAnswersAtOnce) {
  struct Case {
    const char* name;
    std::string typed;
    std::string expected;
    std::string left;  // what a line read finds afterwards
  } cases[] = {
      {"a letter, no Enter", "y", "y", ""},
      {"Enter after it stays for the next reader", "n\n", "n", "\n"},
      {"Esc alone", "\x1b", "\x1b", ""},
      {"an arrow key is passed over", "\x1b[Ay", "y", ""},
      {"a key with parameters is passed over", "\x1b[15;2~a", "a", ""},
      {"an SS3 key is passed over", "\x1bOPn", "n", ""},
      {"an Alt key is passed over", "\x1bxy", "y", ""},
      {"Ctrl-C is a byte, not a signal", "\x03", "\x03", ""},
      {"a PC key without a character", std::string("\0H", 2), std::string("\0H", 2), ""},
  };
  for (const Case& c : cases) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const termios original = pty.Settings();
    EXPECT_EQ(AnswerTo(pty, c.typed), c.expected) << c.name;
    EXPECT_TRUE(SameSettings(pty.Settings(), original)) << c.name;
    EXPECT_EQ(pty.ReadOutput(50), "") << c.name << ": echoed";
    if (!c.left.empty()) {
      EXPECT_EQ(ReadLineFrom(pty.keeper(), 10), "") << c.name;
    }
  }
}

TEST(AnswerKeyTest, TheInterruptCharacterTheSettingsGiveIsCtrlC) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  termios settings = pty.Settings();
  settings.c_cc[VINTR] = 0x18;  // stty intr ^X
  ASSERT_EQ(tcsetattr(pty.keeper(), TCSANOW, &settings), 0);
  EXPECT_EQ(AnswerTo(pty, "\x18"), std::string(1, kInterruptKey));
  EXPECT_EQ(pty.Settings().c_cc[VINTR], 0x18);
}

TEST(AnswerKeyTest, TheEndOfTheTerminalIsNoAnswer) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  pty.CloseMaster();
  EXPECT_EQ(ReadAnswerKey(pty.keeper()), std::nullopt);
}

TEST(AnswerKeyTest, WithoutATerminalALineIsTheAnswer) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "yes please\nn\n", 13), 13);
  close(fds[1]);
  EXPECT_EQ(ReadAnswerKey(fds[0]), "yes please");
  EXPECT_EQ(ReadAnswerKey(fds[0]), "n");
  EXPECT_EQ(ReadAnswerKey(fds[0]), std::nullopt);
  close(fds[0]);
}

// The child waits in the question and writes what it got to the terminal.
[[noreturn]] void AskInChild(const PtyPair& pty) {
  std::optional<std::string> key = ReadAnswerKey(pty.keeper());
  const std::string said = "got " + key.value_or("nothing");
  [[maybe_unused]] ssize_t n = write(pty.keeper(), said.data(), said.size());
  _exit(0);
}

TEST(AnswerKeyTest, ASignalThatEndsTheProgramPutsTheSettingsBack) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const termios original = pty.Settings();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) AskInChild(pty);
    ASSERT_TRUE(QuestionModeShows(pty)) << sig;
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
    EXPECT_TRUE(SameSettings(pty.Settings(), original)) << sig;
  }
}

TEST(AnswerKeyTest, AfterAStopTheQuestionsSettingsComeBack) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios original = pty.Settings();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) AskInChild(pty);
  ASSERT_TRUE(QuestionModeShows(pty));
  kill(pid, SIGSTOP);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status));
  // The shell takes the terminal back with its own settings meanwhile.
  ASSERT_EQ(tcsetattr(pty.keeper(), TCSANOW, &original), 0);
  kill(pid, SIGCONT);
  EXPECT_TRUE(QuestionModeShows(pty));
  pty.Type("a");
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(pty.ReadOutput(300), "got a");
  EXPECT_TRUE(SameSettings(pty.Settings(), original));
}

}  // namespace
}  // namespace host
