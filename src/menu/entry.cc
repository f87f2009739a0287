#include "menu/entry.h"

namespace menu {

EntryParse ParseEntryLine(std::string_view line) {
  EntryParse parse;
  if (base::Left(line, 1) == " ") return parse;
  parse.group = base::Left(line, 1) == "|";
  base::Text work = parse.group ? base::Mid(line, 2) : base::Text(line);
  if (work.empty()) return parse;

  base::Text name;
  const int length = static_cast<int>(work.size());
  if (base::Right(work, 1) == ")") {
    // The search starts one further back than the character before ")",
    // so a parenthesised name has at least one character, and it stops at
    // position 2: a "(" that opens the line does not count.
    int open = 0;
    for (int p = length - 2; p >= 2; --p) {
      if (base::Mid(work, p, 1) == "(") {
        open = p;
        break;
      }
    }
    if (open == 0) return parse;
    name = base::Mid(work, open + 1, length - open - 1);
  } else {
    const int blank = base::Instr(work, " ");
    if (blank == 1 || blank > kMaxEntryName + 1) return parse;
    name = blank == 0 ? work : base::Left(work, blank - 1);
  }
  if (static_cast<int>(name.size()) > kMaxEntryName) return parse;
  parse.name = std::move(name);
  return parse;
}

bool ResolveEntry(MenuState& state, Services& services) {
  dos::Dos& dos = services.dos;
  const std::string_view line = CatalogueLine(state, state.selectedLine);
  EntryParse parse = ParseEntryLine(line);
  // A description line is turned down before the group mark is looked at.
  if (base::Left(line, 1) != " ") {
    state.groupFlag = parse.group ? base::kTrue : base::kFalse;
  }
  if (!parse.name) return false;
  state.entryName = *parse.name;

  dos.SelectDrive(state.homeDrive);
  // An installation onto the home drive leaves the destination current
  // there; the disk's files are still in the disk's own directory.
  if (!state.diskDirectory.empty() &&
      dos.CurrentDirectory() != state.diskDirectory) {
    dos.ChangeDirectory(state.diskDirectory);
  }

  // A name without extension finds the file whatever its extension.
  base::Text pattern = state.entryName;
  if (base::Instr(pattern, ".") == 0) pattern += "*.*";
  base::Text found = dos.FindFirst(pattern);
  if (found.empty()) return false;
  state.foundName = found;
  return true;
}

Flow ShowNoMatch(MenuState& state, Services& services) {
  console::Console& console = services.console;
  int row = console.CursorRow() - 1;
  if (row < 1) row = 1;
  console.PutText(kNoMatchMessage, row, 1, console::kReverse);
  base::Text key = WaitForKey(console);
  state.targetDrive.clear();
  return key.empty() ? Flow::kEnd : Flow::kContinue;
}

}  // namespace menu
