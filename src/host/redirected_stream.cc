#include "host/redirected_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace host {

bool IsTerminal(int fd) { return isatty(fd) == 1; }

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

}  // namespace host
