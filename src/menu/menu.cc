#include "menu/menu.h"

#include "menu/browser.h"
#include "menu/catalogue.h"
#include "menu/collection.h"

#include <utility>

namespace menu {

void Run(MenuState& state, Services& services) {
  std::vector<DiskFolder> disks;
  switch (LoadCatalogue(state, services, &disks)) {
    case Flow::kContinue:
      break;
    case Flow::kOpen:
      (void)RunChooser(state, services, std::move(disks));
      return;
    default:
      return;
  }
  (void)BrowseDisk(state, services);
}

}  // namespace menu
