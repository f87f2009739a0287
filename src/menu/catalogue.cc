#include "menu/catalogue.h"

#include "menu/collection.h"

namespace menu {

void ReturnToDisk(const MenuState& state, dos::Dos& dos) {
  dos.SelectDrive(state.homeDrive);
  if (!state.diskDirectory.empty() && dos.CurrentDirectory() != state.diskDirectory) {
    dos.ChangeDirectory(state.diskDirectory);
  }
}

Flow LoadCatalogue(MenuState& state, Services& services) {
  console::Console& console = services.console;
  dos::Dos& dos = services.dos;

  state.commandTail = dos.CommandTail();
  if (!state.commandTail.empty()) dos.SelectDrive(state.commandTail);

  // After the selection, so the home drive is the one the argument named
  // (or the drive that was current when it named none).
  state.diskDirectory = dos.CurrentDirectory();
  state.homeDrive = base::Left(state.diskDirectory, 2);

  console.ClearScreen();

  if (dos.FindFirst(kCatalogueName).empty()) {
    // Folders below that hold catalogues make this a collection of disks.
    if (!FindDiskFolders(dos.drives(), state.diskDirectory).empty()) return Flow::kOpen;
    console.PrintText("-DIRLIST is not on the drive ");
    console.PrintLine(state.commandTail);
    state.ending = Ending::kNoCatalogue;
    return Flow::kEnd;
  }

  dos.OpenInput(kCatalogueName, 1);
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
