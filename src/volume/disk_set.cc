#include "volume/disk_set.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "base/path.h"
#include "host/fs_beneath.h"
#include "volume/fat_image.h"
#include "volume/sub_folder.h"
#include "volume/volume.h"

namespace volume {
namespace {

// Images of a set mounted together at most (a few dozen floppies is the
// largest set kept in one folder).
constexpr std::size_t kMaxSetSize = 32;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<unsigned> Number(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned n = 0;
  for (char c : digits) n = n * 10 + static_cast<unsigned>(c - '0');
  return n;
}

// The part of `name` before `end`, without the marks that lead up to a
// disk's number.
std::string ShownName(std::string_view name, std::size_t end) {
  std::string_view shown = name.substr(0, end);
  while (!shown.empty() && std::string_view(" _-(").find(shown.back()) != std::string_view::npos) {
    shown.remove_suffix(1);
  }
  return std::string(shown);
}

bool IsZipName(std::string_view name) {
  return name.size() > 4 && base::AsciiUpper(name.substr(name.size() - 4)) == ".ZIP";
}

// The entries of the folder at `folder`: a host folder, or a folder inside
// a volume file on the way ("/cd/SHARE.ISO/DISKS", or the CD's root at
// "/cd/SHARE.ISO").
base::Status ListFolderAt(const std::string& folder, std::vector<host::DirEntry>& entries) {
  const base::Status listed = host::ListDirectory(folder, "", entries);
  if (listed.ok()) return listed;
  std::optional<VolumeOnPath> found = OpenVolumeOnPath(folder, true);
  if (!found) return listed;
  entries.clear();
  return found->volume->List(found->folder, entries);
}

// Whether the zipped disk at `path` holds one floppy image, as a disk of a
// set of zipped images does (a ZIP of a program's files is none).
bool HoldsDiskImage(const std::string& path) {
  base::Result<std::shared_ptr<File>> image = OpenVolumeBytes(path);
  return image.ok() && OpenFatImage(*image).ok();
}

// The place in a set of a name that ends in an extension.
std::optional<DiskNumber> NumberOfName(std::string_view name);

}  // namespace

std::optional<DiskNumber> DiskNumberOf(std::string_view name) {
  if (!IsDiskImageName(name) && !IsZipName(name)) return std::nullopt;
  return NumberOfName(name);
}

namespace {

std::optional<DiskNumber> NumberOfName(std::string_view name) {
  const std::string upper = base::AsciiUpper(name);
  // "(Disk N of M)" anywhere in the name.
  for (std::size_t at = upper.find("(DISK "); at != std::string::npos;
       at = upper.find("(DISK ", at + 1)) {
    std::size_t start = at + 6, end = start;
    while (end < upper.size() && IsDigit(upper[end])) ++end;
    if (end == start || upper.compare(end, 4, " OF ") != 0) continue;
    if (std::optional<unsigned> n = Number(std::string_view(upper).substr(start, end - start))) {
      return DiskNumber{upper.substr(0, start) + "#" + upper.substr(end), *n,
                        ShownName(name, at)};
    }
  }
  // Digits just before the extension: DISK1.IMG, GAME_12.IMA.
  const std::size_t dot = upper.rfind('.');
  std::size_t start = dot;
  while (start > 0 && IsDigit(upper[start - 1])) --start;
  std::optional<unsigned> n = Number(std::string_view(upper).substr(start, dot - start));
  if (!n || start == 0) return std::nullopt;
  return DiskNumber{upper.substr(0, start) + "#" + upper.substr(dot), *n,
                    ShownName(name, start)};
}

// The set of `path` from the (number, name) pairs of its folder: `path`
// first, then the disks after its number in order, wrapping round to those
// before it. Two disks of one number (a copy, a fixed dump): the first by
// name. A set of one, or of more disks than a set has, is `path` alone.
std::vector<std::string> SetInOrder(const std::string& path, const std::string& folder,
                                    unsigned own_number,
                                    std::vector<std::pair<unsigned, std::string>> members) {
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                members.end());
  if (members.size() < 2 || members.size() > kMaxSetSize) return {path};
  auto mine = std::find_if(members.begin(), members.end(),
                           [&](const auto& m) { return m.first == own_number; });
  if (mine == members.end()) return {path};
  std::vector<std::string> set = {path};
  for (auto it = std::next(mine); set.size() < members.size(); ++it) {
    if (it == members.end()) it = members.begin();
    set.push_back(folder + (folder == "/" ? "" : "/") + it->second);
  }
  return set;
}

}  // namespace

std::vector<std::string> DiskSetOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {path};
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string own_name = path.substr(slash + 1);
  std::optional<DiskNumber> own = DiskNumberOf(own_name);
  std::vector<host::DirEntry> entries;
  if (!own || !ListFolderAt(folder, entries).ok()) return {path};
  std::vector<std::pair<unsigned, std::string>> members;
  for (const host::DirEntry& entry : entries) {
    if (entry.kind != host::EntryKind::kFile) continue;
    std::optional<DiskNumber> number = DiskNumberOf(entry.name);
    if (!number || number->set != own->set) continue;
    if (IsZipName(entry.name) && entry.name != own_name &&
        !HoldsDiskImage(folder + (folder == "/" ? "" : "/") + entry.name)) {
      continue;
    }
    members.emplace_back(number->number, entry.name);
  }
  return SetInOrder(path, folder, own->number, std::move(members));
}

std::vector<std::string> FolderDiskSetOf(const std::string& path) {
  const std::size_t slash = path.find_last_not_of('/') == std::string::npos
                                ? std::string::npos
                                : path.rfind('/', path.find_last_not_of('/'));
  if (slash == std::string::npos) return {path};
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string own_name = path.substr(slash + 1, path.find_last_not_of('/') - slash);
  // A folder's name has no extension: its number is the digits at its end.
  std::optional<DiskNumber> own = NumberOfName(own_name + ".");
  std::vector<host::DirEntry> entries;
  if (!own || !host::ListDirectory(folder, "", entries).ok()) return {path};
  std::vector<std::pair<unsigned, std::string>> members;
  for (const host::DirEntry& entry : entries) {
    if (entry.kind != host::EntryKind::kDirectory) continue;
    std::optional<DiskNumber> number = NumberOfName(entry.name + ".");
    if (number && number->set == own->set) members.emplace_back(number->number, entry.name);
  }
  return SetInOrder(path, folder, own->number, std::move(members));
}

}  // namespace volume
