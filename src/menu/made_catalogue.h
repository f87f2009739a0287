// A catalogue made on the fly for a disk that has none: most shareware
// disks and CD compilations were made by others than the distributor whose
// catalogue format the menu reads, and carry FILES.BBS, DESCRIPT.ION or a
// FILE_ID.DIZ inside each archive instead. The lines follow the rules of a
// catalogue read from the disk, so the browser shows them with the same
// keys and Enter resolves them the same way:
//
//   line 1: " Files on DISK07 (no -DIRLIST; descriptions from FILE_ID.DIZ)",
//           beginning with a blank (Enter there finds no file);
//   "NAME\" for each sub-folder that holds files: Enter opens it as a disk;
//   one line per file of the folder, sorted by name: the DOS name padded to
//   13 columns, then its description, the further lines of a FILE_ID.DIZ
//   below it as lines that begin with blanks.
//
// A file's description is its line in the folder's FILES.BBS or
// DESCRIPT.ION, else the first non-blank line of the FILE_ID.DIZ (or
// DESC.SDI) inside the archive (read through the extractors' own decoders,
// at most 64 KB of it), else the first line of a ZIP's comment, else its
// size and date: the date the disk keeps for the file (volume.h), or for an
// archive on a volume that keeps none the date of its newest member. A
// damaged archive reads "(damaged archive)". A ZIP is read as little as
// possible: its directory's first members and the DIZ member only
// (menu/zip_peek.h), so one of 60,000 members costs what a small one does.
#ifndef DISKMENU_MENU_MADE_CATALOGUE_H_
#define DISKMENU_MENU_MADE_CATALOGUE_H_

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_name.h"
#include "menu/zip_peek.h"
#include "volume/volume.h"

namespace menu {

// Whether a DOS name is one that makes a disk of its folder: an archive of a
// format the interpreter unpacks, a self-extractor or a DOS program (.EXE,
// .COM, .BAT).
bool IsInstallableName(std::string_view dos_name);

// Text cut into lines as a catalogue file is read: lines end at CR, LF or
// CR LF, and Ctrl-Z ends the text.
std::vector<std::string> TextLines(std::string_view bytes);

// A DOS date as year, month and day: "1993-04-05".
std::string DosDateText(std::uint16_t dos_date);

// Whether a line of a made catalogue names a sub-folder ("GAMES\").
bool IsFolderLine(std::string_view line);

// The catalogue of the folder `relative` of a volume, named `disk_name` in
// its title; empty when the folder holds no installable file. Files past
// the first `max_lines` lines (the table's size) are not described.
// `view`, when given, is the folder's DOS view, listed already; `peeks`
// peeks taken already at its ZIPs, by their paths below the root, which
// describe them without reading them again.
std::vector<std::string> MakeCatalogue(const volume::Volume& volume, const std::string& relative,
                                       const std::string& disk_name,
                                       std::size_t max_lines = SIZE_MAX,
                                       const std::vector<dos::DosEntry>* view = nullptr,
                                       const ZipPeeks* peeks = nullptr);

}  // namespace menu

#endif  // DISKMENU_MENU_MADE_CATALOGUE_H_
