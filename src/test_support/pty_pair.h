// For the terminal tests: a pseudo-terminal pair whose slave side stands in
// for the user's terminal and whose master side is what the user sees and
// types.
#ifndef DISKMENU_TEST_SUPPORT_PTY_PAIR_H_
#define DISKMENU_TEST_SUPPORT_PTY_PAIR_H_

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace host::testing {

class PtyPair {
 public:
  PtyPair(int rows = 25, int columns = 80) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_path_ = ptsname(master_);
    // A slave side kept open here, so that the terminal stays while the
    // code under test opens and closes its own.
    keeper_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    Resize(rows, columns);
  }
  ~PtyPair() {
    CloseMaster();
    if (keeper_ >= 0) close(keeper_);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && keeper_ >= 0; }
  const char* slave_path() const { return slave_path_.c_str(); }
  int keeper() const { return keeper_; }

  void Resize(int rows, int columns) {
    winsize ws = {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ioctl(master_, TIOCSWINSZ, &ws);
  }

  // What the user types.
  void Type(std::string_view bytes) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    (void)n;
  }

  // Everything the program sent, until nothing more comes for quiet_ms.
  std::string ReadOutput(int quiet_ms = 100) {
    std::string out;
    char buffer[4096];
    while (true) {
      pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0 || !(p.revents & POLLIN)) break;
      ssize_t n = read(master_, buffer, sizeof(buffer));
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  // What the program sent until `wanted` has come (or it can send nothing
  // more, or timeout_ms pass: a test run under load waits for the event,
  // not for a guess of how long it takes).
  std::string ReadUntil(std::string_view wanted, int timeout_ms = 30000) {
    std::string out;
    char buffer[4096];
    const long long deadline = NowMs() + timeout_ms;
    while (out.find(wanted) == std::string::npos) {
      const long long left = deadline - NowMs();
      if (left <= 0) break;
      pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0 || !(p.revents & POLLIN)) break;
      ssize_t n = read(master_, buffer, sizeof(buffer));
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

  // The slave side's settings, as the shell will find them.
  termios Settings() const {
    termios t = {};
    tcgetattr(keeper_, &t);
    return t;
  }

  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  static long long NowMs() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  }

  int master_ = -1;
  int keeper_ = -1;
  std::string slave_path_;
};

inline bool IsRaw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_oflag & OPOST) == 0 &&
         (t.c_iflag & (ICRNL | IXON)) == 0;
}

inline bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag;
}

}  // namespace host::testing

#endif  // DISKMENU_TEST_SUPPORT_PTY_PAIR_H_
