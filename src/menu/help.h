// The help screen that F1 and "?" show over the browser and the chooser:
// every key of both, and what Enter does on each kind of catalogue line.
#ifndef DISKMENU_MENU_HELP_H_
#define DISKMENU_MENU_HELP_H_

#include <array>
#include <string_view>

#include "menu/menu_state.h"

namespace menu {

// Rows 1 to 23 of the help screen, written in normal text; row 25 holds
// kHelpPrompt in reverse video.
inline constexpr std::array<std::string_view, 23> kHelpLines = {
    " Keys of the catalogue and of the chooser of disks",
    "",
    "   Up, Down              move the cursor; the list scrolls at the page's edges",
    "   Page Up, Page Down    the previous or next 23 lines",
    "   Home, End             the first or the last line",
    "   /                     find a text: type it, Enter finds it, Esc cancels",
    "   n                     find the same text again, further down",
    "   F3, v                 what Enter would do on the line, asking nothing",
    "   F1, ?                 this help",
    "   Esc                   leave (a disk opened from the chooser: back to it)",
    "   Ctrl-C, Ctrl-Z        end the program; suspend it (fg brings it back)",
    "",
    " What Enter does",
    "",
    "   on a file line        GAME.ZIP  A game: finds GAME.ZIP on the disk, asks",
    "                         where to install it, then unpacks or copies it there",
    "   on a group line       |PART1.ZIP ...: installs that file and every | line",
    "                         right after it, into one destination",
    "   on a title line       a line that begins with a blank names no file:",
    "                         Enter says so and nothing is installed",
    "   in the chooser        opens the disk of the line",
    "",
    " The destination is a drive and a folder: C:\\GAMES. An empty answer goes back.",
};
inline constexpr std::string_view kHelpPrompt =
    " Press any key to go back. ";

// Every help line fits a row.
constexpr bool HelpLinesFit() {
  for (std::string_view line : kHelpLines) {
    if (line.size() > 79) return false;
  }
  return true;
}
static_assert(HelpLinesFit());

// Shows the help screen until a key comes, then draws the page again with
// the cursor where it was. kEnd when no key can come any more.
Flow ShowHelp(const MenuState& state, console::Console& console);

}  // namespace menu

#endif  // DISKMENU_MENU_HELP_H_
