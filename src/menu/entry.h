// Entry resolution: which file a catalogue line names, and finding it on
// the disk.
//
// A line that begins with a blank describes and names nothing. A line that
// begins with "|" is a member of a group (the mark is not part of the
// name). A line ending in ")" names what stands in the last parentheses; any
// other line names the text before its first blank.
//
// Catalogues often end a description with a parenthesised word that is no
// file name ("Space game (v2.1)", "(EGA/VGA)", "(1991)"). When the word in
// the parentheses finds no file, the line's leading name is tried instead,
// so such a line installs the file it begins with; a line whose
// parentheses name a file works as before.
#ifndef DISKMENU_MENU_ENTRY_H_
#define DISKMENU_MENU_ENTRY_H_

#include <optional>
#include <string_view>

#include "menu/menu_state.h"

namespace menu {

inline constexpr std::string_view kNoMatchMessage =
    "This line does not match a filename on the disk. Press any key to "
    "continue. ";
static_assert(kNoMatchMessage.size() == 76);

// Longest name a catalogue line can give.
inline constexpr int kMaxEntryName = 12;

struct EntryParse {
  bool group = false;              // the line began with "|"
  std::optional<base::Text> name;  // nullopt: the line names no file
  // For a line ending in ")" whose parentheses hold a name: the name before
  // the line's first blank, tried when the parenthesised one finds no file.
  std::optional<base::Text> leading_name;
};

// The name a catalogue line gives, as written there (any case, maybe
// without extension), under the line grammar above.
EntryParse ParseEntryLine(std::string_view line);

// Takes the name from table entry selectedLine (setting groupFlag and
// entryName) and searches for its file in the disk's directory on the home
// drive (foundName), falling back to the leading name when the
// parenthesised one finds nothing. False when the line names no file or no
// file matches.
bool ResolveEntry(MenuState& state, Services& services);

// The message that a line matches no file, in reverse video on the row
// above the cursor (on row 1 when the cursor is on row 1), then a wait for
// any key. Forgets the destination. kEnd only when no key can come.
Flow ShowNoMatch(MenuState& state, Services& services);

}  // namespace menu

#endif  // DISKMENU_MENU_ENTRY_H_
