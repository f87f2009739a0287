#include "menu/installer.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_formats.h"
#include "dos/dos_name.h"
#include "menu/entry.h"
#include "menu/viewer.h"

namespace menu {
namespace {

// DOS takes a path of at most 79 characters (an 80-byte buffer and its 0).
constexpr std::size_t kMaxDosPath = 79;

enum class Answer { kNone, kGiven, kUnusable };

// A notice cut into screen rows at the blanks between its words, so that
// no word is split between rows (a word longer than a row is cut).
std::vector<std::string> NoticeRows(std::string_view notice) {
  std::vector<std::string> rows;
  const std::size_t width = console::kColumns;
  while (notice.size() > width) {
    std::size_t cut = notice.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = width;
    rows.emplace_back(notice.substr(0, cut));
    notice.remove_prefix(cut);
    while (!notice.empty() && notice.front() == ' ') notice.remove_prefix(1);
  }
  if (!notice.empty()) rows.emplace_back(notice);
  return rows;
}

// One round of the destination question. notice, when not empty, says why
// the previous answer could not be used; it stands on row 3 while the user
// types and is blanked before the command's output begins there.
Answer AskDestination(MenuState& state, console::Console& console,
                      std::string_view notice) {
  console.ClearScreen();
  console.PrintLine(state.entryName);
  console.PutText(kDestinationQuestion, 2, 1, console::kNormal);
  // The notice from row 3 on, a long one over the rows below it.
  const std::vector<std::string> rows = NoticeRows(notice);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    console.PutText(rows[i], 3 + static_cast<int>(i), 1, console::kNormal);
  }
  console.Locate(2, 50);
  base::Text answer = console.ReadLine();
  if (!rows.empty() && console.CursorRow() == 3) {
    console.PutText(std::string(rows.size() * console::kColumns, ' '), 3, 1,
                    console::kNormal);
  }

