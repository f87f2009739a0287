// Any DOS paths against two drives whose roots hold files, folders and
// symbolic links that lead inside the root, out of it (relative, absolute,
// into the other drive), nowhere and round in a loop. The input is two
// paths split at the first byte 1: the first is made the current directory
// with ChangeDirectory, the second is resolved, searched for, opened,
// listed and made as a directory. Checked:
// - a resolved host path is the drive's root or lies below it, with no "."
//   or ".." component, and when it exists its real path lies inside the
//   real root, as does the current directory after ChangeDirectory;
// - FindFirst and ListFiles never name a file that lies outside, OpenInput
//   never opens one (every file outside holds the line OUTSIDE);
// - MakeDirectory makes nothing outside the roots.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "console/screen.h"
#include "test_support/fake_terminal.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "fuzz/fuzz_world.h"

namespace {

namespace fs = std::filesystem;
using fuzz::Check;

constexpr std::string_view kOutsideLine = "OUTSIDE";

// Names that only files outside the roots have.
constexpr std::string_view kOutsideNames[] = {"SECRET.TXT", "HIDDEN.TXT", "PASSWD"};

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result(real);
  std::free(real);
  return result;
}

bool Within(const std::string& path, const std::string& root) {
  return path == root ||
         (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
          path[root.size()] == '/');
}

// Every path below a folder, links not followed.
std::set<std::string> TreeOf(const std::string& folder) {
  std::set<std::string> paths;
  std::error_code ignored;
  for (fs::recursive_directory_iterator it(folder, ignored), end; it != end;
       it.increment(ignored)) {
    paths.insert(it->path().string());
  }
  return paths;
}

class Disks {
 public:
  Disks() {
    const std::string& a = world_.disk();
    const std::string& base = world_.base();
    b_ = base + "/b";
    outside_ = base + "/outside";
    for (const std::string& dir : {a + "/GAMES", a + "/Long Folder Name", a + "/lower",
                                   b_ + "/B1", outside_ + "/SUB"}) {
      fs::create_directories(dir);
    }
    for (const std::string& file :
         {a + "/README.TXT", a + "/GAMES/PLAY.EXE", a + "/Long Folder Name/inner file.txt",
          a + "/lower/x.doc", a + "/.dotfile", b_ + "/B1/BFILE.TXT"}) {
      fuzz::World::WriteFile(file, "INSIDE\r\n");
    }
    fuzz::World::WriteFile(outside_ + "/SECRET.TXT", "OUTSIDE\r\n");
    fuzz::World::WriteFile(outside_ + "/SUB/HIDDEN.TXT", "OUTSIDE\r\n");
    fuzz::World::WriteFile(base + "/PASSWD", "OUTSIDE\r\n");
    const std::pair<const char*, std::string> links[] = {
        {"LINKIN", "GAMES"},
        {"LINKFILE", "README.TXT"},
        {"DEEPIN", "GAMES/../lower"},
        {"OUTDIR", "../outside"},
        {"OUTABS", outside_},
        {"OUTFILE", "../outside/SECRET.TXT"},
        {"GAMES/UP", "../../outside"},
        {"GAMES/PASSWD", "../../PASSWD"},
        {"GAMES/SELF", "."},
        {"TOB", "../b"},
        {"DANGLE", "nowhere"},
        {"LOOP", "LOOP"},
        {"outlower", "../outside/SUB"},
    };
    for (const auto& [name, target] : links) fs::create_symlink(target, a + "/" + name);
    fs::create_symlink("../disk", b_ + "/TOA");
    fs::create_symlink("../disk/GAMES", b_ + "/B1/GAMESA");
    inside_a_ = TreeOf(a);
    inside_b_ = TreeOf(b_);
    before_outside_ = TreeOf(outside_);
    real_a_ = RealPath(a);
    real_b_ = RealPath(b_);
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> environment = world_.Environment();
    environment.push_back("DISKMENU_DRIVE_B=" + b_);
    // No drive C: its default folder would be made on selection.
    environment.push_back("DISKMENU_DRIVE_C=" + world_.base() + "/no-drive-c");
    return environment;
  }

  fuzz::World& world() { return world_; }
  const std::string& outside() const { return outside_; }
  std::string RealRoot(char drive) const { return drive == 'A' ? real_a_ : real_b_; }

