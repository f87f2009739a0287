#include "menu/collection.h"

#include <algorithm>
#include <memory>

#include "dos/dos_name.h"
#include "menu/browser.h"
#include "menu/catalogue.h"

namespace menu {
namespace {

constexpr std::size_t kNameField = 10;
constexpr std::size_t kCatalogueLook = 4096;  // bytes read for the first line

struct Folder {
  std::string name;
  std::string host;  // path below the drive root, as the volume names it
};

// The sub-folders of a folder and whether it holds a catalogue.
bool Look(const volume::Volume& v, const std::string& relative, std::vector<Folder>* folders,
          std::string* catalogue) {
  std::vector<host::DirEntry> entries;
  if (!v.List(relative, entries).ok()) return false;
  int best = 0;
  for (const dos::DosEntry& entry : dos::DosView(entries)) {
    std::string host = relative.empty() ? entry.host_name : relative + "/" + entry.host_name;
    if (entry.kind == host::EntryKind::kDirectory && folders != nullptr) {
      folders->push_back({entry.name, host});
    } else if (entry.kind == host::EntryKind::kFile && catalogue != nullptr) {
      if (int rank = CatalogueRank(v, entry.name); rank > best) {
        best = rank;
        *catalogue = host;
      }
    }
  }
  return true;
}

std::string FirstLine(const volume::Volume& v, const std::string& catalogue) {
  base::Result<std::unique_ptr<volume::File>> opened = v.Open(catalogue);
  if (!opened.ok()) return "";
  std::unique_ptr<volume::File> file = std::move(*opened);
  std::string bytes(kCatalogueLook, '\0');
  base::Result<std::size_t> got = file->ReadAt(0, bytes.data(), bytes.size());
  bytes.resize(got.ok() ? *got : 0);
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
    at = end + 1;
  }
  return "";
}

}  // namespace

std::vector<DiskFolder> FindDiskFolders(const dos::Drives& drives, const std::string& directory) {
  std::vector<DiskFolder> disks;
  dos::Resolved place = drives.Resolve(directory);
  const volume::Volume* v = place.error == 0 ? drives.Volume(place.drive) : nullptr;
  if (v == nullptr || !place.is_directory) return disks;
  std::vector<Folder> level1;
  if (!Look(*v, place.relative, &level1, nullptr)) return disks;
  for (const Folder& one : level1) {
    std::string catalogue;
    std::vector<Folder> level2;
    Look(*v, one.host, &level2, &catalogue);
    if (!catalogue.empty()) {
      disks.push_back({one.name, one.name, FirstLine(*v, catalogue)});
      continue;
    }
    for (const Folder& two : level2) {
      std::string inner;
      Look(*v, two.host, nullptr, &inner);
      if (!inner.empty()) disks.push_back({two.name, one.name + "\\" + two.name, FirstLine(*v, inner)});
    }
  }
  std::stable_sort(disks.begin(), disks.end(), [](const DiskFolder& a, const DiskFolder& b) {
    return a.name != b.name ? a.name < b.name : a.path < b.path;
  });
  return disks;
}

int FillChooser(MenuState& state, const std::vector<DiskFolder>& disks) {
  int first = 0;
  int line = 1;
  if (disks.size() > static_cast<std::size_t>(kTableSize)) {
    std::size_t hidden = disks.size() - (kTableSize - 1);
    state.catalogueTable[1] = " " + std::to_string(hidden) + " more disks are not shown";
    line = 2;
    first = -1;
  }
  for (std::size_t i = 0; i < disks.size() && line <= kTableSize; ++i, ++line) {
    std::string name = disks[i].name;
    name.resize(std::max(kNameField, name.size() + 1), ' ');
    state.catalogueTable[static_cast<std::size_t>(line)] =
        base::Left(name + disks[i].first_line, base::kMaxTextLength);
  }
  state.lineCount = line - 1;
  return first;
}

void RunChooser(MenuState& state, Services& services, const std::vector<DiskFolder>& disks) {
  const std::string collection = state.diskDirectory;
  MenuState chooser;
  chooser.homeDrive = state.homeDrive;
  chooser.highlight = state.highlight;
  chooser.diskDirectory = collection;
  chooser.commandTail = state.commandTail;
  chooser.chooser = true;
  const int first = FillChooser(chooser, disks);
  chooser.topLine = 1;
  chooser.cursorRow = 1;
  DrawPage(chooser, services.console);
  for (;;) {
    if (RunBrowser(chooser, services) != Flow::kOpen) return;
    const int index = chooser.selectedLine - 1 + first;
    if (index < 0 || static_cast<std::size_t>(index) >= disks.size() ||
        chooser.selectedLine > chooser.lineCount) {
      continue;  // the count line, or past the last disk
    }
    std::string base = collection;
    if (base.empty() || base.back() != '\\') base += '\\';
    services.dos.ChangeDirectory(base + disks[static_cast<std::size_t>(index)].path);
    auto disk = std::make_unique<MenuState>();
    disk->fromChooser = true;
    disk->highlight = state.highlight;
    if (LoadCatalogue(*disk, services) == Flow::kContinue) {
      disk->topLine = 1;
      DrawPage(*disk, services.console);
      disk->cursorRow = 1;
      if (RunBrowser(*disk, services) != Flow::kBack) {
        state.ending = disk->ending;  // "e" in the disk leaves the shell there
        return;
      }
    }
    // Back to the chooser where it was.
    services.dos.SelectDrive(collection);
    services.dos.ChangeDirectory(collection);
    DrawPage(chooser, services.console);
  }
}

}  // namespace menu
