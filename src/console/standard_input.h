// The process's own standard input (descriptor 0) as the console services
// see it: the terminal, or a redirected file or pipe that ReadLine reads.
#ifndef DISKMENU_CONSOLE_STANDARD_INPUT_H_
#define DISKMENU_CONSOLE_STANDARD_INPUT_H_

#include <optional>
#include <string_view>

#include "base/text.h"
#include "console/console.h"

namespace console {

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

#endif  // DISKMENU_CONSOLE_STANDARD_INPUT_H_
