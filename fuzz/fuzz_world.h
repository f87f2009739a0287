// A drive for the fuzz targets: a fresh temporary folder (under $TMPDIR) as
// drive A, the DOS services over it with a console on a fake terminal, and
// helpers to put files into it. Made once per process and removed at exit.
#ifndef DISKMENU_FUZZ_FUZZ_WORLD_H_
#define DISKMENU_FUZZ_FUZZ_WORLD_H_

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "console/console.h"
#include "test_support/fake_terminal.h"
#include "console/key_buffer.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/drives.h"

namespace fuzz {

// Stops the run with a message: an invariant does not hold.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "invariant violated: %s\n", what);
  std::abort();
}
inline void Check(bool holds, const char* what) {
  if (!holds) Fail(what);
}

class World {
 public:
  // The folder that holds everything; drive A is <base>/disk.
  World() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") +
                          "/diskmenu-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) Fail("mkdtemp");
    base_ = std::filesystem::canonical(buffer.data()).string();
    disk_ = base_ + "/disk";
    std::filesystem::create_directories(disk_);
    std::filesystem::create_directories(base_ + "/home");
  }
  ~World() {
    std::error_code ignored;
    std::filesystem::remove_all(base_, ignored);
  }
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  const std::string& base() const { return base_; }
  const std::string& disk() const { return disk_; }

  std::vector<std::string> Environment() const {
    return {"HOME=" + base_ + "/home", "DISKMENU_DRIVE_A=" + disk_};
  }

  // A fresh drive table and DOS services: drive A current at its root.
  void Reset() {
    dos_.reset();
    drives_ = std::make_unique<dos::Drives>(
        dos::Drives::FromEnvironment(Environment(), disk_));
    error_.Clear();
    dos_ = std::make_unique<dos::Dos>(*drives_, error_, console_, "");
    dos_->set_end_handler([] {});
  }

  // Writes a file below the base folder holding exactly bytes.
  static void WriteFile(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Fail("open for writing");
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) Fail("write");
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }

  dos::Drives& drives() { return *drives_; }
  dos::Dos& dos() { return *dos_; }
  base::ErrorCode& error() { return error_; }
  console::Console& console() { return console_; }

 private:
  std::string base_;
  std::string disk_;
  console::Screen screen_;
  console::KeyBuffer keys_;
  console::FakeTerminal terminal_;
  base::ErrorCode error_;
  console::Console console_{screen_, keys_, terminal_, error_};
  std::unique_ptr<dos::Drives> drives_;
  std::unique_ptr<dos::Dos> dos_;
};

}  // namespace fuzz

#endif  // DISKMENU_FUZZ_FUZZ_WORLD_H_
