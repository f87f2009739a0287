#include "menu/entry.h"

#include "menu/catalogue.h"

namespace menu {
namespace {

// The text before the first blank of a working line, when it can be a name.
std::optional<base::Text> LeadingName(const base::Text& work) {
  const int blank = base::Instr(work, " ");
  if (blank == 1 || blank > kMaxEntryName + 1) return std::nullopt;
  base::Text name = blank == 0 ? work : base::Left(work, blank - 1);
  if (static_cast<int>(name.size()) > kMaxEntryName) return std::nullopt;
  return name;
}

// The file a name finds in the current directory of the current drive: a
// name without extension finds the file whatever its extension.
base::Text Search(dos::Dos& dos, const base::Text& name) {
  base::Text pattern = name;
  if (base::Instr(pattern, ".") == 0) pattern += "*.*";
  return dos.FindFirst(pattern);
}

}  // namespace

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
    // A parenthesised text too long for a file name names no file either.
    parse.leading_name = LeadingName(work);
    if (static_cast<int>(name.size()) > kMaxEntryName) return parse;
    parse.name = std::move(name);
    return parse;
  }
  parse.name = LeadingName(work);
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
  if (!parse.name && !parse.leading_name) return false;

  // An installation onto the home drive leaves the destination current
  // there; the disk's files are still in the disk's own directory.
  ReturnToDisk(state, dos);

  base::Text found;
  if (parse.name) {
    state.entryName = *parse.name;
    found = Search(dos, state.entryName);
  }
  if (found.empty() && parse.leading_name) {
    state.entryName = *parse.leading_name;
    found = Search(dos, state.entryName);
  }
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
