// The catalogue browser: 23 catalogue lines a page with two hint lines in
// reverse video below, the text cursor at the left edge marking the line
// that Enter installs.
#ifndef DISKMENU_MENU_BROWSER_H_
#define DISKMENU_MENU_BROWSER_H_

#include <string_view>

#include "menu/menu_state.h"

namespace menu {

inline constexpr std::string_view kCreditNotice = "(the diskmenu program)";
inline constexpr std::string_view kHintLine1 =
    " Use the cursor keys to view all of the descriptions."
    "   (the diskmenu program) ";
inline constexpr std::string_view kHintLine2 =
    " Point to a file name (or first name in a list) and press Enter to "
    "install it. ";

// The chooser's own hint lines: Esc leaves the first chooser and goes back
// from a nested one (or from a disk opened from a chooser).
inline constexpr std::string_view kChooserHint1 =
    " Use the cursor keys to view all of the disks.          (the diskmenu program) ";
inline constexpr std::string_view kChooserHintLeave =
    " Point to a disk and press Enter to open it. Esc leaves. F1 lists the keys.    ";
inline constexpr std::string_view kChooserHintBack =
    " Point to a disk and press Enter to open it. Esc goes back. F1 lists the keys. ";

// Both hints leave column 80 alone; the notice takes its 22 characters.
static_assert(kCreditNotice.size() == 22);
static_assert(kHintLine1.size() == 79);
static_assert(kHintLine2.size() == 79);
static_assert(kHintLine1.substr(56, 22) == kCreditNotice);
static_assert(kChooserHint1.size() == 79 && kChooserHint1.substr(56, 22) == kCreditNotice);
static_assert(kChooserHintLeave.size() == 79 && kChooserHintBack.size() == 79);

// Clears the screen and draws entries topLine .. topLine + 22 (no further
// than lineCount) on rows 1 to 23, then the hint lines on rows 24 and 25.
void DrawPage(const MenuState& state, console::Console& console);

// Draws the hint lines on rows 24 and 25 (after the search line or one of
// its messages took row 25).
void DrawHints(const MenuState& state, console::Console& console);

// The key loop: cursor keys, page keys, Enter (the installer) and Esc.
// Returns kEnd when the program is to end (Esc, or "e" after an
// installation), never kContinue.
Flow RunBrowser(MenuState& state, Services& services);

}  // namespace menu

#endif  // DISKMENU_MENU_BROWSER_H_
