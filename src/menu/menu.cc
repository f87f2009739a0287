#include "menu/menu.h"

#include "menu/browser.h"
#include "menu/catalogue.h"
#include "menu/collection.h"

namespace menu {

void Run(MenuState& state, Services& services) {
  if (LoadCatalogue(state, services) == Flow::kEnd) {
    // No catalogue of its own: a collection of disks, when folders below
    // hold catalogues.
    std::vector<DiskFolder> disks = FindDiskFolders(services.dos.drives(), state.diskDirectory);
    if (!disks.empty()) RunChooser(state, services, disks);
    return;
  }
  state.topLine = 1;
  DrawPage(state, services.console);
  state.cursorRow = 1;
  RunBrowser(state, services);
}

}  // namespace menu
