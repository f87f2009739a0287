// What Enter would do on a catalogue line, shown without asking anything
// (F3 and "v" in the browser): the file the line finds, how it would be
// installed and the command that would run, and for an archive or a
// self-extractor its members, their total and the text of its FILE_ID.DIZ;
// for a group line the same for each file of the group Enter would
// install. Paged as the viewer pages a file; the page is drawn again
// afterwards with the cursor where it was.
//
// The members come from the archive listing diskmenu-cmd lists with
// (archive/archive_listing.h), read in place through the disk's volume; a
// damaged archive lists what could be read and says why the rest could not.
#ifndef DISKMENU_MENU_PREVIEW_H_
#define DISKMENU_MENU_PREVIEW_H_

#include <vector>

#include "menu/menu_state.h"

namespace menu {

// The most of a FILE_ID.DIZ that is shown (the description is meant to be
// ten lines of 45 characters).
inline constexpr std::size_t kMaxDescription = 4096;

// The preview of the line at state.selectedLine, one text per screen line.
// Resolves the line as Enter does (the home drive is made current again);
// the installer's fields (entryName, foundName, groupFlag) are left as
// they were.
std::vector<base::Text> PreviewLines(MenuState& state, Services& services);

// F3 and "v": PreviewLines of the cursor's line, 24 lines a page with the
// viewer's pause after each; Esc or Q at a pause stops. Then the page is
// drawn again. kEnd only when no key can come.
Flow ShowPreview(MenuState& state, Services& services);

}  // namespace menu

#endif  // DISKMENU_MENU_PREVIEW_H_
