// RunCommand and StuffKeys: a command line handed to the command interpreter
// named by COMSPEC, and keystrokes preloaded for the program started next.
//
// Differs from DOS: the interpreter runs as a child process on a new 80 x 25
// pseudo-terminal, argv { COMSPEC, "/C", command }, in the host directory of
// the current drive's current directory, with the drive table in its
// environment. Its output is teletype into the screen model; the user's keys
// (and first the preloaded ones) are passed to it as bytes, and the keys it
// left unread are back in the keyboard buffer when it has ended.
#ifndef DISKMENU_DOS_LAUNCHER_H_
#define DISKMENU_DOS_LAUNCHER_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "console/console.h"
#include "dos/drives.h"

namespace dos {

class Launcher {
 public:
  // environment: the program's environment strings ("NAME=value"), searched
  // for COMSPEC at every call and copied into the child's.
  Launcher(Drives& drives, base::ErrorCode& error, console::Console& console,
           std::vector<std::string> environment);

  void RunCommand(std::string_view command);
  void StuffKeys(std::string_view key_text);

  // How the interpreter started by the last RunCommand ended, when it
  // reported a failure: "exit status 1", "signal 11 (Segmentation fault)".
  // Empty when it succeeded, and when it could not be started at all (the
  // error code tells that).
  const std::string& last_failure() const { return last_failure_; }

 private:
  Drives& drives_;
  base::ErrorCode& error_;
  console::Console& console_;
  std::vector<std::string> environment_;
  std::string last_failure_;
};

}  // namespace dos

#endif  // DISKMENU_DOS_LAUNCHER_H_
