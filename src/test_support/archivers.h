// For tests: other programs as black boxes (the Debian archivers and
// tools), run through the shell with their output thrown away.
#ifndef DISKMENU_TEST_SUPPORT_ARCHIVERS_H_
#define DISKMENU_TEST_SUPPORT_ARCHIVERS_H_

#include <cstdlib>
#include <string>

namespace test_support {

// Whether `name` is a program on $PATH; a test that needs it skips without.
inline bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command line quietly; true when it exits with status 0.
inline bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The same in `dir` (names chosen by the tests, quoted as one word).
inline bool RunQuietlyIn(const std::string& dir, const std::string& command) {
  return RunQuietly("cd '" + dir + "' && " + command);
}

}  // namespace test_support

#endif  // DISKMENU_TEST_SUPPORT_ARCHIVERS_H_
