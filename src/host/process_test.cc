/*
 * Checks FindExecutable against a small tree of real files, running a table of search paths and
 * comparing each result with the exact path expected.
 */
#include "host/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support/scoped_temp_dir.h"

namespace host {
namespace {

TEST(FindExecutableTest, TheFirstAbsoluteFolderThatHoldsARunnableFile) {
  test_support::ScopedTempDir dir{"find-executable"};
  ASSERT_TRUE(dir.ok());
  for (const char* folder : {"a", "b", "c"}) std::filesystem::create_directory(dir / folder);
  // chmod sets the exact mode, which creation through ofstream would leave to the umask.
  auto make = [&](const std::string& path, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  };
  make(dir / "a/plain", 0644);  // not executable
  make(dir / "b/plain", 0755);
  make(dir / "b/tool", 0755);
  make(dir / "c/tool", 0755);
  // Folder a comes first in the search path, so the first case also proves that a directory named
  // like the program does not stop the search.
  std::filesystem::create_directory(dir / "a/tool");  // a folder, not a program
  const std::string a = dir / "a", b = dir / "b", c_dir = dir / "c";
  struct Case {
    const char* name;
    std::string program;
    std::string search_path;
    std::string want;
  } cases[] = {
      {"the first folder that has it", "tool", a + ":" + b + ":" + c_dir, b + "/tool"},
      {"a file that cannot run is passed over", "plain", a + ":" + b, b + "/plain"},
      {"empty entries are passed over", "tool", "::" + c_dir + ":", c_dir + "/tool"},
      {"a relative folder is never searched", "tool", "b:" + c_dir, c_dir + "/tool"},
      {"nowhere", "tool", a, ""},
      {"a name with a slash", "b/tool", dir.path(), ""},
      {"no name", "", b, ""},
      {"no search path", "tool", "", ""},
  };
  const std::string here = std::filesystem::current_path();
  // The working directory is process-wide, so it is put back after the loop; EXPECT_EQ rather than
  // ASSERT_EQ lets a failing case still reach that line.
  std::filesystem::current_path(dir.path());  // so that "b" would be found if it were searched
  for (const Case& c : cases) {
    EXPECT_EQ(FindExecutable(c.program, c.search_path), c.want) << c.name;
  }
  std::filesystem::current_path(here);
}

}  // namespace
}  // namespace host
