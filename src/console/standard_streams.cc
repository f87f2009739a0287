#include "console/standard_streams.h"

#include "host/standard_stream.h"

namespace console {

bool FdStandardOutput::IsConsole() const { return host::IsTerminal(fd_); }

long FdStandardOutput::Write(std::string_view bytes) { return host::WriteAll(fd_, bytes); }

bool FdStandardInput::IsConsole() const { return host::IsTerminal(fd_); }

std::optional<base::Text> FdStandardInput::ReadLine() {
  return host::ReadLineFrom(fd_, base::kMaxTextLength);
}

}  // namespace console
