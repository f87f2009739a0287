#include "dosbox/dosbox.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "base/ascii.h"
#include "base/environment.h"
#include "base/error_code.h"
#include "base/path.h"
#include "archive/archive_report.h"
#include "dosbox/cd_mount.h"
#include "dosbox/dosbox_conf.h"
#include "dos/dos_name.h"
#include "base/cp437.h"
#include "host/key_table.h"
#include "host/process.h"
#include "volume/disk_set.h"
#include "volume/sub_folder.h"
#include "volume/fat_image.h"
#include "volume/volume.h"

namespace cmd {

using archives::PrintLine;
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
  std::string mounted;               // the letters mounted, as DOSBox has them
  // A drive DOSBox has under another letter (the disk's CD on D:): the
  // table's letter, and DOSBox's.
  char moved_from = 0;
  char moved_to = 0;
  // The letter DOSBox has the table's drive `letter` under.
  char In(char letter) const { return letter == moved_from && letter != 0 ? moved_to : letter; }
};

// How drive `letter` is mounted: its line, or why it is left out; and a
// line to show when it is mounted otherwise than the user may think.
struct DriveMount {
  std::string line;
  std::string left_out;
  std::string note = {};
};

// The bytes of `file` written to the new host file `to`; fails with the
// DOS error of the read or the write.
base::Status CopyOut(volume::File& file, const std::string& to) {
  std::string bytes(static_cast<std::size_t>(file.size()), '\0');
  base::Result<std::size_t> got = file.ReadAt(0, bytes.data(), bytes.size());
  if (!got.ok()) return got.status();
  if (*got != bytes.size()) return base::Status::Error(base::kReadFault);
  return host::WriteNewFile(to, bytes);
}

// The floppy image that the volume path `path` holds (a host file, an
// image inside a ZIP or a CD image) copied to the scratch folder as `name`,
// the copy's line mounting it as `letter`; `not_fat` says why it is left
// out when it holds no FAT image. The copy's path is in the line.
DriveMount FloppyCopy(const std::string& name, char letter, const std::string& path,
                      std::string_view not_fat, host::ScratchFolder& scratch) {
  auto leave_out = [](std::string why) { return DriveMount{"", std::move(why)}; };
  base::Result<std::shared_ptr<volume::File>> image = volume::OpenVolumeBytes(path);
  if (!image.ok() || !volume::OpenFatImage(*image).ok()) return leave_out(std::string(not_fat));
  if ((*image)->size() > kLargestFloppy) {
    return leave_out("DOSBox mounts disk images of up to 2.88 MB only, as floppies");
  }
  const std::string copy = scratch.File(name);
  if (const base::Status copied =
          copy.empty() ? base::Status::Error(base::kNotEnoughMemory) : CopyOut(**image, copy);
      !copied.ok()) {
    return leave_out("its image could not be copied (" + base::DosErrorText(copied.error()) + ")");
  }
  if (std::string problem = MountPathProblem(copy); !problem.empty()) {
    return leave_out("the path of its copy " + problem);
  }
  return {MountLine("imgmount", letter, {copy}, "-t floppy"), ""};
}

// The floppy image that the volume path `path` holds (a host file, an
// image inside a ZIP or a CD image) mounted as `letter` from a copy in the
// scratch folder, so that nothing DOSBox does changes the image; `not_fat`
// says why it is left out when it holds no FAT image.
DriveMount FloppyMount(char letter, const std::string& path, std::string_view not_fat,
                       host::ScratchFolder& scratch) {
  return FloppyCopy("DRIVE" + std::string(1, letter) + ".IMG", letter, path, not_fat, scratch);
}

// Whether the volume path `path` holds a FAT image DOSBox mounts as a
// floppy: no larger than 2.88 MB.
bool IsFloppyImage(const std::string& path) {
  base::Result<std::shared_ptr<volume::File>> image = volume::OpenVolumeBytes(path);
  return image.ok() && (*image)->size() <= kLargestFloppy && volume::OpenFatImage(*image).ok();
}