  // Blanks typed before the drive letter do not count.
  const std::size_t first = answer.find_first_not_of(' ');
  answer.erase(0, first == base::Text::npos ? answer.size() : first);
  if (answer.empty()) return Answer::kNone;
  if (answer.size() == 1) {
    state.targetDrive = answer + ":";
    state.targetPath.clear();
    return Answer::kGiven;
  }
  if (base::Mid(answer, 2, 1) == ":") {
    state.targetDrive = base::Left(answer, 2);
    state.targetPath = base::Mid(answer, 3);
    return Answer::kGiven;
  }
  return Answer::kUnusable;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The paths of the levels of an absolute path: "\\A\\B" gives "\\A" and
// "\\A\\B". DOS takes "/" between levels as well as "\\".
std::vector<std::string_view> Levels(std::string_view path) {
  std::vector<std::string_view> levels;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if ((i == path.size() || IsSeparator(path[i])) && !IsSeparator(path[i - 1])) {
      levels.push_back(path.substr(0, i));
    }
  }
  return levels;
}

// Why a drive letter typed as the destination names no usable drive.
std::string DriveProblem(const dos::Drives& drives, char typed) {
  const char letter = static_cast<char>(base::Ucase(std::string(1, typed))[0]);
  if (letter < 'A' || letter > 'Z') {
    return "A drive is a letter from A to Z.";
  }
  const std::string drive = std::string(1, letter) + ":";
  if (!drives.Mapped(letter)) {
    return dos::NotMappedText(letter) + ".";
  }
  if (const int err = drives.RootMakeError(letter)) {
    return "The folder of drive " + drive + ", " + drives.Root(letter) +
           ", cannot be made: " + std::strerror(err) + ".";
  }
  return "The folder of drive " + drive + ", " + drives.Root(letter) +
         ", does not exist.";
}

// Why a path cannot be a destination on the current drive, found before
// anything is made: a name DOS would refuse, a level that a file holds, a
// path too long for DOS. Empty when every level exists or can be made.
std::string PathProblem(dos::Dos& dos, std::string_view path) {
  if (path.size() > kMaxDosPath) {
    return "The path is longer than " + std::to_string(kMaxDosPath) +
           " characters.";
  }
  for (std::string_view level : Levels(path)) {
    const std::string_view name =
        level.substr(level.find_last_of("\\/") + 1);
    if (name == "." || name == "..") continue;
    for (const char ch : name) {
      const auto c = static_cast<unsigned char>(ch);
      if (c == ' ') return "A DOS name cannot hold a blank.";
      if (c < 32 || c == 127) return "A DOS name cannot hold a control character.";
      if (c != '.' && !dos::IsDosNameChar(c)) {
        return "A DOS name cannot hold \"" + std::string(1, ch) + "\".";
      }
    }
  }
  for (std::string_view level : Levels(path)) {
    const dos::Resolved place = dos.drives().Resolve(level);
    // A missing level: it and those below it are to be made.
    if (place.error != 0 || !place.exists) break;
    if (!place.is_directory) {
      return std::string(1, place.drive) + ":" + place.dos_path + " is a file.";
    }
  }
  return {};
}

// Why MakeDirectory failed, from its error number.
std::string MakeProblem(int error) {
  switch (error) {
    case base::kWriteProtected:
      return "The file system there is read-only.";
    case base::kAccessDenied:
      return "The folder cannot be made there: access denied.";
    case base::kDiskFull:
      return "The folder cannot be made: the disk is full.";
    default:
      return "The folder cannot be made (DOS error " + std::to_string(error) +
             ").";
  }
}

// Makes each missing level of the path in turn, from the top. The error
// number of the first that cannot be made, or 0. A level whose typed name
// is longer than DOS takes is made under the name cut to 8.3, which adds
// "NAME is made as CUT" to *cut.
int MakeMissingLevels(dos::Dos& dos, std::string_view path,
                      std::vector<std::string>* cut) {
  for (std::string_view level : Levels(path)) {
    const dos::Resolved place = dos.drives().Resolve(level);
    if (place.error == 0 && place.exists) continue;
    dos.MakeDirectory(level);
    if (const int err = dos.error().value()) return err;
    const std::string_view name = level.substr(level.find_last_of("\\/") + 1);
    if (const std::optional<std::string> made = dos::CutToDosName(name)) {
      cut->push_back(std::string(name) + " is made as " + base::Ucase(*made));
    }
  }
  return 0;
}

// Makes targetDrive and targetPath current, creating the levels that are
// missing; *cut gets a line for each level made under a name cut to 8.3.
// When the destination cannot be used, returns why (and nothing has been
// made: the whole path is checked first); the installation must then not
// run wherever happens to be current.
std::optional<std::string> EnterDestination(MenuState& state, dos::Dos& dos,
                                            std::vector<std::string>* cut) {
  dos.SelectDrive(state.targetDrive);
  if (base::Ucase(base::Left(state.targetDrive, 1)) !=
      base::Text(1, dos.drives().current())) {
    return DriveProblem(dos.drives(), state.targetDrive[0]);
  }
  if (state.targetPath.empty()) return std::nullopt;

  dos.ChangeDirectory("\\");
  // A second drive prefix typed in the path is dropped.
  if (base::Mid(state.targetPath, 2, 1) == ":") {
    state.targetPath = base::Mid(state.targetPath, 3);
  }
  if (base::Left(state.targetPath, 1) != "\\") {
    state.targetPath = "\\" + state.targetPath;
  }
  std::string problem = PathProblem(dos, state.targetPath);
  if (!problem.empty()) return problem;
  if (dos.drives().ReadOnly(dos.drives().current()) &&
      !dos.drives().Resolve(state.targetPath).exists) {
    return "Drive " + std::string(1, dos.drives().current()) + ": is read-only.";
  }
  if (const int err = MakeMissingLevels(dos, state.targetPath, cut)) {
    return MakeProblem(err);
  }
  dos.ChangeDirectory(state.targetPath);
  if (dos.error().value() != 0) return "The folder cannot be reached.";
  return std::nullopt;
}

// How the command names the disk's file. With the destination on another
// drive the home drive's current directory is still the disk's, and the
// drive alone is enough; on the home drive itself the destination is
// current there now, so the file needs its full path.
base::Text DiskFile(const MenuState& state, dos::Dos& dos) {
  const bool on_home_drive =
      base::Left(state.homeDrive, 1) == base::Text(1, dos.drives().current());
  if (!on_home_drive || state.diskDirectory.empty()) {
    return state.homeDrive + state.foundName;
  }
  base::Text path = state.diskDirectory;
  if (base::Right(path, 1) != "\\") path += "\\";
  return path + state.foundName;
}

// After a command that reported a failure, its messages (a member not
// kept, a full disk) are on the screen; the viewer would clear them at
// once, so the user gets to read them first. Keys typed ahead, and one
// preloaded for a self-extractor that never read it, are dropped so that
// none of them answers the pause. kEnd when the terminal is gone.
Flow PauseAfterFailure(std::string_view failure, console::Console& console) {
  console.PrintLine("");
  console.PrintText("Command failed: " + std::string(failure) +
                    ". Press any key to continue. ");
  console.keys().Replace({});
  console.terminal().DiscardInput();
  return WaitForKey(console).empty() ? Flow::kEnd : Flow::kContinue;
}

// Runs the command for foundName in the destination. What went wrong shows
// in the command's own output; when the screen is cleared next (the
// viewer), a failure first waits for a key.
Flow InstallFile(MenuState& state, Services& services) {
  state.docFlag = base::kTrue;
  const InstallWay way = InstallWayOf(state.foundName);
  const base::Text command =
      InstallCommand(state.foundName, DiskFile(state, services.dos));
  if (way == InstallWay::kSelfExtractor) {
    services.launcher.StuffKeys(kSelfExtractorKeys);
  }
  services.launcher.RunCommand(command);
  if (way == InstallWay::kCopy) state.docFlag = base::kFalse;
  // A plain copy alone ends in the notice, printed below its output.
  const std::string& failure = services.launcher.last_failure();
  if (!failure.empty() &&
      (way != InstallWay::kCopy || state.groupFlag != base::kFalse)) {
    return PauseAfterFailure(failure, services.console);
  }
  return Flow::kContinue;
}

}  // namespace

