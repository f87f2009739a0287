#include "cmd/dosbox.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/environment.h"
#include "base/path.h"
#include "dos/dos_name.h"
#include "host/cp437.h"
#include "host/key_table.h"
#include "host/process.h"
#include "volume/volume.h"

namespace cmd {
namespace {

// The largest floppy image DOSBox mounts as a floppy (2.88 MB).
constexpr long long kLargestFloppy = 2949120;

// A line may name things from a disk or the host (a program's name, a
// folder's): shown as the interpreter shows every such line.
void Say(std::ostream& out, const std::string& line) {
  out << host::PrintableText(line) << "\n" << std::flush;
}

bool Set(const std::vector<std::string>& environment, std::string_view name) {
  std::optional<std::string> value = base::EnvironmentValue(environment, name);
  return value && !value->empty();
}

// The first component of a host path below a root that DOSBox would not
// show under the same name: anything but a plain 8.3 name in ASCII (either
// case, as DOSBox matches without regard to case). "" when all are plain.
std::string FirstNotPlain(std::string_view relative) {
  for (const std::string& part : base::SplitPath(relative, base::kHostSeparators)) {
    bool ascii = true;
    for (unsigned char c : part) ascii = ascii && c >= 0x20 && c < 0x7F;
    if (!ascii || !dos::IsValidDosName(part)) return part;
  }
  return "";
}

// The host path below the drive's root, for a folder drive.
std::string BelowRoot(const std::string& root, const std::string& path) {
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
      path[root.size()] == '/') {
    return path.substr(root.size() + 1);
  }
  return "";
}

// A path as DOSBox takes it in a mount line: quoted, so nothing in it may
// end the quotes or the line.
bool Quotable(const std::string& path) {
  for (unsigned char c : path) {
    if (c == '"' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

struct Mounts {
  std::string lines;                 // the mount commands
  std::vector<std::string> notes;    // one per drive left out
  std::string mounted;               // the letters mounted
};

Mounts PlanMounts(const dos::Drives& drives, host::ScratchFolder& scratch) {
  Mounts plan;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!drives.Exists(letter)) continue;
    const std::string drive = std::string(1, letter) + ":";
    auto leave_out = [&](const std::string& why) {
      plan.notes.push_back("Drive " + drive + " is left out: " + why + ".");
    };
    if (letter == 'Z') {
      leave_out("DOSBox keeps Z: for its own programs");
      continue;
    }
    const std::string root = drives.Root(letter);
    const volume::Volume* volume = drives.Volume(letter);
    if (volume == nullptr) continue;
    if (!Quotable(root)) {
      leave_out("the name of its folder holds a character DOSBox cannot be given");
      continue;
    }
    switch (volume->kind()) {
      case volume::Kind::kFolder:
        if (std::optional<std::string> link = host::LinkLeadingOut(root)) {
          leave_out("it holds a link that leads outside the drive (" +
                    host::Cp437ToUtf8(*link) + ")");
          continue;
        }
        plan.lines += "mount " + drive.substr(0, 1) + " \"" + root + "\"\n";
        break;
      case volume::Kind::kCdImage:
        plan.lines += "imgmount " + drive.substr(0, 1) + " \"" + root + "\" -t iso\n";
        break;
      case volume::Kind::kDiskImage: {
        base::Result<std::shared_ptr<volume::File>> image = volume::OpenHostFile(root);
        if (!image.ok() || (*image)->size() > kLargestFloppy) {
          leave_out("DOSBox mounts disk images of up to 2.88 MB only, as floppies");
          continue;
        }
        // A copy, so that nothing DOSBox does changes the image.
        const std::string copy = scratch.File("DRIVE" + std::string(1, letter) + ".IMG");
        if (int error = copy.empty() ? ENOMEM : host::CopyToNewFile(root, copy); error != 0) {
          leave_out(std::string("its image could not be copied (") + std::strerror(error) + ")");
          continue;
        }
        plan.lines += "imgmount " + drive.substr(0, 1) + " \"" + copy + "\" -t floppy\n";
        break;
      }
      case volume::Kind::kZippedDisk:
        leave_out("DOSBox cannot mount a zipped disk");
        continue;
    }
    plan.mounted += letter;
  }
  return plan;
}

// A small DOS program that puts the keys into the BIOS keyboard buffer
// (INT 16h, function 05h, for each) and ends.
std::string KeyProgram(const std::string& waiting) {
  std::string code;
  int count = 0;
  for (std::size_t i = 0; i < waiting.size() && count < 15; ++i, ++count) {
    unsigned char ch = static_cast<unsigned char>(waiting[i]);
    unsigned char scan = 0;
    if (ch == 0 && i + 1 < waiting.size()) {
      scan = static_cast<unsigned char>(waiting[++i]);
    } else if (ch == 0x1B) {
      scan = 0x01;
    } else if (std::optional<host::BiosKey> key = host::KeyOfByte(ch)) {
      scan = key->scan;
    }
    const char put[] = {'\xB4', '\x05', '\xB9', static_cast<char>(ch), static_cast<char>(scan),
                        '\xCD', '\x16'};  // mov ah,5; mov cx,scan:ch; int 16h
    code.append(put, sizeof put);
  }
  code += std::string("\xB8\x00\x4C\xCD\x21", 5);  // mov ax,4C00h; int 21h
  return code;
}

}  // namespace

int RunInDosbox(const DosProgram& program, const dos::Drives& drives,
                const std::vector<std::string>& environment, std::ostream& out) {
  const bool prompt = program.where.drive == 0;
  const std::string shown = host::Cp437ToUtf8(program.shown);
  const std::string dosbox =
      host::FindExecutable("dosbox", base::EnvironmentValue(environment, "PATH").value_or(""));
  if (dosbox.empty()) {
    Say(out, prompt ? "DOSBox is not installed; install DOSBox (the dosbox package) to run DOS "
                      "programs here."
                    : shown + " is a DOS program; install DOSBox (the dosbox package) to run it "
                              "here.");
    return 1;
  }
  if (!Set(environment, "DISPLAY") && !Set(environment, "WAYLAND_DISPLAY") &&
      !Set(environment, "SDL_VIDEODRIVER")) {
    Say(out, prompt ? "DOSBox needs a graphical display to run."
                    : shown + " is a DOS program; DOSBox needs a graphical display to run it.");
    return 1;
  }
  std::string arguments = program.arguments;
  for (unsigned char c : arguments) {
    if (c < 0x20 || c == 0x7F) {
      Say(out, "The arguments hold a control character, which DOSBox cannot be given.");
      return 1;
    }
  }

  host::ScratchFolder scratch;
  if (scratch.path().empty()) {
    Say(out, "DOSBox cannot be started: no temporary folder could be made.");
    return 1;
  }
  Mounts mounts = PlanMounts(drives, scratch);
  for (const std::string& note : mounts.notes) Say(out, note);

  auto reachable = [&](char letter) { return mounts.mounted.find(letter) != std::string::npos; };
  const char current = drives.current();
  std::string run_line;
  if (!prompt) {
    const char letter = program.where.drive;
    const std::string drive = std::string(1, letter) + ":";
    if (!reachable(letter)) {
      Say(out, shown + " cannot be run in DOSBox: drive " + drive + " is left out.");
      return 1;
    }
    const volume::Volume* volume = drives.Volume(letter);
    if (volume != nullptr && volume->kind() == volume::Kind::kFolder) {
      std::string odd = FirstNotPlain(BelowRoot(drives.Root(letter), program.where.host_path));
      if (!odd.empty()) {
        Say(out, shown + " cannot be run in DOSBox: \"" + odd + "\" has no plain 8.3 name.");
        return 1;
      }
    }
    // A batch file started from a batch file does not return to it: CALL
    // does, so that DOSBox still ends after it.
    const std::string& path = program.where.dos_path;
    const bool batch = path.size() >= 4 && path.compare(path.size() - 4, 4, ".BAT") == 0;
    run_line = (batch ? "call " : "") + drive + path;
    if (!arguments.empty()) run_line += " " + arguments;
  }

  std::string autoexec = "@echo off\n" + mounts.lines;
  const std::string waiting = host::TakeWaitingInput(0);
  if (!waiting.empty()) {
    char spare = 0;
    for (char letter = 'Y'; letter >= 'D' && spare == 0; --letter) {
      if (!drives.Exists(letter)) spare = letter;
    }
    // The scratch folder holds only what is written here; it is mounted
    // for as long as the key program takes, before the mounts are locked.
    if (spare != 0 && host::WriteNewFile(scratch.File("KEYS.COM"), KeyProgram(waiting)) == 0) {
      const std::string s(1, spare);
      autoexec += "mount " + s + " \"" + scratch.path() + "\"\n" + s + ":\\KEYS.COM\nmount -u " +
                  s + "\n";
    }
  }
  autoexec += "config -securemode\n";
  if (reachable(current)) {
    autoexec += std::string(1, current) + ":\n";
    std::string directory = drives.CurrentDirectory(current);
    const volume::Volume* volume = drives.Volume(current);
    if (volume != nullptr && volume->kind() == volume::Kind::kFolder) {
      std::string odd = FirstNotPlain(
          BelowRoot(drives.Root(current), drives.HostDirectory(current)));
      if (!odd.empty()) {
        Say(out, "DOSBox starts at the root of " + std::string(1, current) + ": because \"" +
                     odd + "\" has no plain 8.3 name.");
        directory = "\\";
      }
    }
    autoexec += "cd " + directory + "\n";
  } else if (!prompt) {
    Say(out, "DOSBox starts on drive " + std::string(1, program.where.drive) + ": because drive " +
                 std::string(1, current) + ": is left out.");
  }
  if (!prompt) autoexec += run_line + "\nexit\n";
  else autoexec += "@echo on\n";

  const std::string conf = scratch.File("dosbox.conf");
  if (int error = host::WriteNewFile(conf, "[sdl]\nfullscreen=false\n\n[autoexec]\n" + autoexec);
      error != 0) {
    Say(out, std::string("DOSBox cannot be started: ") + std::strerror(error) + ".");
    return 1;
  }
  // DOSBox takes settings from DOSBOX_* variables too: those are left out.
  std::vector<std::string> child_environment;
  for (const std::string& entry : environment) {
    if (entry.compare(0, 7, "DOSBOX_") != 0) child_environment.push_back(entry);
  }
  const std::string log = scratch.File("dosbox.log");
  host::ProcessEnd end =
      host::RunProcess({dosbox, "-conf", conf}, child_environment, scratch.path(), log);
  if (end.start_error != 0) {
    Say(out, std::string("DOSBox could not be started: ") + std::strerror(end.start_error) + ".");
    return 1;
  }
  if (end.signal != 0) {
    Say(out, std::string("DOSBox was ended by a signal (") + strsignal(end.signal) + ").");
    return 1;
  }
  if (end.exit_code != 0) {
    Say(out, "DOSBox ended with status " + std::to_string(end.exit_code) + ".");
    return 1;
  }
  return 0;
}

}  // namespace cmd