  // Takes away what MakeDirectory made inside the roots; true when nothing
  // appeared anywhere else in the base folder.
  bool Restore() {
    for (const auto& [root, before] :
         {std::pair{world_.disk(), &inside_a_}, std::pair{b_, &inside_b_}}) {
      for (const std::string& path : TreeOf(root)) {
        if (before->count(path) == 0) {
          std::error_code ignored;
          fs::remove_all(path, ignored);
        }
      }
    }
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(world_.base())) {
      top.insert(entry.path().filename().string());
    }
    return top == std::set<std::string>{"disk", "b", "outside", "home", "PASSWD"} &&
           TreeOf(outside_) == before_outside_ && TreeOf(world_.base() + "/home").empty();
  }

 private:
  fuzz::World world_;
  std::string b_;
  std::string outside_;
  std::string real_a_;
  std::string real_b_;
  std::set<std::string> inside_a_;
  std::set<std::string> inside_b_;
  std::set<std::string> before_outside_;
};

void CheckResolved(const Disks& disks, const dos::Drives& drives, const dos::Resolved& place) {
  if (place.error != 0) return;
  Check(place.drive == 'A' || place.drive == 'B', "resolved onto a drive that is not mapped");
  const std::string root = drives.Root(place.drive);
  Check(Within(place.host_path, root), "the host path is not below the drive's root");
  Check(place.relative.empty() ? place.host_path == root
                               : place.host_path == root + "/" + place.relative,
        "the host path is not the root and the relative path");
  Check(place.relative.empty() || place.relative[0] != '/', "an absolute relative path");
  std::string_view rest = place.relative;
  while (!rest.empty()) {
    const std::size_t cut = rest.find('/');
    const std::string_view part = rest.substr(0, cut);
    Check(!part.empty() && part != "." && part != "..", "a . or .. or empty host component");
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  }
  if (place.exists) {
    const std::string real = RealPath(place.host_path);
    Check(!real.empty(), "an existing place has no real path");
    Check(Within(real, disks.RealRoot(place.drive)), "the real path lies outside the root");
  }
}

// The characters on the screen, a line per row (a listed name never runs on
// into the next row: each takes a 16-column cell of the 80).
std::string ScreenText(const console::Screen& screen) {
  std::string text;
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column) {
      text += static_cast<char>(screen.At(row, column).ch);
    }
    text += '\n';
  }
  return text;
}

bool NamesOutside(std::string_view text) {
  for (std::string_view name : kOutsideNames) {
    if (text.find(name) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Disks disks;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\x01');
  const std::string_view first = input.substr(0, cut);
  const std::string_view second =
      cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

  dos::Drives drives = dos::Drives::FromEnvironment(disks.Environment(), disks.world().disk());
  base::ErrorCode error;
  console::Screen screen;
  console::KeyBuffer keys;
  console::FakeTerminal terminal;
  console::Console console(screen, keys, terminal, error);
  dos::Dos dos(drives, error, console, "");
  dos.set_end_handler([] {});

  CheckResolved(disks, drives, drives.Resolve(first));
  dos.ChangeDirectory(first);
  for (char letter : {'A', 'B'}) {
    const std::string real = RealPath(drives.HostDirectory(letter));
    Check(Within(real, disks.RealRoot(letter)), "the current directory lies outside the root");
  }
  if (first.size() >= 2 && first[1] == ':') dos.SelectDrive(first);

  CheckResolved(disks, drives, drives.Resolve(second));

  for (std::string found = dos.FindFirst(second); !found.empty(); found = dos.FindFirst("")) {
    Check(!NamesOutside(found), "FindFirst found a file outside the roots");
  }
  dos.OpenInput(second, 1);
  if (error.value() == 0) {
    const base::Text line = dos.ReadTextLine(1);
    Check(line != kOutsideLine, "OpenInput opened a file outside the roots");
  }
  dos.CloseAll();
  error.Clear();
  screen.Clear();
  dos.ListFiles(second);
  Check(!NamesOutside(ScreenText(screen)), "ListFiles listed a file outside the roots");
  dos.MakeDirectory(second);
  Check(disks.Restore(), "MakeDirectory made something outside the roots");
  return 0;
}
