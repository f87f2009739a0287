// For tests: a fresh temporary directory (under $TMPDIR, by its canonical
// path), removed with everything in it when the object goes.
#ifndef DISKMENU_TEST_SUPPORT_SCOPED_TEMP_DIR_H_
#define DISKMENU_TEST_SUPPORT_SCOPED_TEMP_DIR_H_

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

class ScopedTempDir {
 public:
  explicit ScopedTempDir(const std::string& prefix = "diskmenu") {
    std::error_code ignored;
    std::string pattern =
        (std::filesystem::temp_directory_path(ignored) / (prefix + ".XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) {
      path_ = std::filesystem::canonical(pattern, ignored).string();
      if (path_.empty()) path_ = pattern;
    }
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  // False when no directory could be made (then path() is "").
  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

 private:
  std::string path_;
};

}  // namespace test_support

#endif  // DISKMENU_TEST_SUPPORT_SCOPED_TEMP_DIR_H_
