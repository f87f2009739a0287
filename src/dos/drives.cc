// The drive table and DOS path resolution. Each component of a path is
// looked up in the DOS view of its directory (dos_name.h), so that typed
// names, short names and long host names without regard to case all lead
// to the same host entry; all host access goes through fs_beneath.h, which
// keeps it inside the drive's root.
#include "dos/drives.h"

#include <algorithm>
#include <cerrno>

#include "base/ascii.h"
#include "base/environment.h"
#include "base/error_code.h"
#include "base/path.h"
#include "base/text.h"
#include "dos/dos_name.h"
#include "host/fs_beneath.h"

namespace dos {

std::string NotMappedText(char letter) {
  return std::string("Drive ") + letter + ": is not mapped (set DISKMENU_DRIVE_" + letter + ")";
}
namespace {

// DOS hands paths over in an 80-byte buffer ended by a byte 0.
constexpr std::size_t kMaxDosName = 79;

std::vector<std::string> SplitDos(std::string_view path) {
  return base::SplitPath(path, base::kDosSeparators);
}

std::string JoinHost(const std::vector<std::string>& parts) {
  return base::JoinPath(parts, '/');
}

// Each name after a backslash; a lone backslash for the root.
std::string JoinDos(const std::vector<std::string>& parts) {
  return "\\" + base::JoinPath(parts, '\\');
}

// Makes a host path absolute against base and, when it exists, canonical.
std::string AbsoluteHostPath(const std::string& value, const std::string& base) {
  std::string path = (!value.empty() && value[0] == '/') ? value : base + "/" + value;
  std::string real = host::RealPath(path);
  if (!real.empty()) return real;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The DOS view of the folder host_parts below a volume's root; nullopt
// when it cannot be listed. Resolve and the start directory's walk look
// each component up in it.
std::optional<std::vector<DosEntry>> DosViewOf(const volume::Volume& volume,
                                               const std::vector<std::string>& host_parts) {
  std::vector<host::DirEntry> entries;
  if (!volume.List(JoinHost(host_parts), entries).ok()) return std::nullopt;
  return DosView(entries);
}

}  // namespace

Drives Drives::FromEnvironment(const std::vector<std::string>& environment,
                               const std::string& start_directory, char named_disk) {
  Drives drives;
  std::string start = host::RealPath(start_directory);
  if (start.empty()) start = start_directory;
  drives.MapDrives(environment, start);
  // A parent's current drive handed down (diskmenu-cmd run by the menu):
  // the child runs where the parent's table says, and the folder it was
  // started in (the one holding a disk image, say) is no drive of its own.
  std::optional<std::string> handed = base::EnvironmentValue(environment, "DISKMENU_CURRENT");
  const bool handed_down = handed && handed->size() == 1 &&
                           drives.drives_.count(base::AsciiUpper((*handed)[0])) != 0;
  char disk = named_disk != 0 ? named_disk : drives.DiskHolding(start);
  if (named_disk == 0 && disk != 0) {
    Drive& drive = drives.drives_[disk];
    drive.directory = DosDirectoryOf(drive, start);
  } else if (disk == 0 && !handed_down) {
    // The start directory lies on no drive: it becomes the first free one.
    disk = 'A';
    while (drives.drives_.count(disk) && disk < 'Z') ++disk;
    if (!drives.drives_.count(disk)) {
      drives.drives_[disk].root = start;
      drives.drives_[disk].Attach();
    }
  }
  if (disk != 0) drives.current_ = disk;
  drives.TakeHandedDownState(environment);
  return drives;
}

void Drives::MapDrives(const std::vector<std::string>& environment,
                       const std::string& start) {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("DISKMENU_DRIVE_") + letter;
    if (std::optional<std::string> value = base::EnvironmentValue(environment, name)) {
      if (value->empty()) continue;
      Drive& drive = drives_[letter];
      drive.root = AbsoluteHostPath(*value, start);
      drive.Attach();
    }
  }
  if (!drives_.count('C')) {
    if (std::optional<std::string> home = base::EnvironmentValue(environment, "HOME");
        home && !home->empty() && (*home)[0] == '/') {
      Drive& c = drives_['C'];
      c.root = AbsoluteHostPath(*home + "/dos", start);
      c.create_on_select = !host::IsDirectory(c.root);
      c.Attach();
    }
  }
}

char Drives::DiskHolding(const std::string& start) const {
  char disk = 0;
  std::size_t disk_length = 0;
  for (const auto& [letter, drive] : drives_) {
    if (!drive.volume || drive.volume->read_only()) continue;
    const std::string& root = drive.root;
    bool holds = start == root ||
                 (start.compare(0, root.size(), root) == 0 &&
                  (root == "/" || start[root.size()] == '/'));
    if (holds && (disk == 0 || root.size() > disk_length)) {
      disk = letter;
      disk_length = root.size();
    }
  }
  return disk;
}

std::string Drives::DosDirectoryOf(const Drive& drive, const std::string& start) {
  std::string below =
      start.substr(std::min(start.size(), drive.root == "/" ? 1 : drive.root.size() + 1));
  std::vector<std::string> host_parts;
  std::vector<std::string> dos_parts;
  // The start directory's own components are host names: each is found by
  // that name in its folder's DOS view, which gives its DOS name.
  for (const std::string& component : base::SplitPath(below, base::kHostSeparators)) {
    std::optional<std::vector<DosEntry>> view = DosViewOf(*drive.volume, host_parts);
    if (!view) break;
    auto it = std::find_if(view->begin(), view->end(), [&](const DosEntry& e) {
      return e.host_name == component;
    });
    if (it == view->end()) break;
    host_parts.push_back(component);
    dos_parts.push_back(it->name);
  }
  return JoinDos(dos_parts);
}

void Drives::TakeHandedDownState(const std::vector<std::string>& environment) {
  for (auto& [letter, drive] : drives_) {
    std::optional<std::string> dir =
        base::EnvironmentValue(environment, std::string("DISKMENU_DIR_") + letter);
    if (dir && !dir->empty() && ((*dir)[0] == '\\' || (*dir)[0] == '/')) {
      drive.directory = JoinDos(SplitDos(base::Ucase(*dir)));
    }
  }
  if (std::optional<std::string> current = base::EnvironmentValue(environment, "DISKMENU_CURRENT");
      current && current->size() == 1 && base::IsAsciiLetter((*current)[0]) &&
      Exists(base::AsciiUpper((*current)[0]))) {
    current_ = base::AsciiUpper((*current)[0]);
  }
}

void Drives::Drive::Attach() const {
  volume.reset();
  if (host::IsDirectory(root)) {
    volume = volume::OpenHostFolder(root);
    return;
  }
  base::Result<std::unique_ptr<volume::Volume>> opened = volume::OpenVolumeFile(root);
  if (opened.ok()) volume = std::move(*opened);
}

bool Drives::Exists(char letter) const {
  auto it = drives_.find(base::AsciiUpper(letter));
  if (it == drives_.end()) return false;
  const Drive& drive = it->second;
  if (drive.create_on_select) return true;
  if (!drive.volume) drive.Attach();
  if (!drive.volume) return false;
  return drive.volume->read_only() || host::IsDirectory(drive.root);
}

const volume::Volume* Drives::Volume(char letter) const {
  if (!Exists(letter)) return nullptr;
  const Drive& drive = drives_.at(base::AsciiUpper(letter));
  // A drive made on first selection has no volume until then, but its
  // folder may have appeared meanwhile (made by another program): reach it
  // as it is now.
  if (!drive.volume && host::IsDirectory(drive.root)) drive.Attach();
  return drive.volume.get();
}

bool Drives::ReadOnly(char letter) const {
  const volume::Volume* v = Volume(letter);
  return v != nullptr && v->read_only();
}

bool Drives::Mapped(char letter) const {
  return drives_.count(base::AsciiUpper(letter)) != 0;
}

int Drives::RootMakeError(char letter) const {
  auto it = drives_.find(base::AsciiUpper(letter));
  return it == drives_.end() ? 0 : it->second.make_error;
}

void Drives::Select(char letter) {
  letter = base::AsciiUpper(letter);
  auto it = drives_.find(letter);
  if (it == drives_.end()) return;
  Drive& drive = it->second;
  if (drive.create_on_select && !host::IsDirectory(drive.root)) {
    errno = 0;
    if (!host::MakeDirectories(drive.root).ok()) {
      drive.make_error = errno != 0 ? errno : EEXIST;
      return;
    }
    drive.make_error = 0;
  }
  if (drive.create_on_select) {
    if (!host::IsDirectory(drive.root)) return;
    std::string real = host::RealPath(drive.root);
    if (!real.empty()) drive.root = real;
    drive.create_on_select = false;
    drive.Attach();
  }
  if (!Exists(letter)) return;
  current_ = letter;
}

bool Drives::MapVolumeFile(char letter, const std::string& root) {
  letter = base::AsciiUpper(letter);
  Drive drive;
  drive.root = root;
  drive.Attach();
  if (!drive.volume || !drive.volume->read_only()) return false;
  drives_[letter] = std::move(drive);
  return true;
}

bool Drives::MapDisk(char letter, const std::string& root) {
  if (!host::IsDirectory(root)) return MapVolumeFile(letter, root);
  Drive drive;
  drive.root = host::RealPath(root);
  drive.Attach();
  if (drive.root.empty() || !drive.volume) return false;
  drives_[base::AsciiUpper(letter)] = std::move(drive);
  return true;
}

char Drives::FreeLetter() const {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (letter != 'C' && !drives_.count(letter)) return letter;
  }
  return 0;
}

