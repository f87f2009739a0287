#include "menu/menu.h"

#include "menu/browser.h"
#include "menu/catalogue.h"

namespace menu {

void Run(MenuState& state, Services& services) {
  if (LoadCatalogue(state, services) == Flow::kEnd) return;
  state.topLine = 1;
  DrawPage(state, services.console);
  state.cursorRow = 1;
  RunBrowser(state, services);
}

}  // namespace menu
