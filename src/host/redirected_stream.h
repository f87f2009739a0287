// Reading and writing descriptors that are not the user's terminal (a
// redirected standard input or output: a file or a pipe), and a line read
// from the user's terminal for a question asked on the way.
#ifndef DISKMENU_HOST_REDIRECTED_STREAM_H_
#define DISKMENU_HOST_REDIRECTED_STREAM_H_

#include <optional>
#include <string>
#include <string_view>

namespace host {

// True when fd is a terminal.
bool IsTerminal(int fd);

// Writes all of bytes to fd, retrying after interruptions. Returns the
// number of bytes written; fewer than asked when the target took only part
// (a full disk); -(DOS error number) when nothing could be written. A pipe
// whose reader has gone is a failure of the write, not the end of the
// program (no SIGPIPE).
long WriteAll(int fd, std::string_view bytes);

// Reads one line from fd, a byte at a time so that nothing behind it is
// consumed: the bytes up to the line feed, without it and without a CR just
// before it; at most max_length bytes are kept (the rest of the line is
// read and dropped). nullopt at the end of the input when no byte came, and
// on a read error.
std::optional<std::string> ReadLineFrom(int fd, std::size_t max_length);

// Reads one line (without its line end) from the user's terminal: standard
// input when it is a terminal, otherwise /dev/tty. nullopt at the end of the
// input or when there is no terminal.
std::optional<std::string> ReadTerminalLine();

}  // namespace host

#endif  // DISKMENU_HOST_REDIRECTED_STREAM_H_