InstallWay InstallWayOf(std::string_view found_name) {
  const base::Text end5 = base::Right(found_name, 5);
  if (end5 == "@.COM" || end5 == "@.EXE") return InstallWay::kSelfExtractor;
  if (archives::FormatOfFileName(found_name) != nullptr) return InstallWay::kArchive;
  return InstallWay::kCopy;
}

base::Text InstallCommand(std::string_view found_name,
                          std::string_view disk_file) {
  const base::Text file(disk_file);
  switch (InstallWayOf(found_name)) {
    case InstallWay::kSelfExtractor:
      return file;
    case InstallWay::kArchive:
      return archives::ExtractCommandLine(*archives::FormatOfFileName(found_name), file);
    case InstallWay::kCopy:
      break;
  }
  return "copy " + file;
}

Flow RunInstaller(MenuState& state, Services& services) {
  // One pass for each member of a group.
  for (;;) {
    if (!ResolveEntry(state, services)) return ShowNoMatch(state, services);

    // Asked once per selection: later members find targetDrive set.
    base::Text notice;
    std::vector<std::string> cut;
    for (;;) {
      if (state.targetDrive.empty()) {
        const Answer answer = AskDestination(state, services.console, notice);
        notice.clear();
        if (answer == Answer::kNone) return Flow::kContinue;
        if (answer == Answer::kUnusable) {
          notice = base::Text(kNoDriveNotice);
          continue;
        }
      }
      const std::optional<std::string> problem =
          EnterDestination(state, services.dos, &cut);
      if (!problem) break;
      cut.clear();
      notice = "Cannot use " + state.targetDrive + state.targetPath +
               " as the destination. " + *problem;
      state.targetDrive.clear();
      state.targetPath.clear();
    }

    // Said once, below the question, before the command's output.
    for (const std::string& line : cut) services.console.PrintLine(line);
    if (InstallFile(state, services) == Flow::kEnd) return Flow::kEnd;

    if (state.groupFlag != base::kFalse &&
        base::Left(CatalogueLine(state, state.selectedLine + 1), 1) == "|") {
      ++state.selectedLine;
      continue;
    }
    return OfferDocumentation(state, services);
  }
}

}  // namespace menu
