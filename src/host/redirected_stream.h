// Reading descriptors that are not the user's terminal (a redirected
// standard input: a file or a pipe).
#ifndef DISKMENU_HOST_REDIRECTED_STREAM_H_
#define DISKMENU_HOST_REDIRECTED_STREAM_H_

#include <optional>
#include <string>
#include <string_view>

namespace host {

// True when fd is a terminal.
bool IsTerminal(int fd);

// Reads one line from fd, a byte at a time so that nothing behind it is
// consumed: the bytes up to the line feed, without it and without a CR just
// before it; at most max_length bytes are kept (the rest of the line is
// read and dropped). nullopt at the end of the input when no byte came, and
// on a read error.
std::optional<std::string> ReadLineFrom(int fd, std::size_t max_length);

}  // namespace host

#endif  // DISKMENU_HOST_REDIRECTED_STREAM_H_
