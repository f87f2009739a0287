// A directory tree in a fresh temporary directory, removed with everything
// in it when the object goes: the real file system for the tests of the DOS
// services.
#ifndef DISKMENU_DOS_TEMP_TREE_H_
#define DISKMENU_DOS_TEMP_TREE_H_

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace dos {

class TempTree {
 public:
  TempTree() {
    char tmpl[] = "/tmp/diskmenu_dos_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~TempTree() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes a file (and the directories above it) holding exactly bytes.
  void File(const std::string& relative, const std::string& bytes = "") const {
    std::filesystem::path p = *this / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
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

 private:
  std::string path_;
};

}  // namespace dos

#endif  // DISKMENU_DOS_TEMP_TREE_H_
