#include "dos/launcher.h"

#include <optional>
#include <utility>

#include "base/environment.h"
#include "base/key_codes.h"
#include "console/child_output.h"
#include "host/fs_beneath.h"
#include "host/pty_child.h"
#include "host/unique_fd.h"

namespace dos {
namespace {

// The interpreter path: the rest of the first environment string that
// begins exactly with "COMSPEC=" (case matters, no blanks skipped).
std::optional<std::string> FindComspec(const std::vector<std::string>& environment) {
  return base::EnvironmentValue(environment, "COMSPEC");
}

// The drive table's own variables, which the child gets afresh from the
// table as it is now.
bool IsDriveTableEntry(std::string_view entry) {
  std::string_view name = entry.substr(0, entry.find('='));
  return name.starts_with("DISKMENU_DRIVE_") || name.starts_with("DISKMENU_DIR_") ||
         name == "DISKMENU_CURRENT";
}

// The current drive's current folder, opened by descriptor through the
// drive's root (host/fs_beneath.h); -1 when it is not there as a folder. A
// drive held in a volume file has no host folders: its child runs in the
// folder that holds the file.
host::UniqueFd OpenWorkingFolder(const Drives& drives) {
  const char letter = drives.current();
  if (drives.ReadOnly(letter)) {
    const base::Result<int> fd = host::OpenHostFolder(drives.HostDirectory(letter));
    return host::UniqueFd(fd.ok() ? *fd : -1);
  }
  Resolved place = drives.Resolve(std::string(1, letter) + ":" + drives.CurrentDirectory(letter));
  if (place.error != 0 || !place.exists || !place.is_directory) return host::UniqueFd();
  const base::Result<int> fd = host::OpenDirectoryBeneath(drives.Root(letter), place.relative);
  return host::UniqueFd(fd.ok() ? *fd : -1);
}

// A keystroke as the bytes a program reading its terminal receives: the
// character code, or 0 and the scan code for a key without a character.
void AppendKeyBytes(console::Keystroke key, std::string& out) {
  out += static_cast<char>(key.ch);
  if (key.ch == 0) out += static_cast<char>(key.scan);
}

// Sits between the child's terminal and the menu's screen and keyboard for
// as long as the child runs.
class Session : public host::PtySessionClient {
 public:
  explicit Session(console::Console& console) : console_(console) {}

  void Output(std::string_view bytes) override {
    Show(decoder_.Feed(bytes));
  }

  bool Input(std::string& to_child) override {
    bool alive = true;
    // A look delivers what the user typed since the last one, as far as
    // the 15-key buffer takes it; keep looking while it came back full.
    do {
      alive = console_.terminal().ReadKeys(typed_, 0);
      bool full = typed_.size() == console::KeyBuffer::kCapacity;
      while (std::optional<console::Keystroke> key = typed_.Pop()) {
        AppendKeyBytes(*key, to_child);
      }
      if (!full) break;
    } while (alive);
    return alive;
  }

  // What the child left unread goes back into the keyboard buffer, ahead
  // of anything typed since, as the keys would have waited there on DOS.
  void Unread(std::string_view bytes) override {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      console::Keystroke key;
      key.ch = static_cast<std::uint8_t>(bytes[i]);
      if (key.ch == 0) {
        if (i + 1 == bytes.size()) break;  // half a key
        key.scan = static_cast<std::uint8_t>(bytes[++i]);
      }
      if (!console_.keys().Push(key)) break;
    }
  }

  void Interrupted() override {
    // A resize or a continue after a stop: the terminal's contents can no
    // longer be trusted, so the next Present redraws all of it.
    console_.terminal().Invalidate();
    console_.Refresh();
  }

  void End() { Show(decoder_.Flush()); }

 private:
  void Show(const std::string& cp437) {
    if (cp437.empty()) return;
    console_.screen().Teletype(cp437);
    console_.Refresh();
  }

  console::Console& console_;
  console::ChildOutputDecoder decoder_;
  console::KeyBuffer typed_;
};

}  // namespace

Launcher::Launcher(Drives& drives, base::ErrorCode& error,
                   console::Console& console,
                   std::vector<std::string> environment)
    : drives_(drives),
      error_(error),
      console_(console),
      environment_(std::move(environment)) {}

void Launcher::RunCommand(std::string_view command) {
  error_.Clear();
  last_failure_.clear();
  std::optional<std::string> comspec = FindComspec(environment_);
  if (!comspec) {
    error_.Record(base::kNoComspec);
    return;
  }

  host::PtyStartOptions options;
  options.argv.push_back(*comspec);
  if (!command.empty()) {
    options.argv.push_back("/C");
    options.argv.emplace_back(command);
  }
  for (const std::string& entry : environment_) {
    if (!IsDriveTableEntry(entry)) options.environment.push_back(entry);
  }
  for (std::string& entry : drives_.EnvironmentEntries()) {
    options.environment.push_back(std::move(entry));
  }
  // The child starts in its folder by descriptor: the folder as it
  // resolves now, never the drive's root in its place.
  const host::UniqueFd directory = OpenWorkingFolder(drives_);
  if (!directory.valid()) {
    error_.Record(base::kPathNotFound);
    return;
  }
  options.directory_fd = directory.get();
  // The keys waiting in the keyboard buffer (those StuffKeys put there) are
  // the first the program finds; they leave the buffer only once it runs.
  for (console::Keystroke key : console_.keys().keys()) {
    if (key.is_paste_mark()) {
      console_.terminal().TakePaste();  // a paste made before is no key
      continue;
    }
    AppendKeyBytes(key, options.preloaded_input);
  }

  host::PtyChild child;
  base::Status started = child.Start(options);
  if (!started.ok()) {
    error_.Record(started.error());
    return;
  }
  console_.keys().Replace({});

  Session session(console_);
  // The child is the leader of its own session and process group.
  console_.terminal().CommandStarted(child.pid());
  const int status = child.Run(console_.terminal().input_fd(), session);
  console_.terminal().CommandEnded();
  session.End();
  last_failure_ = host::DescribeFailure(status);
}

void Launcher::StuffKeys(std::string_view key_text) {
  if (key_text.empty()) return;
  std::vector<console::Keystroke> keys;
  for (std::size_t i = 0;
       i < key_text.size() && keys.size() < console::KeyBuffer::kCapacity; ++i) {
    console::Keystroke key;
    key.ch = static_cast<std::uint8_t>(key_text[i]);
    // Code 0 and the character after it are one key: no character, that
    // scan code. A code 0 at the very end has no partner: key 0000.
    if (key.ch == 0 && i + 1 < key_text.size()) {
      key.scan = static_cast<std::uint8_t>(key_text[++i]);
    }
    keys.push_back(key);
  }
  console_.keys().Replace(keys);
  // Keys typed ahead beyond the buffer are discarded with those in it.
  console_.terminal().DiscardInput();
}

}  // namespace dos
