// Start-up: the disk's drive made current and remembered, the catalogue file
// "-dirlist" read into the table.
#ifndef DISKMENU_MENU_CATALOGUE_H_
#define DISKMENU_MENU_CATALOGUE_H_

#include <vector>

#include "menu/collection.h"
#include "menu/menu_state.h"

namespace menu {

// The catalogue file, looked up in the current directory of the home drive.
inline constexpr std::string_view kCatalogueName = "-dirlist";
// The same name in the characters plain ISO 9660 allows: what a CD's
// mastering tool stores for "-dirlist" when it keeps no long names. On a
// CD image it stands for a missing "-dirlist".
inline constexpr std::string_view kCdCatalogueName = "_dirlist";

// Whether a DOS name in a folder of the volume names its catalogue, and how
// strongly: 2 for "-DIRLIST", 1 for "_DIRLIST" on a CD image, 0 otherwise.
int CatalogueRank(const volume::Volume& volume, std::string_view dos_name);

// Selects the drive named by the command tail, remembers it as the home
// drive (and its current directory as the disk's directory), clears the
// screen and loads the catalogue: at most 500 lines, at least one.
// Returns kEnd after printing "-DIRLIST is not on the drive <tail>" when
// the catalogue is missing; kOpen, printing nothing, when it is missing but
// folders below hold catalogues (a collection: see collection.h);
// kContinue with the table loaded otherwise.
// For kOpen, `disks` (when given) gets the collection's disks, found once.
Flow LoadCatalogue(MenuState& state, Services& services,
                   std::vector<DiskFolder>* disks = nullptr);

// Makes the home drive current again and, when an installation onto it left
// a destination current there, the disk's directory: where the disk's files
// are looked up and where a later exit starts from.
void ReturnToDisk(const MenuState& state, dos::Dos& dos);

}  // namespace menu

#endif  // DISKMENU_MENU_CATALOGUE_H_
