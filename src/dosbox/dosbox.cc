#include "dosbox/dosbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/environment.h"
#include "base/error_code.h"
#include "base/path.h"
#include "archive/archive_report.h"
#include "dosbox/dosbox_conf.h"
#include "dos/dos_name.h"
#include "base/cp437.h"
#include "host/key_table.h"
#include "host/process.h"
#include "volume/disk_set.h"
#include "volume/fat_image.h"
#include "volume/volume.h"

namespace cmd {
namespace {

// The largest floppy image DOSBox mounts as a floppy (2.88 MB).
constexpr long long kLargestFloppy = 2949120;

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
    for (const char ch : part) {
      const auto c = static_cast<unsigned char>(ch);
      ascii = ascii && c >= 0x20 && c < 0x7F;
    }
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

// Why DOSBox cannot be given a host path to mount, to follow the path's
// name in a line ("is longer than..."); "" when it can.
std::string MountPathProblem(const std::string& path) {
  if (path.size() > kLongestMountPath) {
    return "is longer than DOSBox takes (" + std::to_string(kLongestMountPath) + " bytes)";
  }
  if (!BatchLine({{path, true}})) return "holds a character DOSBox cannot be given";
  return "";
}

// The line that mounts `paths` (one folder, or the images of one drive) as
// `letter` with `command` ("mount", "imgmount") and its `type` ("-t iso",
// or ""). Every path has passed MountPathProblem.
std::string MountLine(std::string_view command, char letter, const std::vector<std::string>& paths,
                      std::string_view type) {
  const std::string drive(1, letter);
  std::vector<BatchPiece> pieces = {{command}, {drive}};
  for (const std::string& path : paths) pieces.push_back({path, true});
  pieces.push_back({type});
  return BatchLine(pieces).value_or("");
}

struct Mounts {
  std::string lines;                 // the mount commands
  std::vector<std::string> notes;    // one per drive left out
  std::string mounted;               // the letters mounted
};

// How drive `letter` is mounted: its line, or why it is left out.
struct DriveMount {
  std::string line;
  std::string left_out;
};

// The floppy image at host path `path` mounted as `letter` from a copy, so
// that nothing DOSBox does changes the image; `not_fat` says why it is left
// out when it is no FAT image read from a host file.
DriveMount FloppyMount(char letter, const std::string& path, std::string_view not_fat,
                       host::ScratchFolder& scratch) {
  auto leave_out = [](std::string why) { return DriveMount{"", std::move(why)}; };
  base::Result<std::shared_ptr<volume::File>> image = volume::OpenHostFile(path);
  // DOSBox is given host image files only, never the file that holds one.
  if (!image.ok() || !volume::OpenFatImage(*image).ok()) return leave_out(std::string(not_fat));
  if ((*image)->size() > kLargestFloppy) {
    return leave_out("DOSBox mounts disk images of up to 2.88 MB only, as floppies");
  }
  const std::string copy = scratch.File("DRIVE" + std::string(1, letter) + ".IMG");
  if (const base::Status copied =
          copy.empty() ? base::Status::Error(base::kNotEnoughMemory) : host::CopyToNewFile(path, copy);
      !copied.ok()) {
    return leave_out("its image could not be copied (" + base::DosErrorText(copied.error()) + ")");
  }
  if (std::string problem = MountPathProblem(copy); !problem.empty()) {
    return leave_out("the path of its copy " + problem);
  }
  return {MountLine("imgmount", letter, {copy}, "-t floppy"), ""};
}

DriveMount MountOf(char letter, const dos::Drives& drives, host::ScratchFolder& scratch) {
  auto leave_out = [](std::string why) { return DriveMount{"", std::move(why)}; };
  if (letter == 'Z') return leave_out("DOSBox keeps Z: for its own programs");
  const std::string root = drives.Root(letter);
  const volume::Volume* volume = drives.Volume(letter);
  if (volume == nullptr) return {};
  if (std::string problem = MountPathProblem(root); !problem.empty()) {
    return leave_out("the path of its folder " + problem);
  }
  switch (volume->kind()) {
    case volume::VolumeKind::kFolder:
      if (std::optional<std::string> link = host::LinkLeadingOut(root)) {
        return leave_out("it holds a link that leads outside the drive (" +
                         base::Cp437ToUtf8(*link) + ")");
      }
      return {MountLine("mount", letter, {root}, ""), ""};
    case volume::VolumeKind::kCdImage:
      return {MountLine("imgmount", letter, {root}, "-t iso"), ""};
    case volume::VolumeKind::kDiskImage:
      return FloppyMount(letter, root,
                         "its image lies inside a ZIP or CD image, which DOSBox cannot mount",
                         scratch);
    case volume::VolumeKind::kZippedDisk:
      return leave_out("DOSBox cannot mount a zipped disk");
  }
  return {};
}

// A drive letter neither mapped nor DOSBox's own, for the scratch folder
// while the autoexec runs; 0 when every one is taken.
char SpareLetter(const dos::Drives& drives) {
  for (char letter = 'Y'; letter >= 'D'; --letter) {
    if (!drives.Exists(letter)) return letter;
  }
  return 0;
}

// The file name at the end of a host path.
std::string_view FileName(std::string_view path) { return path.substr(path.rfind('/') + 1); }

// When the program's drive `letter` is a floppy image that is one of a set
// of images (disk_set.h), the other disks of the set as floppies on drive
// letters no drive has: B:, then C: onwards. DOSBox 0.74 swaps only CD
// images on one drive, so each disk gets its own letter; one that cannot
// be carried is left out and named, as any drive is. Adds a line that says
// where each disk is.
void MountDiskSet(char letter, const dos::Drives& drives, host::ScratchFolder& scratch,
                  Mounts& plan) {
  // A CD image may be named as a disk image is: its set is no floppies.
  const volume::Volume* volume = drives.Volume(letter);
  if (volume == nullptr || volume->kind() != volume::VolumeKind::kDiskImage ||
      plan.mounted.find(letter) == std::string::npos) {
    return;
  }
  const std::vector<std::string> set = volume::DiskSetOf(drives.Root(letter));
  std::optional<volume::DiskNumber> own = volume::DiskNumberOf(FileName(set.front()));
  if (set.size() < 2 || !own) return;
  // Where each disk is, by its number.
  std::vector<std::pair<unsigned, std::string>> places = {
      {own->number, "on " + std::string(1, letter) + ":"}};
  char next = 'B';
  // The letter diskmenu-cmd's own drive takes while the autoexec runs.
  const char spare = SpareLetter(drives);
  for (std::size_t i = 1; i < set.size(); ++i) {
    const unsigned number = volume::DiskNumberOf(FileName(set[i]))->number;
    const std::string disk = "Disk " + std::to_string(number) + " of " + own->shown;
    while (next < 'Z' && (drives.Exists(next) || next == spare ||
                          plan.mounted.find(next) != std::string::npos)) {
      ++next;
    }
    DriveMount mount = next < 'Z' ? FloppyMount(next, set[i], "it is no disk image DOSBox can "
                                                              "mount", scratch)
                                  : DriveMount{"", "no drive letter is left for it"};
    if (mount.line.empty()) {
      plan.notes.push_back(disk + " is left out: " + mount.left_out + ".");
      places.emplace_back(number, "left out");
      continue;
    }
    plan.lines += mount.line;
    plan.mounted += next;
    places.emplace_back(number, "on " + std::string(1, next) + ":");
  }
  std::sort(places.begin(), places.end());
  std::string line = "Disk set " + own->shown + " (" + std::to_string(set.size()) + " disks): ";
  for (std::size_t i = 0; i < places.size(); ++i) {
    line += (i == 0 ? "disk " : ", disk ") + std::to_string(places[i].first) + " " +
            places[i].second;
  }
  plan.notes.push_back(line + "; DOSBox 0.74 cannot swap floppy images on one drive.");
}

Mounts PlanMounts(const dos::Drives& drives, char program_drive, host::ScratchFolder& scratch) {
  Mounts plan;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!drives.Exists(letter)) continue;
    DriveMount mount = MountOf(letter, drives, scratch);
    if (!mount.left_out.empty()) {
      plan.notes.push_back("Drive " + std::string(1, letter) + ": is left out: " +
                           mount.left_out + ".");
    }
    if (mount.line.empty()) continue;
    plan.lines += mount.line;
    plan.mounted += letter;
  }
  if (program_drive != 0) MountDiskSet(program_drive, drives, scratch, plan);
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

// The file the autoexec leaves in the scratch folder before the program
// runs: "dosbox" once DOSBox runs the autoexec, "drive" when the program's
// drive is there, "program" when the program is on it.
constexpr std::string_view kMarker = "STARTED.TXT";

// DOSBox found on PATH, able to show itself, and the arguments it can be
// given: DOSBox's path, or "" after a line that says why not.
std::string CheckDosbox(const DosProgram& program, const std::vector<std::string>& environment,
                        std::ostream& out) {
  const bool prompt = program.where.drive == 0;
  const std::string shown = base::Cp437ToUtf8(program.shown);
  const std::string dosbox =
      host::FindExecutable("dosbox", base::EnvironmentValue(environment, "PATH").value_or(""));
  if (dosbox.empty()) {
    PrintLine(out, prompt ? "DOSBox is not installed; install DOSBox (the dosbox package) to run DOS "
                      "programs here."
                    : shown + " is a DOS program; install DOSBox (the dosbox package) to run it "
                              "here.");
    return "";
  }
  if (!Set(environment, "DISPLAY") && !Set(environment, "WAYLAND_DISPLAY") &&
      !Set(environment, "SDL_VIDEODRIVER")) {
    PrintLine(out, prompt ? "DOSBox needs a graphical display to run."
                    : shown + " is a DOS program; DOSBox needs a graphical display to run it.");
    return "";
  }
  if (!BatchLine({{program.arguments}})) {
    PrintLine(out, "The arguments hold a control character, which DOSBox cannot be given.");
    return "";
  }
  return dosbox;
}

// The lines that start the program: a check that it is there, left in the
// marker, and the line that runs it. Empty after a line that says why it
// cannot be reached.
struct ProgramStart {
  std::string check;
  std::string run;
};

std::optional<ProgramStart> PlanStart(const DosProgram& program, const dos::Drives& drives,
                                      const Mounts& mounts, char marker_drive,
                                      const std::string& scratch_problem, std::ostream& out) {
  const std::string shown = base::Cp437ToUtf8(program.shown);
  const char letter = program.where.drive;
  const std::string drive = std::string(1, letter) + ":";
  if (mounts.mounted.find(letter) == std::string::npos) {
    PrintLine(out, shown + " cannot be run in DOSBox: drive " + drive + " is left out.");
    return std::nullopt;
  }
  const volume::Volume* volume = drives.Volume(letter);
  if (volume != nullptr && volume->kind() == volume::VolumeKind::kFolder) {
    std::string odd = FirstNotPlain(BelowRoot(drives.Root(letter), program.where.host_path));
    if (!odd.empty()) {
      PrintLine(out, shown + " cannot be run in DOSBox: \"" + odd + "\" has no plain 8.3 name.");
      return std::nullopt;
    }
  }
  if (!scratch_problem.empty()) {
    PrintLine(out, shown + " cannot be run in DOSBox: " + scratch_problem + ".");
    return std::nullopt;
  }
  if (marker_drive == 0) {
    PrintLine(out, shown + " cannot be run in DOSBox: no drive letter is left for diskmenu-cmd's own "
                     "use.");
    return std::nullopt;
  }
  const std::string marker = std::string(1, marker_drive) + ":\\" + std::string(kMarker);
  const std::string path = drive + program.where.dos_path;
  // A batch file started from a batch file does not return to it: CALL
  // does, so that DOSBox still ends after it.
  const bool batch = path.size() >= 4 && path.compare(path.size() - 4, 4, ".BAT") == 0;
  std::optional<std::string> run =
      BatchLine({{batch ? "call" : ""}, {path}, {program.arguments}});
  if (!run) {
    PrintLine(out, shown + " cannot be run in DOSBox: its path cannot be given to DOSBox.");
    return std::nullopt;
  }
  ProgramStart start;
  start.check = BatchLine({{"echo dosbox>" + marker}}).value_or("") +
                BatchLine({{"if exist"}, {drive + "\\NUL"}, {"echo drive>>" + marker}})
                    .value_or("") +
                BatchLine({{"if exist"}, {path}, {"echo program>>" + marker}}).value_or("");
  start.run = *run;
  return start;
}

// The lines that make the user's drive and folder current inside DOSBox,
// after a line when DOSBox must start elsewhere.
std::string CurrentPlace(const DosProgram& program, const dos::Drives& drives,
                         const Mounts& mounts, std::ostream& out) {
  const char current = drives.current();
  if (mounts.mounted.find(current) == std::string::npos) {
    if (program.where.drive != 0) {
      PrintLine(out, "DOSBox starts on drive " + std::string(1, program.where.drive) +
                   ": because drive " + std::string(1, current) + ": is left out.");
    }
    return "";
  }
  std::string directory = drives.CurrentDirectory(current);
  const volume::Volume* volume = drives.Volume(current);
  if (volume != nullptr && volume->kind() == volume::VolumeKind::kFolder) {
    std::string odd = FirstNotPlain(BelowRoot(drives.Root(current), drives.HostDirectory(current)));
    if (!odd.empty()) {
      PrintLine(out, "DOSBox starts at the root of " + std::string(1, current) + ": because \"" + odd +
                   "\" has no plain 8.3 name.");
      directory = "\\";
    }
  }
  return BatchLine({{std::string(1, current) + ":"}}).value_or("") +
         BatchLine({{"cd"}, {directory}}).value_or("cd \\\n");
}

// The scratch folder as drive `letter` while the autoexec runs: the keys
// waiting for the program, the marker. "" when it is not needed or there
// is no letter for it (0).
std::string ScratchLines(host::ScratchFolder& scratch, const std::string& waiting,
                         const std::string& check, char letter) {
  if ((waiting.empty() && check.empty()) || letter == 0) return "";
  const std::string s(1, letter);
  std::string lines = MountLine("mount", letter, {scratch.path()}, "");
  if (!waiting.empty() && host::WriteNewFile(scratch.File("KEYS.COM"), KeyProgram(waiting)).ok()) {
    lines += BatchLine({{s + ":\\KEYS.COM"}}).value_or("");
  }
  return lines + check + BatchLine({{"mount -u"}, {s}}).value_or("");
}

// The [autoexec]: the drives mounted, the scratch drive for its moment,
// the mounts locked, the user's place, the program and the end of DOSBox
// (or the prompt). nullopt after a line when the program cannot be run.
std::optional<std::string> Autoexec(const DosProgram& program, const dos::Drives& drives,
                                    const Mounts& mounts, host::ScratchFolder& scratch,
                                    std::ostream& out) {
  const bool prompt = program.where.drive == 0;
  char marker_drive = SpareLetter(drives);
  std::string scratch_problem = MountPathProblem(scratch.path());
  if (!scratch_problem.empty()) {
    scratch_problem = "the path of the temporary folder (TMPDIR) " + scratch_problem;
    marker_drive = 0;
  }
  std::optional<ProgramStart> start;
  if (!prompt) {
    start = PlanStart(program, drives, mounts, marker_drive, scratch_problem, out);
    if (!start) return std::nullopt;
    scratch.File(kMarker);  // removed with the folder
  }
  // Every line through BatchLine, the words of diskmenu-cmd's own too.
  auto line = [](std::string_view words) { return BatchLine({{words}}).value_or(""); };
  std::string autoexec = line("@echo off") + mounts.lines;
  // The scratch folder holds only what is written here; it is mounted for
  // as long as the key program and the check take, before the mounts are
  // locked.
  autoexec += ScratchLines(scratch, host::TakeWaitingInput(0), prompt ? "" : start->check,
                           marker_drive);
  autoexec += line("config -securemode");
  autoexec += CurrentPlace(program, drives, mounts, out);
  autoexec += prompt ? line("@echo on") : start->run + line("exit");
  return autoexec;
}

// The settings files DOSBox reads, in order: the user's own (see
// UserSettingsFiles), then diskmenu-cmd's own last, so that nothing before
// it changes a mount. Never a file of the disk. Empty after a line when
// diskmenu-cmd's own cannot be written.
std::vector<std::string> Configurations(const std::string& dosbox, const DosProgram& program,
                                        const std::vector<std::string>& environment,
                                        const std::string& autoexec,
                                        host::ScratchFolder& scratch, std::ostream& out) {
  const std::string name =
      program.where.drive == 0 ? "" : program.shown.substr(0, program.shown.rfind('.'));
  std::vector<std::string> files =
      UserSettingsFiles(dosbox, base::Cp437ToUtf8(name), environment, scratch);
  const std::string conf = scratch.File("dosbox.conf");
  // Only the autoexec: every other setting is the user's (or DOSBox's own).
  if (const base::Status written = conf.empty() ? base::Status::Error(base::kNotEnoughMemory)
                                                : host::WriteNewFile(conf, "[autoexec]\n" + autoexec);
      !written.ok()) {
    PrintLine(out, "DOSBox cannot be started: " + base::DosErrorText(written.error()) + ".");
    return {};
  }
  files.push_back(conf);
  return files;
}

// Runs DOSBox with the settings files and waits for it: 0 when it ended by
// itself with status 0, 1 after a line otherwise.
int Launch(const std::string& dosbox, const std::vector<std::string>& configurations,
           const std::vector<std::string>& environment, host::ScratchFolder& scratch,
           std::ostream& out) {
  std::vector<std::string> argv = {dosbox};
  for (const std::string& file : configurations) {
    argv.push_back("-conf");
    argv.push_back(file);
  }
  const std::string log = scratch.File("dosbox.log");
  host::ProcessEnd end = host::RunProcess(argv, environment, scratch.path(), log);
  if (!end.start.ok()) {
    PrintLine(out, "DOSBox could not be started: " + base::DosErrorText(end.start.error()) + ".");
    return 1;
  }
  if (end.signal != 0) {
    PrintLine(out, std::string("DOSBox was ended by a signal (") + strsignal(end.signal) + ").");
    return 1;
  }
  if (end.exit_code != 0) {
    PrintLine(out, "DOSBox ended with status " + std::to_string(end.exit_code) + ".");
    return 1;
  }
  return 0;
}

// Whether the program started inside DOSBox, from the marker its autoexec
// left: 0, or 1 after a line that says why it did not.
int CheckStarted(const DosProgram& program, host::ScratchFolder& scratch, std::ostream& out) {
  const std::string marker =
      host::ReadShortFile(scratch.path() + "/" + std::string(kMarker), 4096).value_or("");
  auto has = [&](std::string_view word) { return marker.find(word) != std::string::npos; };
  if (has("program")) return 0;
  const std::string drive = std::string(1, program.where.drive) + ":";
  std::string reason;
  if (!has("dosbox")) {
    reason = "DOSBox did not run its start-up commands";
  } else if (!has("drive")) {
    reason = "drive " + drive + " could not be mounted";
  } else {
    reason = base::Cp437ToUtf8(drive + program.where.dos_path) + " is not there inside DOSBox";
  }
  PrintLine(out, base::Cp437ToUtf8(program.shown) + " could not be started in DOSBox: " + reason + ".");
  return 1;
}

}  // namespace

