// Test helpers for the interpreter tests: temporary folders, running the
// Debian archivers, reading back files, scripted overwrite answers.
#ifndef DISKMENU_TEST_SUPPORT_CMD_TEST_UTIL_H_
#define DISKMENU_TEST_SUPPORT_CMD_TEST_UTIL_H_

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/interpreter.h"
#include "archive/safe_writer.h"
#include "dos/drives.h"
#include "test_support/archivers.h"
#include "test_support/files.h"
#include "test_support/scoped_temp_dir.h"

namespace cmd::test {

using TempDir = test_support::ScopedTempDir;
using test_support::HaveProgram;

using test_support::ReadFile;
using test_support::WriteFile;

// Runs a shell command in `dir`; true when it exits 0.
inline bool Shell(const std::string& dir, const std::string& command) {
  return test_support::RunQuietlyIn(dir, command);
}

inline bool HaveTool(const std::string& tool) { return HaveProgram(tool); }

// Every entry below root (files, folders and links), as relative paths.
inline std::set<std::string> TreeOf(const std::string& root) {
  std::set<std::string> result;
  for (auto it = std::filesystem::recursive_directory_iterator(root);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    result.insert(std::filesystem::relative(it->path(), root).string());
  }
  return result;
}

// Every file below root (relative path) with its bytes and modification
// time.
inline std::map<std::string, std::pair<std::string, std::int64_t>> FilesAndTimes(
    const std::string& root) {
  std::map<std::string, std::pair<std::string, std::int64_t>> files;
  for (const std::string& name : TreeOf(root)) {
    struct stat st;
    const std::string path = root + "/" + name;
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      files[name] = {ReadFile(path).value_or(""), st.st_mtime};
    }
  }
  return files;
}

// Answers given one by one; the end of the input after the last. With
// one_key, each stands for one key pressed on a terminal.
class ScriptedAnswers : public archives::AnswerSource {
 public:
  explicit ScriptedAnswers(std::vector<std::string> lines = {}, bool one_key = false)
      : lines_(lines.begin(), lines.end()), one_key_(one_key) {}
  bool OneKey() const override { return one_key_; }
  std::optional<std::string> ReadLine() override {
    ++asked_;
    if (lines_.empty()) return std::nullopt;
    std::string line = lines_.front();
    lines_.pop_front();
    return line;
  }
  int asked() const { return asked_; }

 private:
  std::deque<std::string> lines_;
  bool one_key_;
  int asked_ = 0;
};

// A disk on A: (folder "disk") and the destination C:\ (folder "c"),
// C: current, as diskmenu hands them to the interpreter.
struct Disks {
  TempDir temp;
  std::string disk = temp / "disk";
  std::string dest = temp / "c";
  Disks() {
    std::filesystem::create_directories(disk);
    std::filesystem::create_directories(dest);
  }
  dos::Drives Drives() const {
    return dos::Drives::FromEnvironment(
        {"DISKMENU_DRIVE_A=" + disk, "DISKMENU_DRIVE_C=" + dest,
         "DISKMENU_DIR_A=\\", "DISKMENU_DIR_C=\\", "DISKMENU_CURRENT=C",
         "HOME=" + temp.path()},
        disk);
  }
};

// Runs a command line on the disks; the exit status, and the output.
inline int RunLine(const Disks& disks, const std::string& line, std::string* output,
                   archives::AnswerSource* answers = nullptr) {
  ScriptedAnswers none;
  std::ostringstream out;
  int status = RunCommandLine(line, disks.Drives(), out, answers ? *answers : none);
  *output = out.str();
  return status;
}

}  // namespace cmd::test

#endif  // DISKMENU_TEST_SUPPORT_CMD_TEST_UTIL_H_
