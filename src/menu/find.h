// Finding a catalogue line by its text: the search line that "/" opens on
// row 25 of the browser, and the search that Enter there and "n" run.
#ifndef DISKMENU_MENU_FIND_H_
#define DISKMENU_MENU_FIND_H_

#include <string_view>

#include "menu/menu_state.h"

namespace menu {

// The first catalogue line after `after` (wrapping past lineCount to line
// 1, `after` itself last) that holds `text`, letters compared without
// regard to case; 0 when none does or text is empty. *wrapped says whether
// the search went past the last line to find it.
int FindLine(const MenuState& state, std::string_view text, int after,
             bool* wrapped);

// Opens the search line on row 25 and reads the text to find; Enter looks
// for it from the line after the cursor's and moves the cursor there, the
// page scrolled to show it. Esc, or an empty text, leaves everything as it
// was, with the hint line back. Returns true when row 25 holds a message
// (not found, or found past the end), which the browser replaces with the
// hint line at the next key.
bool AskAndFind(MenuState& state, console::Console& console);

// "n": the last search again, from the line after the cursor's; before
// any search, row 25 says how to start one. Returns as AskAndFind.
bool FindAgain(MenuState& state, console::Console& console);

}  // namespace menu

#endif  // DISKMENU_MENU_FIND_H_