int RunInDosbox(const DosProgram& program, const dos::Drives& drives,
                const std::vector<std::string>& environment, std::ostream& out) {
  const std::string dosbox = CheckDosbox(program, environment, out);
  if (dosbox.empty()) return 1;
  host::ScratchFolder scratch;
  if (scratch.path().empty()) {
    PrintLine(out, "DOSBox cannot be started: no temporary folder could be made.");
    return 1;
  }
  Mounts mounts = PlanMounts(drives, program.where.drive, scratch);
  for (const std::string& note : mounts.notes) PrintLine(out, note);
  std::optional<std::string> autoexec = Autoexec(program, drives, mounts, scratch, out);
  if (!autoexec) return 1;
  // DOSBox takes settings from DOSBOX_* variables too: those are left out.
  std::vector<std::string> child_environment;
  for (const std::string& entry : environment) {
    if (entry.compare(0, 7, "DOSBOX_") != 0) child_environment.push_back(entry);
  }
  std::vector<std::string> configurations =
      Configurations(dosbox, program, child_environment, *autoexec, scratch, out);
  if (configurations.empty()) return 1;
  if (int status = Launch(dosbox, configurations, child_environment, scratch, out); status != 0) {
    return status;
  }
  return program.where.drive == 0 ? 0 : CheckStarted(program, scratch, out);
}

}  // namespace cmd
