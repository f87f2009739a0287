#include "host/redirected_stream.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "host/errors.h"
#include "host/unique_fd.h"

namespace host {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

long WriteAll(int fd, std::string_view bytes) {
  // SIGPIPE is held back during the write and a SIGPIPE that the write
  // caused is taken off again, so that EPIPE comes back as an error.
  sigset_t pipe_set, old_mask, pending;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  std::size_t done = 0;
  const int err = WriteFully(fd, bytes.data(), bytes.size(), &done);

  if (err == EPIPE && !was_pending) {
    const timespec no_wait = {0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  if (done == 0 && err != 0) return -DosErrorFromErrno(err);
  return static_cast<long>(done);
}

std::optional<std::string> ReadLineFrom(int fd, std::size_t max_length) {
  std::string line;
  bool any = false;
  while (true) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > max_length) line.resize(max_length);
      return line;
    }
    if (line.size() < max_length + 1) line += c;  // one more for a CR
  }
  if (!any) return std::nullopt;
  if (line.size() > max_length) line.resize(max_length);
  return line;
}

std::optional<std::string> ReadTerminalLine() {
  int fd = -1;
  bool own = false;
  if (isatty(0)) {
    fd = 0;
  } else {
    fd = open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    own = true;
  }
  std::string line;
  bool got_any = false;
  for (;;) {
    char c;
    ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got_any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  if (own) close(fd);
  if (!got_any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace host
