// A command interpreter stand-in for the launcher's and the pseudo-terminal
// child's tests. It writes what it was given into the file named by
// STANDIN_RECORD, one item a line:
//   argc=<n>, arg<i>=<argument>, cwd=<directory>, env <NAME=value> for each
//   DISKMENU_* variable (in environment order), input=<hex of bytes read>
// then prints STANDIN_PRINT (default "standin ran\n") and exits 0.
// STANDIN_READ=raw reads its terminal byte by byte, without echo, until
// STANDIN_WAIT_MS (default 400) pass with nothing more; STANDIN_READ=line
// reads once in the terminal's own (line) mode, with the same time limit.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

extern char** environ;

namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool Readable(int wait_ms) {
  pollfd p{0, POLLIN, 0};
  return poll(&p, 1, wait_ms) > 0;
}

std::string ReadInput(const std::string& mode, int wait_ms) {
  std::string got;
  char buffer[64];
  if (mode == "line") {
    if (Readable(wait_ms)) {
      ssize_t n = read(0, buffer, sizeof buffer);
      if (n > 0) got.assign(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  termios saved;
  bool tty = tcgetattr(0, &saved) == 0;
  if (tty) {
    termios raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    raw.c_iflag &= ~(ICRNL | IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(0, TCSANOW, &raw);
  }
  while (got.size() < 32 && Readable(wait_ms)) {
    ssize_t n = read(0, buffer, 1);
    if (n <= 0) break;
    got += buffer[0];
  }
  if (tty) tcsetattr(0, TCSANOW, &saved);
  return got;
}

}  // namespace

int main(int argc, char** argv) {
  const char* record = std::getenv("STANDIN_RECORD");
  const char* mode = std::getenv("STANDIN_READ");
  const char* wait = std::getenv("STANDIN_WAIT_MS");
  const char* print = std::getenv("STANDIN_PRINT");

  std::string input;
  if (mode != nullptr) input = ReadInput(mode, wait ? std::atoi(wait) : 400);

  if (record != nullptr) {
    std::string temporary = std::string(record) + ".part";
    std::ofstream out(temporary, std::ios::binary);
    out << "argc=" << argc << "\n";
    for (int i = 0; i < argc; ++i) out << "arg" << i << "=" << argv[i] << "\n";
    char cwd[4096];
    out << "cwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "DISKMENU_", 9) == 0) out << "env " << *e << "\n";
    }
    out << "input=" << Hex(input) << "\n";
    out.close();
    std::rename(temporary.c_str(), record);
  }

  std::string text = print ? print : "standin ran\n";
  ssize_t ignored = write(1, text.data(), text.size());
  (void)ignored;
  return 0;
}
