// The catalogue menu from start to end: the catalogue loaded, then the
// browser until the user leaves.
#ifndef DISKMENU_MENU_MENU_H_
#define DISKMENU_MENU_MENU_H_

#include "menu/menu_state.h"

namespace menu {

// Runs the menu. Returns when the program is to end (missing catalogue,
// Esc, "e" at the closing prompt, or the terminal gone); the caller then
// ends the program, leaving the screen and the current drive and directory
// as the menu left them.
void Run(MenuState& state, Services& services);

}  // namespace menu

#endif  // DISKMENU_MENU_MENU_H_
