#include "host/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/errors.h"
#include "host/fs_beneath.h"
#include "host/unique_fd.h"

namespace host {
namespace {

// How long the loop sleeps between looks when there is nothing to wait on
// (no pidfd, or no input descriptor).
constexpr int kLookMs = 20;
// How long after input arrived the client is still asked for more.
constexpr int kSettleMs = 120;
// After the child's end: output that arrives within this quiet time still
// belongs to it; the whole drain never takes longer than kDrainLimitMs.
constexpr int kDrainQuietMs = 50;
constexpr int kDrainLimitMs = 1000;
// Input the child has not taken yet; beyond this, keys are dropped (the
// user is typing far ahead of a program that does not read).
constexpr std::size_t kPendingInputLimit = 4096;

// Which step failed in the child before execve replaced it.
enum class Step : int { kChdir = 1, kExec = 2 };

struct ChildReport {
  Step step;
  int err;
};

void CloseFd(int& fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

// DOS tells "file not found" (2) from "path not found" (3); the host says
// ENOENT for both. A program path whose directory is missing becomes ENOTDIR.
int RefineMissing(const std::string& path, int err) {
  if (err != ENOENT) return err;
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return err;
  return IsDirectory(path.substr(0, slash)) ? err : ENOTDIR;
}

std::string AbsoluteProgram(const std::string& program) {
  if (program.empty() || program[0] == '/') return program;
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return program;
  return std::string(buffer) + "/" + program;
}

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// Puts bytes into the slave's input queue as typed keys, but without echo
// and without the line discipline acting on them (no signal keys, no flow
// control), then restores the terminal's settings. Switching canonical mode
// back on with data waiting makes that data a complete line, so a program
// reading lines finds the keys as readily as one reading single bytes.
void Preload(int master, int slave, const std::string& bytes) {
  termios saved;
  if (bytes.empty() || tcgetattr(slave, &saved) != 0) return;
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  quiet.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  quiet.c_cc[VMIN] = 1;
  quiet.c_cc[VTIME] = 0;
  if (tcsetattr(slave, TCSANOW, &quiet) != 0) return;
  std::size_t done = 0;
  WriteFully(master, bytes.data(), bytes.size(), &done);
  // The line discipline takes the bytes in asynchronously; wait (briefly)
  // until all of them are in the input queue before canonical mode returns.
  for (int i = 0; i < 500; ++i) {
    int queued = 0;
    if (ioctl(slave, FIONREAD, &queued) != 0 ||
        static_cast<std::size_t>(queued) >= done) {
      break;
    }
    usleep(1000);
  }
  tcsetattr(slave, TCSANOW, &saved);
}

int OpenPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
#else
  (void)pid;
  return -1;
#endif
}

// Runs in the forked child: only async-signal-safe calls from here on.
[[noreturn]] void BecomeChild(int slave, int report, const char* directory, int directory_fd,
                              const char* program, char* const argv[],
                              char* const envp[]) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGTSTP,
                  SIGTTIN, SIGTTOU, SIGWINCH}) {
    signal(sig, SIG_DFL);
  }
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  if (slave > 2) close(slave);
  ChildReport r{Step::kChdir, 0};
  if ((directory_fd >= 0 ? fchdir(directory_fd) : chdir(directory)) == 0) {
    execve(program, argv, envp);
    r.step = Step::kExec;
  }
  r.err = errno;
  ssize_t ignored = write(report, &r, sizeof r);
  (void)ignored;
  _exit(127);
}

}  // namespace

std::string DescribeFailure(int wait_status) {
  if (WIFEXITED(wait_status)) {
    const int code = WEXITSTATUS(wait_status);
    return code == 0 ? std::string() : "exit status " + std::to_string(code);
  }
  if (WIFSIGNALED(wait_status)) {
    const int sig = WTERMSIG(wait_status);
    std::string text = "signal " + std::to_string(sig);
    if (const char* name = strsignal(sig)) text += std::string(" (") + name + ")";
    return text;
  }
  return "ended abnormally";
}

