/*
 * Checks the PATH search and the piecewise copy on real files in a scoped temporary directory. The
 * search runs over a table of program names and search paths against one small tree of folders.
 * The copy is fed from an in-memory input whose claimed size can exceed its content, so that a
 * truncated source can be tried without a damaged file.
 */
#include "host/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/error_code.h"
#include "test_support/scoped_temp_dir.h"

namespace host {
namespace {

TEST(FindExecutableTest, TheFirstAbsoluteFolderThatHoldsARunnableFile) {
  test_support::ScopedTempDir dir{"find-executable"};
  ASSERT_TRUE(dir.ok());
  for (const char* folder : {"a", "b", "c"}) std::filesystem::create_directory(dir / folder);
  auto make = [&](const std::string& path, mode_t mode) {
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // mode is set.
    std::ofstream(path) << "#!/bin/sh\n";
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
  };
  make(dir / "a/plain", 0644);  // not executable
  make(dir / "b/plain", 0755);
  make(dir / "b/tool", 0755);
  make(dir / "c/tool", 0755);
  // Folders normally carry execute bits as well, so it takes the regular-file check to pass this
  // one over and reach b/tool.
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
  std::filesystem::current_path(dir.path());  // so that "b" would be found if it were searched
  for (const Case& c : cases) {
    EXPECT_EQ(FindExecutable(c.program, c.search_path), c.want) << c.name;
  }
  // The working directory belongs to the whole process, so it is put back for later tests;
  // EXPECT_EQ lets the loop run through to this line even when a case fails.
  std::filesystem::current_path(here);
}

// An input that says it holds more than it gives: a read near its end
// gives what there is and no more, as a file cut short does.
class CutInput final : public base::ArchiveInput {
 public:
  CutInput(std::string bytes, std::uint64_t claimed) : bytes_(std::move(bytes)), claimed_(claimed) {}
  std::uint64_t size() const override { return claimed_; }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    // Clamped because std::string::copy throws when its position lies past the end. With 100 bytes
    // held, a read at 150 becomes one at 100 and gives 0.
    const std::size_t at = static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
    const std::size_t got = std::min(n, bytes_.size() - at);
    bytes_.copy(static_cast<char*>(buffer), got, at);
    return got;
  }

 private:
  std::string bytes_;
  std::uint64_t claimed_;
};

TEST(CopyInputToNewFileTest, EveryByteInPiecesAndAShortInputFails) {
  test_support::ScopedTempDir dir{"copy-input"};
  ASSERT_TRUE(dir.ok());
  // More than one piece of the copy, and not a whole number of them.
  std::string bytes(3 * (1 << 20) + 12345, '\0');
  // The pattern repeats every 251 bytes, and 1 << 20 is no multiple of that (remainder 149), so a
  // piece repeated or written out of order would change the result.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  CutInput whole(bytes, bytes.size());
  ASSERT_TRUE(CopyInputToNewFile(whole, dir / "copy").ok());
  std::ifstream in(dir / "copy", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  struct Case {
    const char* name;
    std::string to;
    int error;
  } cases[] = {
      {"the input ends before its size", dir / "cut", base::kReadFault},
      {"the file is there already", dir / "copy", base::kAccessDenied},
  };
  for (const Case& c : cases) {
    // Claims 100 bytes too many: after three full pieces the last read asks for 12445 and gets
    // 12345. In the second case the copy made above is in the way, so the open fails before
    // anything is read.
    CutInput cut(bytes, bytes.size() + 100);
    EXPECT_EQ(CopyInputToNewFile(cut, c.to).error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace host
