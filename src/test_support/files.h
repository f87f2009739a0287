// For tests: a file's bytes written (its folders made first) and read back,
// its modification time set and read.
#ifndef DISKMENU_TEST_SUPPORT_FILES_H_
#define DISKMENU_TEST_SUPPORT_FILES_H_

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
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

// Sets a file's modification time (Unix seconds); false when it cannot.
inline bool SetModificationTime(const std::string& path, std::int64_t unix_time) {
  const struct timespec times[2] = {{static_cast<time_t>(unix_time), 0},
                                    {static_cast<time_t>(unix_time), 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// A file's modification time (Unix seconds); -1 when it cannot be read.
inline std::int64_t ModificationTime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : -1;
}

}  // namespace test_support

#endif  // DISKMENU_TEST_SUPPORT_FILES_H_