PtyChild::~PtyChild() {
  if (pid_ > 0) {
    kill(-pid_, SIGHUP);
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Close();
}

void PtyChild::Close() {
  CloseFd(slave_);
  CloseFd(master_);
  CloseFd(pidfd_);
  master_open_ = false;
  pid_ = -1;
}

base::Status PtyChild::Start(const PtyStartOptions& options) {
  if (pid_ > 0 || options.argv.empty()) return HostError(EINVAL);
  const std::string program = AbsoluteProgram(options.argv[0]);
  std::vector<char*> argv = CStrings(options.argv);
  std::vector<char*> envp = CStrings(options.environment);

  // Every descriptor is owned until the child runs: a failure on the way
  // closes what was opened so far.
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.valid()) return HostError(errno);
  char name[128];
  if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0 ||
      ptsname_r(master.get(), name, sizeof name) != 0) {
    return HostError(errno);
  }
  UniqueFd slave(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.valid()) return HostError(errno);
  // The PC keyboard's Backspace sends BS (8), not DEL: make it the erase
  // character, so that programs reading lines let the user correct them.
  termios settings;
  if (tcgetattr(slave.get(), &settings) == 0) {
    settings.c_cc[VERASE] = '\b';
    tcsetattr(slave.get(), TCSANOW, &settings);
  }
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  ioctl(master.get(), TIOCSWINSZ, &size);

  int report_fds[2];
  if (pipe2(report_fds, O_CLOEXEC) != 0) return HostError(errno);
  UniqueFd report(report_fds[0]);
  UniqueFd report_write(report_fds[1]);
  // The keys go in before the program exists, so it cannot race them, and
  // their echo (which the user never typed) is not shown.
  Preload(master.get(), slave.get(), options.preloaded_input);

  pid_t pid = fork();
  if (pid == 0) {
    close(master.get());
    close(report.get());
    BecomeChild(slave.get(), report_write.get(), options.directory.c_str(),
                options.directory_fd, program.c_str(), argv.data(), envp.data());
  }
  int fork_err = errno;
  report_write.reset();
  if (pid < 0) return HostError(fork_err);

  ChildReport r{};
  ssize_t n;
  while ((n = read(report.get(), &r, sizeof r)) < 0 && errno == EINTR) {
  }
  report.reset();
  if (n == static_cast<ssize_t>(sizeof r)) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (r.step == Step::kChdir) return HostError(r.err == ENOENT ? ENOTDIR : r.err);
    return HostError(RefineMissing(program, r.err));
  }

  pid_ = pid;
  master_ = master.release();
  // Kept open: what the child leaves unread in its terminal can be taken
  // back when it has ended.
  slave_ = slave.release();
  master_open_ = true;
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  pidfd_ = OpenPidfd(pid);
  return {};
}

bool PtyChild::ReadOutput(PtySessionClient& client) {
  if (!master_open_) return false;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      client.Output(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    // EIO (or 0): the slave side is closed.
    master_open_ = false;
    return false;
  }
}

void PtyChild::WriteInput(std::string_view bytes) {
  if (pending_.size() < kPendingInputLimit) {
    pending_.append(bytes.substr(0, kPendingInputLimit - pending_.size()));
  }
  if (!master_open_) return;
  // EAGAIN stops it: the rest goes when the terminal takes more.
  std::size_t written = 0;
  WriteFully(master_, pending_.data(), pending_.size(), &written);
  pending_.erase(0, written);
}

bool PtyChild::ChildEnded() {
  siginfo_t info{};
  int r = waitid(P_PID, static_cast<id_t>(pid_), &info,
                 WEXITED | WNOHANG | WNOWAIT);
  return r == 0 ? info.si_pid == pid_ : errno == ECHILD;
}

