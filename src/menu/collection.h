// Collections: a folder or volume whose own folder holds no catalogue but
// holds disks is a set of disks. A disk is a sub-folder with a catalogue
// (one level down, or two for layouts such as \DISKS\DISK001), or a volume
// file: a disk image (.IMG, .IMA, .DSK, .VFD) or a ZIP that holds a disk
// (a catalogue at its top) or a single image. A sub-folder whose disks lie
// deeper (\GAMES\ARCADE, a game's folder of images) is a collection of its
// own, listed as "NAME\". The chooser is a catalogue made on the fly, one
// line per disk, "DISK01    <the first non-blank line of its catalogue>",
// in natural order of the host names (Disk 2 before Disk 10), a disk two
// folders down named by its path below the collection ("Arcade\Disk 1").
// Every disk has its line, however many; a line's description is read
// when the line is first drawn (and a page ahead), so a chooser of 16,000
// disks shows its first page after reading 46 catalogues. Past 500
// folders, a folder is even judged only then: its line is there at once
// by its name, and says "(no disk in this folder)" if it holds none. Shown by the
// same browser with the same keys: Enter opens the disk of the line by its
// place in the list (the disk on the drive the collection was on, a nested
// collection in a chooser of its own), Esc in that disk or chooser comes
// back at the same page and row, Esc in the first chooser leaves.
#ifndef DISKMENU_MENU_COLLECTION_H_
#define DISKMENU_MENU_COLLECTION_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "dos/dos_name.h"
#include "host/fs_beneath.h"
#include "menu/menu_state.h"
#include "menu/zip_peek.h"
#include "volume/volume.h"

namespace menu {

struct DiskFolder {
  std::string name;      // the disk's DOS name: "DISK01", "GAME~1.ZIP"
  std::string path;      // DOS path below the collection: "DISKS\DISK01"
  // The first non-blank line of its catalogue; unset until its line is
  // drawn, then read from `source`.
  std::optional<std::string> first_line;
  // kUnjudged: a folder of a large collection listed by its name, judged
  // (a disk, a collection, or no disk) when its line is first drawn.
  enum class Kind { kFolder, kVolumeFile, kCollection, kUnjudged, kNoDisk };
  Kind kind = Kind::kFolder;
  // Its name on the host: "Game (Disk 1 of 2).zip", "Arcade\Disk 1".
  std::string shown = {};
  // Where the first line is read from, below the volume's root: a disk
  // folder's catalogue, or the volume file; an unjudged folder's own path.
  std::string source = {};
};

// Whether a sorts before b in natural order: runs of digits compared as
// numbers ("Disk 2" before "Disk 10"), letters without regard to case.
bool NaturalLess(std::string_view a, std::string_view b);

// Disks in the chooser's order: natural order of their names on the host
// (NaturalLess), the same names by their paths, else as they came.
std::vector<DiskFolder> InNaturalOrder(std::vector<DiskFolder> disks);

// A folder of a volume as one listing gives it: its host entries and their
// DOS view, in DOS order. What the menu asks of the folder it starts in
// (its catalogue, the disks in it, the catalogue made for it) is answered
// from one listing: a collection of 16,000 folders is listed and named once.
struct ListedFolder {
  std::vector<host::DirEntry> entries;
  std::vector<dos::DosEntry> view;
};
// Lists a folder of a volume whose path a listing or a resolved DOS path
// gave, by its path below the root; false when it cannot be read.
bool ListFolder(const volume::Volume& volume, const std::string& relative, ListedFolder& out);

// The disks below a DOS directory ("A:\", "C:\CD"), in natural order;
// empty when there are none or the directory cannot be read. `looked`,
// when given, is told the count of disks found so far after each entry of
// the directory is looked at (for a line that shows a long scan). Past
// kJudgedAtOnce sub-folders, the sub-folders are listed unjudged, so that
// the chooser's first page does not wait for thousands of them.
inline constexpr std::size_t kJudgedAtOnce = 500;
// `listed`, when given, is that directory's listing (ListFolder); `peeks`,
// when given, gets the peeks held in memory of the directory's ZIPs that
// are no disks (for the catalogue made for it: MakeCatalogue).
std::vector<DiskFolder> FindDiskFolders(const dos::Drives& drives,
                                        const std::string& directory,
                                        const std::function<void(std::size_t)>& looked = {},
                                        const ListedFolder* listed = nullptr,
                                        ZipPeeks* peeks = nullptr);

// Shows "Reading disks... N" on the console's last row while a scan of
// disks takes long (after half a second), updated a few times a second; a
// quick scan shows nothing. The clock is read on each call.
class ScanProgress {
 public:
  explicit ScanProgress(console::Console& console)
      : console_(console), start_(std::chrono::steady_clock::now()) {}
  void operator()(std::size_t found);

 private:
  console::Console& console_;
  std::chrono::steady_clock::time_point start_, shown_{};
};

// The same for a folder of a volume, by its path below the root ("" the
// root): each volume file is opened and judged once for the bytes it
// names, however many entries name them.
std::vector<DiskFolder> FindDiskFoldersIn(const volume::Volume& volume,
                                          const std::string& relative,
                                          const std::function<void(std::size_t)>& looked = {},
                                          const ListedFolder* listed = nullptr,
                                          ZipPeeks* peeks = nullptr);

// Judges an unjudged folder of a volume: it becomes a disk folder, a
// collection of its own, or kNoDisk with a line saying so. Other disks are
// left as they are.
void JudgeFolder(const volume::Volume& v, DiskFolder& disk);

// Gives the state the chooser's lines, one per disk. A disk whose first
// line is unset has it read, when its line is first asked for, through the
// volume of the DOS directory `collection` on `drives` (both must outlive
// the state's lines; without drives such a line has no description).
// Returns the place in `disks` of table line 1 (0).
int FillChooser(MenuState& state, const std::vector<DiskFolder>& disks,
                const dos::Drives* drives = nullptr, const std::string& collection = "");

// Runs the browser over a disk's loaded catalogue (drawn from its first
// page) until the user leaves it: Enter on a "NAME\\" line of a catalogue
// made on the fly opens that sub-folder as a disk, and Esc there comes
// back. kBack for Esc in a disk opened from a chooser; otherwise the
// program is to end, with the ending in `disk`.
Flow BrowseDisk(MenuState& disk, Services& services);

// Runs the chooser over the disks found below the disk directory of a
// state whose catalogue is missing. Returns when the program is to end,
// or kBack for Esc in a nested chooser (state.fromChooser set).
Flow RunChooser(MenuState& state, Services& services, std::vector<DiskFolder> disks);

}  // namespace menu

#endif  // DISKMENU_MENU_COLLECTION_H_