// The most entries a disk copied for DOSBox holds (a floppy's root holds
// 224; its folders a few hundred more).
constexpr int kMostCopiedEntries = 2048;

// Copies the folder `relative` of `volume` into the host folder `to` while
// the whole copy stays within `bytes_left` bytes and `entries_left`
// entries. Fails with the DOS error of a read or a write, or sets
// `too_large` and fails when the copy would pass a bound.
base::Status CopyTree(const volume::Volume& volume, const std::string& relative,
                      const std::string& to, long long& bytes_left, int& entries_left,
                      bool& too_large) {
  std::vector<host::DirEntry> entries;
  if (base::Status listed = volume.List(relative, entries); !listed.ok()) return listed;
  if (base::Status made = host::MakeDirectories(to); !made.ok()) return made;
  const base::Status bound = base::Status::Error(base::kNotEnoughMemory);
  for (const host::DirEntry& entry : entries) {
    if (--entries_left < 0) {
      too_large = true;
      return bound;
    }
    // A name that is no single host name is not copied.
    if (entry.name.empty() || entry.name == "." || entry.name == ".." ||
        entry.name.find('/') != std::string::npos) {
      continue;
    }
    const std::string inner = relative.empty() ? entry.name : relative + "/" + entry.name;
    const std::string target = to + "/" + entry.name;
    if (entry.kind == host::EntryKind::kDirectory) {
      base::Status copied = CopyTree(volume, inner, target, bytes_left, entries_left, too_large);
      if (!copied.ok()) return copied;
      continue;
    }
    if (entry.kind != host::EntryKind::kFile) continue;
    base::Result<std::unique_ptr<volume::File>> file = volume.Open(inner);
    if (!file.ok()) return file.status();
    bytes_left -= static_cast<long long>((*file)->size());
    if (bytes_left < 0) {
      too_large = true;
      return bound;
    }
    if (base::Status copied = CopyOut(**file, target); !copied.ok()) return copied;
  }
  return base::Status();
}

// A disk that is a folder, or a zipped disk, mounted as `letter` from a
// copy in the scratch folder when it holds no more than a floppy does, so
// that nothing DOSBox does changes it. A host folder too large to copy is
// mounted as a CD drive, which DOSBox keeps read-only, and a line says so;
// a larger zipped disk is left out.
DriveMount DiskCopyMount(char letter, const std::string& root, const volume::Volume& volume,
                         host::ScratchFolder& scratch) {
  auto leave_out = [](std::string why) { return DriveMount{"", std::move(why)}; };
  const std::string copy = scratch.File("DRIVE" + std::string(1, letter));
  if (copy.empty()) return leave_out("no copy of it could be made");
  long long bytes_left = kLargestFloppy;
  int entries_left = kMostCopiedEntries;
  bool too_large = false;
  const base::Status copied = CopyTree(volume, "", copy, bytes_left, entries_left, too_large);
  if (copied.ok()) {
    if (std::string problem = MountPathProblem(copy); !problem.empty()) {
      return leave_out("the path of its copy " + problem);
    }
    return {MountLine("mount", letter, {copy}, ""), ""};
  }
  if (volume::IsSubFolder(volume)) {
    return leave_out(too_large ? "DOSBox cannot mount a folder inside an image, and it holds "
                                 "more than a floppy disk does (2.88 MB), too much to copy"
                               : "it could not be copied (" + base::DosErrorText(copied.error()) +
                                     ")");
  }
  if (volume.kind() == volume::VolumeKind::kDiskImage) {
    return leave_out(too_large ? "DOSBox mounts disk images of up to 2.88 MB only, as floppies, "
                                 "and its files are more than a floppy holds, too much to copy"
                               : "it could not be copied (" + base::DosErrorText(copied.error()) +
                                     ")");
  }
  if (volume.kind() != volume::VolumeKind::kFolder) {
    return leave_out(too_large ? "DOSBox cannot mount a zipped disk larger than a floppy "
                                 "(2.88 MB)"
                               : "it could not be copied (" + base::DosErrorText(copied.error()) +
                                     ")");
  }
  const std::string drive = std::string(1, letter) + ":";
  return {MountLine("mount", letter, {root}, "-t cdrom"), "",
          "Drive " + drive + " is mounted read-only, as a CD drive: " +
              (too_large ? std::string("its folder holds more than a floppy disk does "
                                       "(2.88 MB), too much to copy")
                         : "its folder could not be copied (" +
                               base::DosErrorText(copied.error()) + ")") +
              "."};
}

