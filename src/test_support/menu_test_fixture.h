// A small world for the menu's tests: a disk and a C: drive in a temporary
// directory, the real DOS services over them, the console over a scripted
// terminal, and a launcher whose command interpreter is a shell script that
// records each command line and the directory it ran in.
#ifndef DISKMENU_TEST_SUPPORT_MENU_TEST_FIXTURE_H_
#define DISKMENU_TEST_SUPPORT_MENU_TEST_FIXTURE_H_

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "console/console.h"
#include "test_support/fake_terminal.h"
#include "test_support/files.h"
#include "console/key_buffer.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/drives.h"
#include "dos/launcher.h"
#include "menu/menu.h"
#include "menu/menu_state.h"
#include "test_support/scoped_temp_dir.h"

namespace menu::testing {

// Keys as ReadKey gives them.
inline const std::string kUp("\0H", 2);
inline const std::string kDown("\0P", 2);
inline const std::string kPageUp("\0I", 2);
inline const std::string kPageDown("\0Q", 2);
inline const std::string kF1("\0;", 2);
inline const std::string kHome("\0G", 2);
inline const std::string kEnd("\0O", 2);
inline const std::string kF2("\0<", 2);
inline const std::string kEnter = "\r";
inline const std::string kEsc = "\x1b";

inline std::string Repeat(std::string_view keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

// A scripted terminal that hands out its next batch of keys only when the
// console waits for one. Polls (a running command asks for the user's keys
// that way) get nothing, so keys meant for the menu after a command never
// reach the command. When the script is used up, the terminal is gone.
//
// Each time the console waits with no key left, the screen as last shown is
// kept: waits()[i] is what the user saw before typing batch i, and the last
// one what was left when the script ran out.
class ScriptTerminal : public console::FakeTerminal {
 public:
  void Present(const console::Screen& screen) override {
    shown_ = screen;
    FakeTerminal::Present(screen);
  }
  bool ReadKeys(console::KeyBuffer& keys, int timeout_ms) override {
    if (timeout_ms >= 0) return true;
    waits_.push_back(shown_);
    return FakeTerminal::ReadKeys(keys, timeout_ms);
  }
  const std::vector<console::Screen>& waits() const { return waits_; }

 private:
  console::Screen shown_;
  std::vector<console::Screen> waits_;
};

// Row `row` of a screen as 80 characters (code 0 shown as the blank it is),
// and without its trailing blanks.
inline std::string RowOf(const console::Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= console::kColumns; ++column) {
    const char ch = static_cast<char>(screen.At(row, column).ch);
    text += ch == '\0' ? ' ' : ch;
  }
  return text;
}
inline std::string LineOf(const console::Screen& screen, int row) {
  std::string text = RowOf(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}
// The rows of a screen without trailing blanks, and without the blank rows
// at the bottom.
inline std::vector<std::string> LinesOf(const console::Screen& screen) {
  std::vector<std::string> lines;
  for (int row = 1; row <= console::kRows; ++row) {
    lines.push_back(LineOf(screen, row));
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

struct Layout {
  // The disk is the root of drive A, or C:\DISKS\DISK1 when disk_on_c.
  bool disk_on_c = false;
  // Map drive B as well (an empty folder).
  bool drive_b = false;
  // The program's argument words.
  std::string command_tail;
  // Shell lines the command interpreter runs after recording its call, in
  // the directory the command runs in.
  std::string interpreter_extra;
};

struct Call {
  std::string switch_text;  // argv[1]
  std::string command;      // argv[2]
  std::string directory;    // the host directory it ran in
  bool operator==(const Call&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Call& call) {
  return out << "{" << call.switch_text << " '" << call.command << "' in "
             << call.directory << "}";
}

class World {
 public:
  explicit World(const Layout& layout) {
    root_ = temp_.path();
    drive_a_ = root_ + "/a";
    drive_c_ = root_ + "/c";
    std::filesystem::create_directories(drive_a_);
    std::filesystem::create_directories(drive_c_);
    std::filesystem::create_directories(root_ + "/home");
    disk_ = layout.disk_on_c ? drive_c_ + "/DISKS/DISK1" : drive_a_;
    std::filesystem::create_directories(disk_);

    std::vector<std::string> environment = {
        "HOME=" + root_ + "/home",
        "DISKMENU_DRIVE_A=" + drive_a_,
        "DISKMENU_DRIVE_C=" + drive_c_,
    };
    if (layout.drive_b) {
      std::filesystem::create_directories(root_ + "/b");
      environment.push_back("DISKMENU_DRIVE_B=" + root_ + "/b");
    }

    const std::string script = root_ + "/comspec.sh";
    WriteFile(script,
              "#!/bin/sh\n"
              "printf '%s\\t%s\\t%s\\n' \"$1\" \"$2\" \"$(pwd -P)\" >> '" +
                  root_ + "/calls'\n" + layout.interpreter_extra + "\n");
    chmod(script.c_str(), 0755);

    drives_ = std::make_unique<dos::Drives>(
        dos::Drives::FromEnvironment(environment, disk_));
    console_ =
        std::make_unique<console::Console>(screen_, keys_, terminal_, error_);
    // A used-up script means the terminal is gone: the menu ends; the test
    // process must not.
    console_->set_interrupt_handler([this] { ++interrupts_; });
    dos_ = std::make_unique<dos::Dos>(*drives_, error_, *console_,
                                      layout.command_tail);
    dos_->set_end_handler([] {});
    launcher_ = std::make_unique<dos::Launcher>(
        *drives_, error_, *console_,
        std::vector<std::string>{"PATH=/usr/bin:/bin", "COMSPEC=" + script});
    services_ =
        std::make_unique<Services>(Services{*console_, *dos_, *launcher_});
  }

  World(const World&) = delete;
  World& operator=(const World&) = delete;

  static void WriteFile(const std::string& path, std::string_view bytes) {
    test_support::WriteFile(path, bytes);
  }
  // The file's bytes, "" when it is not there.
  static std::string ReadFile(const std::string& path) {
    return test_support::ReadFile(path).value_or("");
  }

  // The catalogue, its lines ended by CR LF.
  void WriteCatalogue(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFile(disk_ + "/-dirlist", text);
  }
  // A catalogue of `count` lines "LINE001", "LINE002", ...
  void WriteNumberedCatalogue(int count) {
    std::vector<std::string> lines;
    for (int i = 1; i <= count; ++i) lines.push_back(NumberedLine(i));
    WriteCatalogue(lines);
  }
  static std::string NumberedLine(int i) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "LINE%03d", i);
    return buffer;
  }

  // Queues keys as one batch, handed out at the console's next wait.
  void Type(std::string_view keys) { terminal_.Type(keys); }

  void Run() { menu::Run(state_, *services_); }

  // Screen row as 80 characters, and one cell's attribute.
  std::string Row(int row) const { return RowOf(screen_, row); }
  // Row text without its trailing blanks.
  std::string Line(int row) const { return LineOf(screen_, row); }
  int Attr(int row, int column) const { return screen_.At(row, column).attr; }
  // The first row whose text begins with `prefix`, 0 when none does.
  // The screens the user saw at each wait for a key or a line.
  const std::vector<console::Screen>& waits() const {
    return terminal_.waits();
  }

  std::vector<Call> Calls() const {
    std::vector<Call> calls;
    std::istringstream in(ReadFile(root_ + "/calls"));
    std::string line;
    while (std::getline(in, line)) {
      Call call;
      std::istringstream fields(line);
      std::getline(fields, call.switch_text, '\t');
      std::getline(fields, call.command, '\t');
      std::getline(fields, call.directory);
      calls.push_back(call);
    }
    return calls;
  }

  const std::string& root() const { return root_; }
  const std::string& disk() const { return disk_; }
  const std::string& drive_a() const { return drive_a_; }
  const std::string& drive_c() const { return drive_c_; }
  console::Screen& screen() { return screen_; }
  console::KeyBuffer& keys() { return keys_; }
  ScriptTerminal& terminal() { return terminal_; }
  dos::Drives& drives() { return *drives_; }
  dos::Dos& dos() { return *dos_; }
  MenuState& state() { return state_; }
  Services& services() { return *services_; }
  // Times the console found the terminal gone (the script used up).
  int interrupts() const { return interrupts_; }

 private:
  test_support::ScopedTempDir temp_{"diskmenu-menu"};
  std::string root_;
  std::string drive_a_;
  std::string drive_c_;
  std::string disk_;
  console::Screen screen_;
  console::KeyBuffer keys_;
  ScriptTerminal terminal_;
  base::ErrorCode error_;
  int interrupts_ = 0;
  std::unique_ptr<dos::Drives> drives_;
  std::unique_ptr<console::Console> console_;
  std::unique_ptr<dos::Dos> dos_;
  std::unique_ptr<dos::Launcher> launcher_;
  MenuState state_;
  std::unique_ptr<Services> services_;
};

}  // namespace menu::testing

#endif  // DISKMENU_TEST_SUPPORT_MENU_TEST_FIXTURE_H_
