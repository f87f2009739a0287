// Collections: a folder or volume whose own folder holds no catalogue but
// whose sub-folders do (one level down, or two for layouts such as
// \DISKS\DISK001) is a set of disks. The chooser is a catalogue made on
// the fly, one line per disk folder, "DISK01    <the first non-blank line
// of its catalogue>", sorted by name, shown by the same browser with the
// same keys: Enter opens the disk of the line by its place in the list,
// Esc in that disk comes back to the chooser at the same page and row, Esc
// in the chooser leaves.
#ifndef DISKMENU_MENU_COLLECTION_H_
#define DISKMENU_MENU_COLLECTION_H_

#include <string>
#include <vector>

#include "menu/menu_state.h"

namespace menu {

struct DiskFolder {
  std::string name;      // the folder's DOS name: "DISK01"
  std::string path;      // DOS path below the collection: "DISKS\DISK01"
  std::string first_line;  // the first non-blank line of its catalogue
};

// The disk folders below a DOS directory ("A:\", "C:\CD"), sorted by name;
// empty when there are none or the directory cannot be read.
std::vector<DiskFolder> FindDiskFolders(const dos::Drives& drives,
                                        const std::string& directory);

// Fills the state's table with the chooser's lines: at most 500; beyond
// that the first line, beginning with a blank, says how many disks are
// not shown. Returns the place in `disks` of table line 1.
int FillChooser(MenuState& state, const std::vector<DiskFolder>& disks);

// Runs the chooser over the disks found below the disk directory of a
// state whose catalogue is missing. Returns when the program is to end.
void RunChooser(MenuState& state, Services& services,
                const std::vector<DiskFolder>& disks);

}  // namespace menu

#endif  // DISKMENU_MENU_COLLECTION_H_
