// The catalogue menu's state and the services it works with.
//
// Everything the menu keeps for the whole run lives in one MenuState that is
// passed to each of its steps: the catalogue table, the browser's position,
// the home drive and the installer's destination and flags. The services are
// the console (screen and keyboard), DOS (drives, files, directories) and
// the launcher (outside commands and preloaded keys).
//
// Each step returns a Flow: kContinue goes on with the browser, kEnd asks
// the caller to end the program. The menu never ends the process itself;
// the program's entry calls EndProgram once everything has unwound, so
// every way out passes through one place.
#ifndef DISKMENU_MENU_MENU_STATE_H_
#define DISKMENU_MENU_MENU_STATE_H_

#include <array>
#include <memory>
#include <string_view>

#include "base/text.h"
#include "console/console.h"
#include "dos/dos.h"
#include "dos/launcher.h"

namespace menu {

// Catalogue lines held: entries 1 to 500.
inline constexpr int kTableSize = 500;
// Catalogue lines on one page (rows 1 to 23); rows 24 and 25 hold hints.
inline constexpr int kPageLines = 23;

// kOpen: Enter in the collections chooser; kBack: Esc in a disk opened
// from it.
enum class Flow { kContinue, kEnd, kOpen, kBack };

// How the run ended, for the program's exit status and the folder it
// leaves the shell in.
enum class Ending {
  kLeft,               // Esc, or no key can come any more
  kLeftInDestination,  // "e" at the closing question
  kNoCatalogue,        // the disk has no catalogue: the menu could not run
};

// Lines made as they are first asked for, for a table longer than 500
// lines whose lines cost a read each (the chooser of a large collection):
// Line(i) for 1 <= i <= lineCount, valid while the source lives.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual std::string_view Line(int index) const = 0;
};

struct MenuState {
  // Entry i holds catalogue line i without its line end; index 0 unused.
  std::array<base::Text, kTableSize + 1> catalogueTable;
  int lineCount = 0;
  // When set, the lines come from here instead of catalogueTable, and
  // lineCount may pass 500.
  std::shared_ptr<const LineSource> lines;
  Ending ending = Ending::kLeft;
  int topLine = 1;
  int cursorRow = 1;
  int selectedLine = 0;
  // "A:" style drive of the distribution disk, set once at start.
  base::Text homeDrive;
  // The disk's own directory at start ("A:\" or "C:\DISKS\DISK1"): the
  // place the disk's files are looked for and named from.
  base::Text diskDirectory;
  // The argument as given, only shown when the catalogue is missing.
  base::Text commandTail;
  // Destination: empty targetDrive means "not asked yet".
  base::Text targetDrive;
  base::Text targetPath;
  base::Truth groupFlag = base::kFalse;
  base::Truth docFlag = base::kFalse;
  // Name as written in the catalogue, and the file found for it on disk.
  base::Text entryName;
  base::Text foundName;
  // The text "/" last searched for, which "n" looks for again.
  base::Text lastSearch;
  // The cursor's line is drawn in reverse video (--highlight), for
  // terminals whose cursor is hard to see.
  bool highlight = false;
  // The table is the collections chooser; this disk was opened from it.
  bool chooser = false;
  bool fromChooser = false;
  // The table is a catalogue made on the fly: Enter on a "NAME\" line
  // opens that sub-folder as a disk.
  bool madeCatalogue = false;
};

struct Services {
  console::Console& console;
  dos::Dos& dos;
  dos::Launcher& launcher;
};

// Table entry `index`; every index outside 1..500 (1..lineCount for a
// line source) reads as the empty line.
inline std::string_view CatalogueLine(const MenuState& state, int index) {
  if (state.lines != nullptr) {
    return index >= 1 && index <= state.lineCount ? state.lines->Line(index) : std::string_view();
  }
  if (index < 1 || index > kTableSize) return {};
  return state.catalogueTable[static_cast<std::size_t>(index)];
}

// The menu's "ReadKey until it returns a key". WaitKey sleeps until a key
// arrives; an empty result means the terminal is gone and no key will ever
// come, which the callers take as the end of the program.
inline base::Text WaitForKey(console::Console& console) {
  return console.WaitKey();
}

}  // namespace menu

#endif  // DISKMENU_MENU_MENU_STATE_H_
