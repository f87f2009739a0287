#include "host/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/exit_path.h"
#include "host/unique_fd.h"

namespace host {
namespace {

// Process-wide copies for the signal handlers. They are written only while
// the signals they matter to cannot yet see them (before the handlers are
// installed) or with a plain store of a sig_atomic_t.
volatile sig_atomic_t g_fd = -1;
volatile sig_atomic_t g_raw_active = 0;  // the terminal is in raw mode now
termios g_saved;                         // the settings found at Open
char g_reset[256];
volatile sig_atomic_t g_reset_length = 0;
char g_suspend[256];
volatile sig_atomic_t g_suspend_length = 0;
int g_wake_read = -1;
volatile sig_atomic_t g_wake_write = -1;
int g_cleanup = -1;  // the terminal's clean-up on the way out
volatile sig_atomic_t g_companion = 0;  // process group stopped with us

constexpr char kResized = 'W';
constexpr char kContinued = 'C';

// The signals that concern a full-screen program; those that end it are the
// exit path's (host/exit_path.h).
constexpr int kEventSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};

struct SavedAction {
  int signal;
  struct sigaction action;
  bool installed;
};
SavedAction g_actions[sizeof kEventSignals / sizeof kEventSignals[0]];
int g_action_count = 0;

// Async-signal-safe: write() and tcsetattr() only.
void RestoreTerminalSafe() {
  int fd = g_fd;
  if (fd < 0 || !g_raw_active) return;
  g_raw_active = 0;
  WriteFully(fd, g_reset, static_cast<std::size_t>(g_reset_length));
  // Blocking SIGTTOU lets the settings go back even when the shell has put
  // this program into the background.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &old);
  while (tcsetattr(fd, TCSADRAIN, &g_saved) < 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void Wake(char what) {
  int fd = g_wake_write;
  if (fd < 0) return;
  // A full pipe already holds a wake-up; losing this byte loses nothing.
  ssize_t ignored = write(fd, &what, 1);
  (void)ignored;
}

void Unblock(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void OnEvent(int sig) {
  int saved_errno = errno;
  if (sig == SIGWINCH) {
    Wake(kResized);
  } else if (sig == SIGCONT) {
    Wake(kContinued);
  } else if (sig == SIGTSTP) {
    // Stop with the terminal as the shell expects it, and the command that
    // runs on a terminal of its own with us; raw mode comes back through
    // the continued wake-up (Tty::Wait).
    const pid_t companion = static_cast<pid_t>(g_companion);
    if (companion > 0) kill(-companion, SIGSTOP);
    const bool was_raw = g_raw_active != 0;
    RestoreTerminalSafe();
    if (was_raw) WriteFully(g_fd, g_suspend, static_cast<std::size_t>(g_suspend_length));
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction mine;
    sigaction(SIGTSTP, &dfl, &mine);
    Unblock(SIGTSTP);
    raise(SIGTSTP);
    // Continued here.
    sigaction(SIGTSTP, &mine, nullptr);
    if (companion > 0) kill(-companion, SIGCONT);
    Wake(kContinued);
  }
  errno = saved_errno;
}

void InstallHandler(int sig) {
  struct sigaction old;
  sigaction(sig, nullptr, &old);
  struct sigaction action = {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnEvent;
  action.sa_flags = SA_RESTART;
  g_actions[g_action_count] = {sig, old, true};
  ++g_action_count;
  sigaction(sig, &action, nullptr);
}

void InstallHandlers() {
  g_action_count = 0;
  for (int sig : kEventSignals) InstallHandler(sig);
}

void RemoveHandlers() {
  for (int i = 0; i < g_action_count; ++i) {
    sigaction(g_actions[i].signal, &g_actions[i].action, nullptr);
    g_actions[i].installed = false;
  }
  g_action_count = 0;
}

void RestoreOnTheWayOut(void*) { RestoreTerminalSafe(); }

std::string Describe(const char* what, const char* path, int err) {
  std::string message = "diskmenu: ";
  message += what;
  message += ' ';
  message += path;
  message += ": ";
  message += std::strerror(err);
  return message;
}

}  // namespace

std::unique_ptr<Tty> Tty::Open(std::string* error, const char* path) {
  if (g_fd >= 0) {
    *error = "diskmenu: the terminal is open already";
    return nullptr;
  }
  int fd = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = Describe("cannot open the terminal", path, errno);
    return nullptr;
  }
  termios saved;
  if (tcgetattr(fd, &saved) < 0) {
    *error = Describe("not a terminal:", path, errno);
    close(fd);
    return nullptr;
  }
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) < 0) {
    *error = Describe("cannot wait on the terminal", path, errno);
    close(fd);
    return nullptr;
  }
  g_saved = saved;
  g_reset_length = 0;
  g_suspend_length = 0;
  g_wake_read = wake[0];
  g_wake_write = wake[1];
  g_raw_active = 0;
  g_fd = fd;
  g_cleanup = RegisterCleanup(RestoreOnTheWayOut, nullptr, kEveryWayOut);
  InstallHandlers();
  std::unique_ptr<Tty> tty(new Tty(fd));
  if (!tty->EnterRawMode()) {
    *error = Describe("cannot set up the terminal", path, errno);
    return nullptr;  // the destructor closes everything again
  }
  return tty;
}

Tty::~Tty() {
  Restore();
  UnregisterCleanup(g_cleanup);
  g_cleanup = -1;
  RemoveHandlers();
  g_fd = -1;
  int wake_write = g_wake_write;
  g_wake_write = -1;
  close(wake_write);
  close(g_wake_read);
  g_wake_read = -1;
  close(fd_);
}

void Tty::SetSuspendBytes(std::string_view bytes) {
  std::size_t n = bytes.size() < sizeof(g_suspend) ? bytes.size() : sizeof(g_suspend);
  g_suspend_length = 0;
  std::memcpy(g_suspend, bytes.data(), n);
  g_suspend_length = static_cast<sig_atomic_t>(n);
}

void Tty::SetResetBytes(std::string_view bytes) {
  std::size_t n = bytes.size() < sizeof(g_reset) ? bytes.size() : sizeof(g_reset);
  g_reset_length = 0;
  std::memcpy(g_reset, bytes.data(), n);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_reset_length = static_cast<sig_atomic_t>(n);
}

bool Tty::Write(std::string_view bytes) {
  return WriteFully(fd_, bytes.data(), bytes.size()) == 0;
}

Tty::Events Tty::Wait(int timeout_ms) {
  Events events;
  pollfd fds[2] = {{fd_, POLLIN, 0}, {g_wake_read, POLLIN, 0}};
  int n = poll(fds, 2, timeout_ms < 0 ? -1 : timeout_ms);
  if (n < 0 && errno != EINTR) {
    events.hangup = true;
    return events;
  }
  // An interrupted wait may have left its wake-up in the pipe: look anyway.
  char bytes[64];
  ssize_t got;
  while ((got = read(g_wake_read, bytes, sizeof(bytes))) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == kResized) events.resized = true;
      if (bytes[i] == kContinued) events.resumed = true;
    }
  }
  if (n > 0) {
    if (fds[0].revents & POLLIN) {
      events.input = true;
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      events.hangup = true;
    }
  }
  if (events.resumed && wants_raw_) {
    g_raw_active = 0;  // the shell may have changed the settings meanwhile
    EnterRawMode();
  }
  return events;
}

