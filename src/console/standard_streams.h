// The process's own standard output and input (descriptors 1 and 0) as the
// console services see them: the terminal, or a redirection target.
#ifndef DISKMENU_CONSOLE_STANDARD_STREAMS_H_
#define DISKMENU_CONSOLE_STANDARD_STREAMS_H_

#include <optional>
#include <string_view>

#include "base/text.h"
#include "console/console.h"

namespace console {

// Standard output on a descriptor (1 unless told otherwise).
class FdStandardOutput : public StandardOutput {
 public:
  explicit FdStandardOutput(int fd = 1) : fd_(fd) {}
  // True when the descriptor is a terminal: output is then teletype into
  // the screen model rather than bytes on the descriptor.
  bool IsConsole() const override;
  // All the bytes, retried after interruptions: the number written (fewer
  // on a full disk), or -(DOS error number) when nothing could be written.
  long Write(std::string_view bytes) override;

 private:
  int fd_;
};

// Standard input on a descriptor (0 unless told otherwise).
class FdStandardInput : public StandardInput {
 public:
  explicit FdStandardInput(int fd = 0) : fd_(fd) {}
  bool IsConsole() const override;
  // The next line without its line end (LF or CR LF), at most the longest
  // text; nullopt at the end of the input.
  std::optional<base::Text> ReadLine() override;

 private:
  int fd_;
};

}  // namespace console

#endif  // DISKMENU_CONSOLE_STANDARD_STREAMS_H_
