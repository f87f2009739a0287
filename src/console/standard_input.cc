#include "console/standard_input.h"

#include "host/redirected_stream.h"

namespace console {

bool FdStandardInput::IsConsole() const { return host::IsTerminal(fd_); }

std::optional<base::Text> FdStandardInput::ReadLine() {
  return host::ReadLineFrom(fd_, base::kMaxTextLength);
}

}  // namespace console
