#include "host/answer_key.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/exit_path.h"
#include "host/redirected_stream.h"

namespace host {
namespace {

// How long the bytes after an Esc may take to count as one key with it:
// a terminal sends an escape sequence in one piece.
constexpr int kSequenceMs = 50;
// The longest line taken as an answer when fd is no terminal.
constexpr std::size_t kMaxAnswerLine = 256;

// The settings to put back, for the clean-up that may run in a signal
// handler; one question is asked at a time.
int g_fd = -1;
termios g_saved;

void RestoreSaved(void*) {
  if (g_fd >= 0) tcsetattr(g_fd, TCSANOW, &g_saved);
}

void NoteContinued(int) {}

// The question's terminal settings while it exists; the ones found before,
// and the action SIGCONT had, afterwards.
class QuestionMode {
 public:
  QuestionMode(int fd, const termios& saved) : fd_(fd) {
    question_ = saved;
    question_.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    question_.c_cc[VINTR] = _POSIX_VDISABLE;
    question_.c_cc[VMIN] = 1;
    question_.c_cc[VTIME] = 0;
    g_saved = saved;
    g_fd = fd;
    cleanup_ = RegisterCleanup(RestoreSaved, nullptr, kEveryWayOut);
    // Continued after a stop: poll is interrupted (no SA_RESTART), and the
    // settings are put in force again.
    struct sigaction on_continue = {};
    on_continue.sa_handler = NoteContinued;
    sigemptyset(&on_continue.sa_mask);
    sigaction(SIGCONT, &on_continue, &old_continue_);
    Apply();
  }
  ~QuestionMode() {
    RestoreSaved(nullptr);
    UnregisterCleanup(cleanup_);
    sigaction(SIGCONT, &old_continue_, nullptr);
    g_fd = -1;
  }
  QuestionMode(const QuestionMode&) = delete;
  QuestionMode& operator=(const QuestionMode&) = delete;

  void Apply() { tcsetattr(fd_, TCSANOW, &question_); }

 private:
  int fd_;
  termios question_;
  int cleanup_ = -1;
  struct sigaction old_continue_ = {};
};

// The next byte: 1 when read, 0 when none came within timeout_ms (< 0:
// without limit), -1 at the end of the input or on a failure. An
// interrupted wait puts the question's settings back in force and goes on.
int NextByte(int fd, QuestionMode& mode, int timeout_ms, char* byte) {
  for (;;) {
    pollfd p = {fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready < 0 && errno == EINTR) {
      mode.Apply();
      continue;
    }
    if (ready < 0) return -1;
    if (ready == 0) return 0;
    const ssize_t n = read(fd, byte, 1);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return n == 1 ? 1 : -1;
  }
}

// Reads the rest of the escape sequence whose byte after the Esc is
// `first`: a CSI sequence ("[", parameters, a final byte from 40h to 7Eh),
// an SS3 one ("O" and one byte), or an Alt key (that byte alone). -1 at
// the end of the input.
int SkipSequence(int fd, QuestionMode& mode, char first) {
  if (first != '[' && first != 'O') return 0;
  char byte = 0;
  for (int got; (got = NextByte(fd, mode, kSequenceMs, &byte)) != 0;) {
    if (got < 0) return -1;
    if (first == 'O' || (byte >= 0x40 && byte <= 0x7E)) return 0;
  }
  return 0;
}

}  // namespace

std::optional<std::string> ReadAnswerKey(int fd) {
  termios saved;
  if (tcgetattr(fd, &saved) != 0) return ReadLineFrom(fd, kMaxAnswerLine);
  const cc_t interrupt = saved.c_cc[VINTR];
  QuestionMode mode(fd, saved);
  for (;;) {
    char byte = 0;
    if (NextByte(fd, mode, -1, &byte) != 1) return std::nullopt;
    if (interrupt != _POSIX_VDISABLE && static_cast<cc_t>(byte) == interrupt) {
      return std::string(1, kInterruptKey);
    }
    if (byte == '\0') {
      std::string key(1, '\0');
      char scan = 0;
      if (NextByte(fd, mode, kSequenceMs, &scan) == 1) key += scan;
      return key;
    }
    if (byte != kEscapeKey) return std::string(1, byte);
    // Esc alone is the key; with bytes right behind it, a sequence that
    // answers nothing.
    char next = 0;
    const int got = NextByte(fd, mode, kSequenceMs, &next);
    if (got == 0) return std::string(1, kEscapeKey);
    if (got < 0 || SkipSequence(fd, mode, next) < 0) return std::nullopt;
  }
}

}  // namespace host
