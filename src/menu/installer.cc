#include "menu/installer.h"

#include <string>

#include "menu/entry.h"
#include "menu/viewer.h"

namespace menu {
namespace {

enum class Kind { kSelfExtractor, kZip, kLzh, kArc, kArj, kCopy };

// Tested in this order; foundName comes from the search in upper case.
Kind KindOf(std::string_view found_name) {
  const base::Text end5 = base::Right(found_name, 5);
  const base::Text end4 = base::Right(found_name, 4);
  if (end5 == "@.COM" || end5 == "@.EXE") return Kind::kSelfExtractor;
  if (end4 == ".ZIP") return Kind::kZip;
  if (end4 == ".LZH") return Kind::kLzh;
  if (end4 == ".ARC") return Kind::kArc;
  if (end4 == ".ARJ") return Kind::kArj;
  return Kind::kCopy;
}

enum class Answer { kNone, kGiven, kUnusable };

// One round of the destination question. notice, when not empty, says why
// the previous answer could not be used; it stands on row 3 while the user
// types and is blanked before the command's output begins there.
Answer AskDestination(MenuState& state, console::Console& console,
                      std::string_view notice) {
  console.ClearScreen();
  console.PrintLine(state.entryName);
  console.PutText(kDestinationQuestion, 2, 1, console::kNormal);
  if (!notice.empty()) console.PutText(notice, 3, 1, console::kNormal);
  console.Locate(2, 50);
  base::Text answer = console.ReadLine();
  if (!notice.empty() && console.CursorRow() == 3) {
    console.PutText(std::string(console::kColumns, ' '), 3, 1,
                    console::kNormal);
  }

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

// MakeDirectory creates one level; each level of the path is made in turn,
// those that exist already failing harmlessly. DOS takes "/" between levels
// as well as "\\".
void MakeEveryLevel(dos::Dos& dos, std::string_view path) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (separator(path[i]) && !separator(path[i - 1])) {
      dos.MakeDirectory(path.substr(0, i));
    }
  }
  dos.MakeDirectory(path);
}

// Makes targetDrive and targetPath current, creating the directory when
// needed. False when the drive does not exist or the directory cannot be
// reached; then the installation must not run wherever happens to be
// current.
bool EnterDestination(MenuState& state, dos::Dos& dos) {
  dos.SelectDrive(state.targetDrive);
  if (base::Ucase(base::Left(state.targetDrive, 1)) !=
      base::Text(1, dos.drives().current())) {
    return false;
  }
  if (state.targetPath.empty()) return true;

  dos.ChangeDirectory("\\");
  // A second drive prefix typed in the path is dropped.
  if (base::Mid(state.targetPath, 2, 1) == ":") {
    state.targetPath = base::Mid(state.targetPath, 3);
  }
  if (base::Left(state.targetPath, 1) != "\\") {
    state.targetPath = "\\" + state.targetPath;
  }
  MakeEveryLevel(dos, state.targetPath);
  dos.ChangeDirectory(state.targetPath);
  return dos.error().value() == 0;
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
  const Kind kind = KindOf(state.foundName);
  const base::Text command =
      InstallCommand(state.foundName, DiskFile(state, services.dos));
  if (kind == Kind::kSelfExtractor) {
    services.launcher.StuffKeys(kSelfExtractorKeys);
  }
  services.launcher.RunCommand(command);
  if (kind == Kind::kCopy) state.docFlag = base::kFalse;
  // A plain copy alone ends in the notice, printed below its output.
  const std::string& failure = services.launcher.last_failure();
  if (!failure.empty() &&
      (kind != Kind::kCopy || state.groupFlag != base::kFalse)) {
    return PauseAfterFailure(failure, services.console);
  }
  return Flow::kContinue;
}

}  // namespace

base::Text InstallCommand(std::string_view found_name,
                          std::string_view disk_file) {
  const base::Text file(disk_file);
  switch (KindOf(found_name)) {
    case Kind::kSelfExtractor:
      return file;
    case Kind::kZip:
      return "PKUNZIP " + file;
    case Kind::kLzh:
      return "LHA x " + file;
    case Kind::kArc:
      return "ARCE " + file;
    case Kind::kArj:
      return "ARJ x " + file;
    case Kind::kCopy:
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
    for (;;) {
      if (state.targetDrive.empty()) {
        const Answer answer = AskDestination(state, services.console, notice);
        notice.clear();
        if (answer == Answer::kNone) return Flow::kContinue;
        if (answer == Answer::kUnusable) continue;
      }
      if (EnterDestination(state, services.dos)) break;
      notice = "Cannot use " + state.targetDrive + state.targetPath +
               " as the destination.";
      state.targetDrive.clear();
      state.targetPath.clear();
    }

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
