// A directory tree in a fresh temporary directory, removed with everything
// in it when the object goes: the real file system for the tests of the DOS
// services.
#ifndef DISKMENU_TEST_SUPPORT_TEMP_TREE_H_
#define DISKMENU_TEST_SUPPORT_TEMP_TREE_H_

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "test_support/files.h"
#include "test_support/scoped_temp_dir.h"

namespace dos {

class TempTree : public test_support::ScopedTempDir {
 public:
  TempTree() : ScopedTempDir("diskmenu_dos") {}

  // Writes a file (and the directories above it) holding exactly bytes.
  void File(const std::string& relative, const std::string& bytes = "") const {
    test_support::WriteFile(*this / relative, bytes);
  }
  void Dir(const std::string& relative) const {
    std::filesystem::create_directories(*this / relative);
  }
  void Link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_symlink(target, *this / relative);
  }
  bool IsDir(const std::string& relative) const {
    return std::filesystem::is_directory(*this / relative);
  }
};

}  // namespace dos

#endif  // DISKMENU_TEST_SUPPORT_TEMP_TREE_H_
