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
  (void)BrowseDisk(state, services);
}

}  // namespace menu
