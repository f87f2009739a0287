// The names stored in archives, checked before anything is written: a
// member may only land inside the extraction folder, under the name it was
// stored with: CP437 converted to UTF-8, or, for a name an archiver on
// Unix stored in UTF-8, that UTF-8 name itself, so that names CP437 cannot
// show (Polish letters, CJK) stay as different on the host as they were
// where they were made. Names that are absolute, carry a
// drive letter, climb out with "..", hold control characters (a terminal
// escape sequence, say) or are empty are refused with a reason.
#ifndef DISKMENU_ARCHIVE_MEMBER_NAME_H_
#define DISKMENU_ARCHIVE_MEMBER_NAME_H_

#include <string>
#include <string_view>
#include <vector>

namespace archives {

struct MemberName {
  std::vector<std::string> dirs;  // host folder names, outermost first
  std::string file;               // host file name; empty for a folder entry
  std::string shown;              // for messages: "SUBDIR\HELLO.TXT"
};

// Checks a stored name (CP437) whose folders are separated by '/' or '\'.
// A folder entry (is_folder, or a name ending in a separator) gives an
// empty file. keep_folders false keeps only the last component (the
// folders of the name are still checked). `utf8`, when not empty, is the
// same name as the archive stored it in UTF-8 (Utf8StoredName, its
// separators where `stored` has them): the host names are its components,
// which must hold no terminal control and fit the host. Returns "" on
// success, or why it is refused.
std::string CheckMemberName(std::string_view stored, bool is_folder,
                            bool keep_folders, MemberName& out,
                            std::string_view utf8 = {});
// CheckMemberName as the extractors apply it, and their tests with them: a
// file entry whose name ends in a separator names a folder, and is refused
// ("a file entry with a folder's name"): taken as a folder, its data would
// be lost without a word.
std::string CheckMember(std::string_view stored, bool is_folder, bool keep_folders,
                        MemberName& out, std::string_view utf8 = {});

// A stored name as the CP437 bytes the rest of the run works with: a name
// stored by an archiver on Unix that is well-formed UTF-8 is UTF-8 (the
// host's name as it was); any other name is CP437, as DOS archivers wrote
// it.
std::string Cp437StoredName(std::string_view stored, bool made_on_unix);
// The same stored name as the host keeps it: the name itself when
// Cp437StoredName took it as UTF-8, "" when it is CP437.
std::string Utf8StoredName(std::string_view stored, bool made_on_unix);

// The stored name made safe to print, in the form every line of a run
// shows names ("DIR2\X.TXT", as MemberName::shown): CP437 to UTF-8, '/'
// between folders shown as '\', control characters shown as '?'.
std::string PrintableName(std::string_view stored);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_MEMBER_NAME_H_
