// Installation: the destination question, the destination directory, the
// command that unpacks or copies the file there, group members one after
// the other, then the documentation viewer or the notice.
#ifndef DISKMENU_MENU_INSTALLER_H_
#define DISKMENU_MENU_INSTALLER_H_

#include <string_view>

#include "menu/menu_state.h"

namespace menu {

inline constexpr std::string_view kDestinationQuestion =
    "To which drive and path? (example: C:\\TEST\\SUB1) ";
static_assert(kDestinationQuestion.size() == 49);
// Row 3 when the question is asked again because the answer began with no
// drive.
inline constexpr std::string_view kNoDriveNotice =
    "Give a drive letter and a colon first, such as C:\\GAMES";

// The keystroke a self-extracting archive is to find waiting: character
// code 0 with scan code 121 ("y").
inline constexpr std::string_view kSelfExtractorKeys{"\0y", 2};

// How a file is installed: run (a self-extractor), unpacked by the command
// of its archive format, or copied.
enum class InstallWay { kSelfExtractor, kArchive, kCopy };

// By the ending of foundName, which comes from the search in upper case:
// "@.COM" and "@.EXE" first, then the endings of the archive formats.
InstallWay InstallWayOf(std::string_view found_name);

// The installer's entry from the browser, with selectedLine set. Returns
// kContinue to go back to the browser (no match, no destination given, or
// "m" at the closing prompt) and kEnd when the program is to end.
Flow RunInstaller(MenuState& state, Services& services);

// The command line that installs foundName, chosen by its ending: the file
// itself for "@.COM"/"@.EXE", the extraction command of the archive format
// the ending names (archive/archive_formats.h: PKUNZIP, LHA x, ARCE, ARJ x), or
// copy. disk_file is how the command names the disk's file ("A:GAME.ZIP").
base::Text InstallCommand(std::string_view found_name,
                          std::string_view disk_file);

}  // namespace menu

#endif  // DISKMENU_MENU_INSTALLER_H_
