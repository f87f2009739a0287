#include "menu/catalogue.h"

#include "base/ascii.h"
#include "menu/collection.h"
#include "menu/made_catalogue.h"

#include <algorithm>

namespace menu {

void ReturnToDisk(const MenuState& state, dos::Dos& dos) {
  dos.SelectDrive(state.homeDrive);
  if (!state.diskDirectory.empty() && dos.CurrentDirectory() != state.diskDirectory) {
    dos.ChangeDirectory(state.diskDirectory);
  }
}

int CatalogueRank(const volume::Volume& volume, std::string_view dos_name) {
  if (base::EqualsIgnoringAsciiCase(dos_name, kCatalogueName)) return 2;
  if (volume.kind() == volume::VolumeKind::kCdImage &&
      base::EqualsIgnoringAsciiCase(dos_name, kCdCatalogueName)) {
    return 1;
  }
  return 0;
}

namespace {

// The name the catalogue goes by in a listed folder of a volume, as a
// search of the folder for it finds it (a file, not hidden), or "".
std::string_view CatalogueIn(const volume::Volume& volume, const ListedFolder& listed) {
  std::string_view found;
  for (const dos::DosEntry& entry : listed.view) {
    if (entry.kind != host::EntryKind::kFile || entry.hidden) continue;
    const int rank = CatalogueRank(volume, entry.name);
    if (rank == 2) return kCatalogueName;
    if (rank == 1) found = kCdCatalogueName;
  }
  return found;
}

// The name the catalogue goes by in the current directory, or "".
std::string_view FindCatalogue(dos::Dos& dos) {
  if (!dos.FindFirst(kCatalogueName).empty()) return kCatalogueName;
  const dos::Drives& drives = dos.drives();
  const volume::Volume* volume = drives.Volume(drives.current());
  if (volume != nullptr && CatalogueRank(*volume, kCdCatalogueName) != 0 &&
      !dos.FindFirst(kCdCatalogueName).empty()) {
    return kCdCatalogueName;
  }
  return {};
}

// The catalogue made on the fly for the disk directory, or no lines.
std::vector<std::string> MadeCatalogueOf(const dos::Drives& drives, const std::string& directory,
                                         const ListedFolder* listed, const ZipPeeks* peeks) {
  dos::Resolved place = drives.Resolve(directory);
  const volume::Volume* volume = place.error == 0 ? drives.Volume(place.drive) : nullptr;
  if (volume == nullptr || !place.is_directory) return {};
  // The disk's name: its folder's, or at a drive's root the folder or
  // volume file the drive is.
  std::string name = place.dos_path.substr(place.dos_path.rfind('\\') + 1);
  if (name.empty()) {
    const std::string root = drives.Root(place.drive);
    name = root.substr(root.rfind('/') + 1);
  }
  return MakeCatalogue(*volume, place.relative, name, kTableSize,
                       listed != nullptr ? &listed->view : nullptr, peeks);
}

}  // namespace

Flow LoadCatalogue(MenuState& state, Services& services, std::vector<DiskFolder>* found) {
  console::Console& console = services.console;
  dos::Dos& dos = services.dos;

  // A disk opened from a chooser is current already, and its drive is
  // the one the chooser gave it.
  if (!state.fromChooser) {
    state.commandTail = dos.CommandTail();
    if (!state.commandTail.empty()) dos.SelectDrive(state.commandTail);
  }

  // After the selection, so the home drive is the one the argument named
  // (or the drive that was current when it named none).
  state.diskDirectory = dos.CurrentDirectory();
  state.homeDrive = base::Left(state.diskDirectory, 2);

  console.ClearScreen();

  // The disk directory is listed once for its catalogue, the disks in it
  // and the catalogue made for it.
  ListedFolder listed;
  const dos::Resolved place = dos.drives().Resolve(state.diskDirectory);
  const volume::Volume* volume = place.error == 0 ? dos.drives().Volume(place.drive) : nullptr;
  const bool have_listing = volume != nullptr && place.is_directory &&
                            ListFolder(*volume, place.relative, listed);
  const std::string_view catalogue =
      have_listing ? CatalogueIn(*volume, listed) : FindCatalogue(dos);
  if (catalogue.empty()) {
    const ListedFolder* once = have_listing ? &listed : nullptr;
    // Disk images and zipped disks beside each other make a collection;
    // archives and programs a disk whose catalogue is made here; folders
    // below that hold disks a collection again.
    ZipPeeks peeks;  // the ZIPs judged no disks, for the catalogue made
    std::vector<DiskFolder> disks =
        FindDiskFolders(dos.drives(), state.diskDirectory, ScanProgress(console), once, &peeks);
    const bool volume_files = std::any_of(disks.begin(), disks.end(), [](const DiskFolder& d) {
      return d.kind == DiskFolder::Kind::kVolumeFile;
    });
    if (!volume_files) {
      std::vector<std::string> made =
          MadeCatalogueOf(dos.drives(), state.diskDirectory, once, &peeks);
      if (!made.empty()) {
        const std::size_t count = std::min(made.size(), static_cast<std::size_t>(kTableSize));
        for (std::size_t i = 0; i < count; ++i) state.catalogueTable[i + 1] = std::move(made[i]);
        state.lineCount = static_cast<int>(count);
        state.madeCatalogue = true;
        return Flow::kContinue;
      }
    }
    if (!disks.empty()) {
      if (found != nullptr) *found = std::move(disks);
      return Flow::kOpen;
    }
    console.PrintText("-DIRLIST is not on the drive ");
    console.PrintLine(state.commandTail);
    state.ending = Ending::kNoCatalogue;
    return Flow::kEnd;
  }

  dos.OpenInput(catalogue, 1);
  // The test comes after the read, so an empty file still gives one (empty)
  // line. Reading stops once the table is full; the rest is not shown.
  int counter = 0;
  do {
    ++counter;
    state.catalogueTable[static_cast<std::size_t>(counter)] =
        dos.ReadTextLine(1);
  } while (counter < kTableSize && dos.AtEnd(1) == base::kFalse);
  dos.CloseAll();
  state.lineCount = counter;
  return Flow::kContinue;
}

}  // namespace menu