long Tty::Read(char* buffer, unsigned long size) {
  pollfd fds = {fd_, POLLIN, 0};
  int ready = poll(&fds, 1, 0);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  if (ready == 0) return 0;
  if (!(fds.revents & POLLIN)) return -1;  // hang-up without data
  ssize_t n = read(fd_, buffer, size);
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  if (n == 0) return -1;
  return static_cast<long>(n);
}

namespace {

int SignalChar(int which) {
  if (g_fd < 0 || !(g_saved.c_lflag & ISIG)) return -1;
  const cc_t c = g_saved.c_cc[which];
  return c == _POSIX_VDISABLE ? -1 : c;
}

}  // namespace

int Tty::interrupt_char() const { return SignalChar(VINTR); }
int Tty::suspend_char() const { return SignalChar(VSUSP); }

void Tty::SendInterrupt() { kill(0, SIGINT); }
void Tty::SendSuspend() { kill(0, SIGTSTP); }

void Tty::SetCompanionGroup(int process_group) {
  g_companion = process_group > 0 ? process_group : 0;
}

void Tty::DiscardInput() { tcflush(fd_, TCIFLUSH); }

TerminalSize Tty::Size() const {
  winsize ws = {};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    return {ws.ws_row, ws.ws_col};
  }
  return {24, 80};
}

void Tty::Restore() {
  wants_raw_ = false;
  RestoreTerminalSafe();
}

bool Tty::EnterRawMode() {
  wants_raw_ = true;
  if (g_raw_active) return true;
  termios raw = g_saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP |
                                         INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  int rc;
  while ((rc = tcsetattr(fd_, TCSADRAIN, &raw)) < 0 && errno == EINTR) {
  }
  if (rc < 0) return false;
  g_raw_active = 1;
  return true;
}

}  // namespace host