std::string Drives::CurrentDirectory(char letter) const {
  auto it = drives_.find(base::AsciiUpper(letter));
  return it == drives_.end() ? std::string("\\") : it->second.directory;
}

void Drives::SetCurrentDirectory(char letter, std::string dos_directory) {
  auto it = drives_.find(base::AsciiUpper(letter));
  if (it == drives_.end()) return;
  it->second.directory = JoinDos(SplitDos(dos_directory));
}

std::string Drives::Root(char letter) const {
  auto it = drives_.find(base::AsciiUpper(letter));
  return it == drives_.end() ? std::string() : it->second.root;
}

std::string Drives::HostDirectory(char letter) const {
  letter = base::AsciiUpper(letter);
  if (ReadOnly(letter)) {
    const std::string root = Root(letter);
    std::size_t slash = root.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : root.substr(0, slash);
  }
  Resolved place = Resolve(std::string(1, letter) + ":" + CurrentDirectory(letter));
  if (place.error == 0 && place.exists && place.is_directory) return place.host_path;
  return Root(letter);
}

Resolved Drives::Resolve(std::string_view dos_path) const {
  Resolved result;
  // A byte 0 ends a DOS name.
  std::string_view path = dos_path.substr(0, dos_path.find('\0'));
  if (path.size() > kMaxDosName) {
    result.error = base::kPathNotFound;
    return result;
  }
  char letter = current_;
  if (path.size() >= 2 && path[1] == ':') {
    if (!base::IsAsciiLetter(path[0])) {
      result.error = base::kPathNotFound;
      return result;
    }
    letter = base::AsciiUpper(path[0]);
    path.remove_prefix(2);
  }
  // A drive made on first selection exists before its folder does; until
  // the folder is there, no path on it can be found.
  const volume::Volume* volume = Volume(letter);
  if (volume == nullptr) {
    result.error = base::kPathNotFound;
    return result;
  }
  const Drive& drive = drives_.at(letter);
  result.drive = letter;

  std::vector<std::string> components;
  if (path.empty() || (path[0] != '\\' && path[0] != '/')) {
    components = SplitDos(drive.directory);
  }
  for (std::string& part : SplitDos(path)) components.push_back(std::move(part));

  std::vector<std::string> dos_parts;
  std::vector<std::string> host_parts;
  bool last_named = false;  // the path ends in a name (not "." or "..")
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string& component = components[i];
    const bool last = i + 1 == components.size();
    last_named = false;
    if (component == ".") continue;
    if (component == "..") {
      if (!dos_parts.empty()) {
        dos_parts.pop_back();
        host_parts.pop_back();
      }
      continue;
    }
    std::optional<std::vector<DosEntry>> folder = DosViewOf(*volume, host_parts);
    if (!folder) {
      result.error = base::kPathNotFound;
      return result;
    }
    const std::vector<DosEntry>& view = *folder;
    // A name longer than 8.3 stands for its cut form, as on DOS, unless
    // the host holds an entry of the full name.
    std::string name = component;
    const DosEntry* entry = FindComponent(view, component);
    if (entry == nullptr) {
      if (std::optional<std::string> cut = CutToDosName(component)) {
        name = *cut;
        entry = FindComponent(view, name);
      }
    }
    if (entry != nullptr && entry->kind == host::EntryKind::kOther) entry = nullptr;
    if (!last && (entry == nullptr || entry->kind != host::EntryKind::kDirectory)) {
      result.error = base::kPathNotFound;
      return result;
    }
    last_named = true;
    if (entry == nullptr) {
      // Not there (yet): the name as typed, in upper case.
      std::string upper = base::Ucase(name);
      dos_parts.push_back(upper);
      host_parts.push_back(Cp437ToHostName(upper));
      result.exists = false;
      result.is_directory = false;
    } else {
      dos_parts.push_back(entry->name);
      host_parts.push_back(entry->host_name);
      result.exists = true;
      result.is_directory = entry->kind == host::EntryKind::kDirectory;
    }
  }
  if (!last_named) {
    // The path ends at a directory reached by "." or "..", or at the root.
    result.exists = true;
    result.is_directory = true;
  }
  result.dos_path = JoinDos(dos_parts);
  result.relative = JoinHost(host_parts);
  result.host_path = result.relative.empty()
                         ? drive.root
                         : (drive.root == "/" ? "" : drive.root) + "/" + result.relative;
  return result;
}

std::vector<std::string> Drives::EnvironmentEntries() const {
  std::vector<std::string> entries;
  for (const auto& [letter, drive] : drives_) {
    if (!Exists(letter)) continue;
    entries.push_back(std::string("DISKMENU_DRIVE_") + letter + "=" + drive.root);
    entries.push_back(std::string("DISKMENU_DIR_") + letter + "=" + drive.directory);
  }
  entries.push_back(std::string("DISKMENU_CURRENT=") + current_);
  return entries;
}

}  // namespace dos
