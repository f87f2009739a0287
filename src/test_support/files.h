// For tests: a file's bytes written (its folders made first) and read back.
#ifndef DISKMENU_TEST_SUPPORT_FILES_H_
#define DISKMENU_TEST_SUPPORT_FILES_H_

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

// Writes a file holding exactly `bytes`, making the folders above it.
inline void WriteFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The file's bytes; nullopt when it cannot be opened.
inline std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace test_support

#endif  // DISKMENU_TEST_SUPPORT_FILES_H_
