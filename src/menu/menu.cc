#include "menu/menu.h"

#include "menu/browser.h"
#include "menu/catalogue.h"
#include "menu/collection.h"

namespace menu {

void Run(MenuState& state, Services& services) {
  switch (LoadCatalogue(state, services)) {
    case Flow::kContinue:
      break;
    case Flow::kOpen:
      (void)RunChooser(state, services,
                       FindDiskFolders(services.dos.drives(), state.diskDirectory));
      return;
    default:
      return;
  }
  state.topLine = 1;
  DrawPage(state, services.console);
  state.cursorRow = 1;
  RunBrowser(state, services);
}

}  // namespace menu
