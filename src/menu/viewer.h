// After an installation: the destination's listing with advice on where
// documentation is found and a pager for text files, or a short notice when
// a single file was copied; then the closing prompt.
#ifndef DISKMENU_MENU_VIEWER_H_
#define DISKMENU_MENU_VIEWER_H_

#include <array>
#include <string_view>

#include "menu/menu_state.h"

namespace menu {

inline constexpr std::array<std::string_view, 6> kAdviceLines = {
    "The documentation for this program may be in text files on the disk.",
    "Look for files with READ ME in the name or with file extensions of",
    "  .DOC  .TXT  .MAN  .MNL  .PRN",
    "You can print these files by COPYing the file to PRN at the DOS prompt.",
    "To view a file on screen, enter its complete name now (eg: READ.ME).",
    "NOTE: Files with .COM or .EXE extensions (eg: README.COM) must be run "
    "in DOS.",
};
inline constexpr std::string_view kFileQuestion =
    "Enter name of file to view or press Enter for none: ";
inline constexpr std::string_view kPagePrompt =
    "Press Enter to continue, Q to quit. ";
inline constexpr std::string_view kNoDocumentation1 =
    "There is no documentation file for this file or program.";
inline constexpr std::string_view kNoDocumentation2 =
    "(Or it may be an archive of a type not supported by this program.)";
inline constexpr std::string_view kClosingPrompt =
    "Install more programs or exit? (m/e) ";

// Text lines on a viewer page (rows 1 to 24; row 25 holds the pause).
inline constexpr int kViewerPageLines = 24;

// Pages through text file `name` as file 1, 24 lines a page with a pause
// after each page and at the end; "Q" or "q" at a pause stops. kEnd only
// when no key can come.
Flow ViewFile(std::string_view name, Services& services);

// The documentation viewer when groupFlag or docFlag is set, the notice
// otherwise, then the closing prompt. kContinue after "m" (home drive and
// disk directory current again, destination forgotten), kEnd after "e"
// (the destination stays current).
Flow OfferDocumentation(MenuState& state, Services& services);

}  // namespace menu

#endif  // DISKMENU_MENU_VIEWER_H_