// The CD image at the host path `root`, the table's drive `letter`,
// mounted as DOSBox's drive `as`.
DriveMount CdDriveMount(char letter, char as, const std::string& root,
                        host::ScratchFolder& scratch) {
  const CdMount cd = CdMountOf(root, "DRIVE" + std::string(1, as) + ".ISO", scratch);
  if (cd.path.empty()) return {"", cd.left_out};
  if (std::string problem = MountPathProblem(cd.path); !problem.empty()) {
    return {"", "the path of its " + std::string(cd.copied ? "copy " : "image ") + problem};
  }
  return {MountLine("imgmount", as, {cd.path}, cd.type), "",
          cd.copied ? "The CD image of drive " + std::string(1, letter) +
                          ": is given to DOSBox as a copy of its data track: DOSBox cannot "
                          "read its form."
                    : ""};
}

// How the table's drive `letter` is mounted, as DOSBox's drive `as`.
DriveMount MountOf(char letter, char as, const dos::Drives& drives, host::ScratchFolder& scratch) {
  auto leave_out = [](std::string why) { return DriveMount{"", std::move(why)}; };
  if (letter == 'Z') return leave_out("DOSBox keeps Z: for its own programs");
  const std::string root = drives.Root(letter);
  const volume::Volume* volume = drives.Volume(letter);
  if (volume == nullptr) return {};
  if (std::string problem = MountPathProblem(root); !problem.empty()) {
    return leave_out("the path of its folder " + problem);
  }
  // A folder inside an image (a disk folder of a CD image) is copied out
  // as a folder disk is.
  if (volume::IsSubFolder(*volume)) return DiskCopyMount(as, root, *volume, scratch);
  switch (volume->kind()) {
    case volume::VolumeKind::kFolder:
      if (std::optional<std::string> link = host::LinkLeadingOut(root)) {
        return leave_out("it holds a link that leads outside the drive (" +
                         base::Cp437ToUtf8(*link) + ")");
      }
      // A: is the disk: what runs in DOSBox writes a copy of it.
      if (letter == 'A') return DiskCopyMount(as, root, *volume, scratch);
      return {MountLine("mount", as, {root}, ""), ""};
    case volume::VolumeKind::kCdImage:
      if (!volume::OpenHostFile(root).ok()) {
        return leave_out("its CD image lies inside another image, which DOSBox cannot mount");
      }
      // A CD drive, which DOSBox keeps read-only; a form DOSBox cannot read
      // in place is given as a copy of its data track (cd_mount.h).
      return CdDriveMount(letter, as, root, scratch);
    case volume::VolumeKind::kDiskImage:
      // A: is the disk: a hard-disk image or one of its partitions, which
      // DOSBox cannot take as a floppy, is copied as a folder disk is.
      if (letter == 'A' && !IsFloppyImage(root)) return DiskCopyMount(as, root, *volume, scratch);
      return FloppyMount(as, root, "it is no disk image DOSBox can mount", scratch);
    case volume::VolumeKind::kZippedDisk:
      return DiskCopyMount(as, root, *volume, scratch);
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
// For an emulator that swaps floppy images on one drive: the whole set on
// the program's drive `letter`, its own disk first, the others after it in
// their order, and a line that says which key swaps them. False, with the
// plan unchanged, when the set's line cannot be made.
bool MountSetOnOneDrive(char letter, const std::vector<std::string>& set,
                        const volume::DiskNumber& own, host::ScratchFolder& scratch,
                        Mounts& plan) {
  const std::string own_copy = scratch.path() + "/DRIVE" + std::string(1, letter) + ".IMG";
  const std::string own_line = MountLine("imgmount", letter, {own_copy}, "-t floppy");
  const std::size_t at = plan.lines.find(own_line);
  if (own_line.empty() || at == std::string::npos) return false;
  std::vector<std::string> copies = {own_copy};
  std::vector<std::string> left_out;
  for (std::size_t i = 1; i < set.size(); ++i) {
    const unsigned number = volume::DiskNumberOf(FileName(set[i]))->number;
    DriveMount copy = FloppyCopy("SET" + std::to_string(i) + ".IMG", letter, set[i],
                                 "it is no disk image DOSBox can mount", scratch);
    if (copy.line.empty()) {
      left_out.push_back("Disk " + std::to_string(number) + " of " + own.shown +
                         " is left out: " + copy.left_out + ".");
      continue;
    }
    copies.push_back(scratch.path() + "/SET" + std::to_string(i) + ".IMG");
  }
  const std::string line = MountLine("imgmount", letter, copies, "-t floppy");
  if (line.empty()) return false;
  plan.lines.replace(at, own_line.size(), line);
  for (std::string& note : left_out) plan.notes.push_back(std::move(note));
  plan.notes.push_back("Disk set " + own.shown + " (" + std::to_string(set.size()) +
                       " disks): " + std::to_string(copies.size()) + " on " +
                       std::string(1, letter) + ":, disk " + std::to_string(own.number) +
                       " first; Ctrl-F4 swaps to the next disk.");
  return true;
}

void MountDiskSet(char letter, const dos::Drives& drives, const DosboxIdentity& identity,
                  host::ScratchFolder& scratch, Mounts& plan) {
  // A CD image may be named as a disk image is: its set is no floppies;
  // nor are the partitions of a hard disk (PART1.IMG, PART2.IMG).
  const volume::Volume* volume = drives.Volume(letter);
  if (volume == nullptr || volume->kind() != volume::VolumeKind::kDiskImage ||
      plan.mounted.find(letter) == std::string::npos || !IsFloppyImage(drives.Root(letter))) {
    return;
  }
  const std::vector<std::string> set = volume::DiskSetOf(drives.Root(letter));
  std::optional<volume::DiskNumber> own = volume::DiskNumberOf(FileName(set.front()));
  if (set.size() < 2 || !own) return;
  if (identity.swaps_floppies() && MountSetOnOneDrive(letter, set, *own, scratch, plan)) return;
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

// When the disk is a CD image (on A:, or B:), the CD goes to D: in DOSBox,
// where CD programs look for their CD (or to the first letter after it
// that no drive has), and a line says so.
void MoveTheCd(const dos::Drives& drives, Mounts& plan) {
  char letter = 'A';
  auto is_cd = [&](char drive) {
    const volume::Volume* volume = drives.Volume(drive);
    return volume != nullptr && volume->kind() == volume::VolumeKind::kCdImage &&
           !volume::IsSubFolder(*volume);
  };
  if (!is_cd(letter) && !is_cd(++letter)) return;
  const char spare = SpareLetter(drives);
  for (char to = 'D'; to < 'Z'; ++to) {
    if (drives.Exists(to) || to == spare) continue;
    plan.moved_from = letter;
    plan.moved_to = to;
    plan.notes.push_back("The CD of drive " + std::string(1, letter) + ": is drive " +
                         std::string(1, to) + ": in DOSBox.");
    return;
  }
}

Mounts PlanMounts(const dos::Drives& drives, char program_drive, const DosboxIdentity& identity,
                  host::ScratchFolder& scratch) {
  Mounts plan;
  MoveTheCd(drives, plan);
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (!drives.Exists(letter)) continue;
    const char as = plan.In(letter);
    DriveMount mount = MountOf(letter, as, drives, scratch);
    if (!mount.note.empty()) plan.notes.push_back(mount.note);
    if (!mount.left_out.empty()) {
      plan.notes.push_back("Drive " + std::string(1, letter) + ": is left out: " +
                           mount.left_out + ".");
    }
    if (mount.line.empty()) continue;
    plan.lines += mount.line;
    plan.mounted += as;
  }
  if (program_drive != 0) MountDiskSet(program_drive, drives, identity, scratch, plan);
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
  // DISKMENU_DOSBOX names another emulator: a path, or a name on PATH.
  const std::string named = base::EnvironmentValue(environment, "DISKMENU_DOSBOX").value_or("");
  const std::string path = base::EnvironmentValue(environment, "PATH").value_or("");
  std::string dosbox;
  if (named.empty()) {
    dosbox = host::FindExecutable("dosbox", path);
  } else if (named.find('/') == std::string::npos) {
    dosbox = host::FindExecutable(named, path);
  } else if (named[0] == '/' && host::IsExecutableFile(named)) {
    dosbox = named;
  }
  if (dosbox.empty() && !named.empty()) {
    PrintLine(out, "DISKMENU_DOSBOX names no program that can be run (" +
                       base::PrintableText(named) + "); give the path of the emulator.");
    return "";
  }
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
  if (mounts.mounted.find(mounts.In(letter)) == std::string::npos) {
    PrintLine(out, shown + " cannot be run in DOSBox: drive " + std::string(1, letter) +
                       ": is left out.");
    return std::nullopt;
  }
  // The drive as DOSBox has it.
  const std::string drive = std::string(1, mounts.In(letter)) + ":";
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
  if (mounts.mounted.find(mounts.In(current)) == std::string::npos) {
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
  return BatchLine({{std::string(1, mounts.In(current)) + ":"}}).value_or("") +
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
std::vector<std::string> Configurations(const DosboxIdentity& identity, const DosProgram& program,
                                        const std::vector<std::string>& environment,
                                        const std::string& autoexec,
                                        host::ScratchFolder& scratch, std::ostream& out) {
  const std::string name =
      program.where.drive == 0 ? "" : program.shown.substr(0, program.shown.rfind('.'));
  std::vector<std::string> files =
      UserSettingsFiles(identity, base::Cp437ToUtf8(name), environment, scratch);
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
  // DOSBox takes settings from DOSBOX_* variables too, in any case of the
  // name (it reads them without regard to case): those are left out.
  std::vector<std::string> child_environment;
  for (const std::string& entry : environment) {
    if (!base::EqualsIgnoringAsciiCase(std::string_view(entry).substr(0, 7), "DOSBOX_")) {
      child_environment.push_back(entry);
    }
  }
  const DosboxIdentity identity = IdentifyDosbox(dosbox, child_environment, scratch);
  Mounts mounts = PlanMounts(drives, program.where.drive, identity, scratch);
  for (const std::string& note : mounts.notes) PrintLine(out, note);
  std::optional<std::string> autoexec = Autoexec(program, drives, mounts, scratch, out);
  if (!autoexec) return 1;
  std::vector<std::string> configurations =
      Configurations(identity, program, child_environment, *autoexec, scratch, out);
  if (configurations.empty()) return 1;
  if (int status = Launch(dosbox, configurations, child_environment, scratch, out); status != 0) {
    return status;
  }
  if (program.where.drive == 0) return 0;
  if (int status = CheckStarted(program, scratch, out); status != 0) return status;
  // SDL's dummy and offscreen drivers open no window: the program's screen
  // went nowhere, which the user would otherwise not know.
  const std::string driver =
      base::EnvironmentValue(environment, "SDL_VIDEODRIVER").value_or("");
  if (base::EqualsIgnoringAsciiCase(driver, "dummy") ||
      base::EqualsIgnoringAsciiCase(driver, "offscreen")) {
    PrintLine(out, base::Cp437ToUtf8(program.shown) + " ran in DOSBox without a window (SDL_VIDEODRIVER=" +
                       base::PrintableText(driver) + "): what it showed on its screen is not shown.");
  }
  return 0;
}

}  // namespace cmd