int PtyChild::Run(int input_fd, PtySessionClient& client) {
  using Clock = std::chrono::steady_clock;
  if (pid_ <= 0) return -1;
  bool input_open = true;
  // A key decoder may hold back a byte (a lone Esc) until a moment has
  // passed; for a while after input arrived, the client is asked again even
  // when the descriptor stays quiet.
  Clock::time_point settle_until = Clock::now();
  while (!ChildEnded()) {
    pollfd fds[3];
    nfds_t count = 0;
    int master_at = -1, input_at = -1;
    if (master_open_) {
      master_at = static_cast<int>(count);
      short events = POLLIN;
      if (!pending_.empty()) events |= POLLOUT;
      fds[count++] = {master_, events, 0};
    }
    if (input_open && input_fd >= 0) {
      input_at = static_cast<int>(count);
      fds[count++] = {input_fd, POLLIN, 0};
    }
    if (pidfd_ >= 0) fds[count++] = {pidfd_, POLLIN, 0};
    bool settling = Clock::now() < settle_until;
    bool look = pidfd_ < 0 || (input_open && (input_fd < 0 || settling));
    int r = poll(fds, count, look ? kLookMs : -1);
    bool interrupted = r < 0 && errno == EINTR;
    if (interrupted) client.Interrupted();
    if (r < 0) {
      for (nfds_t i = 0; i < count; ++i) fds[i].revents = 0;
      if (!interrupted) usleep(kLookMs * 1000);  // poll itself failed
    }
    if (input_at >= 0 && (fds[input_at].revents & POLLNVAL)) input_open = false;
    if (master_at >= 0 && fds[master_at].revents != 0) {
      if (fds[master_at].revents & (POLLIN | POLLHUP | POLLERR)) {
        ReadOutput(client);
      }
      if (fds[master_at].revents & POLLOUT) WriteInput({});
    }
    bool arrived = input_at >= 0 && fds[input_at].revents != 0;
    if (arrived) settle_until = Clock::now() + std::chrono::milliseconds(kSettleMs);
    if (input_open && (input_fd < 0 || arrived || settling || interrupted)) {
      std::string bytes;
      input_open = client.Input(bytes);
      if (!bytes.empty()) WriteInput(bytes);
    }
  }
  return Finish(client);
}

std::string PtyChild::TakeUnread() {
  std::string unread;
  termios settings;
  if (slave_ >= 0 && tcgetattr(slave_, &settings) == 0) {
    // Canonical mode holds back an unfinished line; take the queue as it is.
    termios plain = settings;
    plain.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    plain.c_cc[VMIN] = 0;
    plain.c_cc[VTIME] = 0;
    if (tcsetattr(slave_, TCSANOW, &plain) == 0 &&
        fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK) == 0) {
      char buffer[512];
      ssize_t n;
      while ((n = read(slave_, buffer, sizeof buffer)) > 0 ||
             (n < 0 && errno == EINTR)) {
        if (n > 0) unread.append(buffer, static_cast<std::size_t>(n));
      }
    }
    // The terminal made the Enter key's CR a line feed on the way in.
    if ((settings.c_iflag & ICRNL) && !(settings.c_iflag & INLCR)) {
      std::replace(unread.begin(), unread.end(), '\n', '\r');
    }
  }
  unread += pending_;
  pending_.clear();
  return unread;
}

int PtyChild::Finish(PtySessionClient& client) {
  using Clock = std::chrono::steady_clock;
  const auto limit = Clock::now() + std::chrono::milliseconds(kDrainLimitMs);
  while (master_open_ && Clock::now() < limit) {
    pollfd p{master_, POLLIN, 0};
    int r = poll(&p, 1, kDrainQuietMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    ReadOutput(client);
  }
  client.Unread(TakeUnread());
  // What a terminal closing does: hang up whatever the child left behind.
  kill(-pid_, SIGHUP);
  kill(-pid_, SIGCONT);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  Close();
  return status;
}

}  // namespace host
