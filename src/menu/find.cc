#include "menu/find.h"

#include <optional>
#include <string>

#include "menu/browser.h"

namespace menu {
namespace {

constexpr std::string_view kFindLabel = " Find: ";
// Row 25 is written over 79 columns, as the hint line is.
constexpr int kRowWidth = 79;

// A message on row 25 in the hint line's place, cut or padded to its width.
void ShowOnRow25(console::Console& console, std::string_view message) {
  std::string row(message.substr(0, kRowWidth));
  row.resize(kRowWidth, ' ');
  console.PutText(row, 25, 1, console::kReverse);
}

// Puts the cursor on catalogue line `line`: on this page when it shows
// there, else on a page that shows it, as full as the catalogue allows.
void MoveToLine(MenuState& state, console::Console& console, int line) {
  if (line < state.topLine || line > state.topLine + kPageLines - 1) {
    int top = state.lineCount - kPageLines + 1;
    if (line < top) top = line;
    state.topLine = top < 1 ? 1 : top;
    DrawPage(state, console);
  }
  state.cursorRow = line - state.topLine + 1;
}

// Runs the search for state.lastSearch from the cursor's line; true when a
// message was left on row 25.
bool Search(MenuState& state, console::Console& console) {
  bool wrapped = false;
  const int line =
      FindLine(state, state.lastSearch, state.topLine + state.cursorRow - 1, &wrapped);
  if (line == 0) {
    ShowOnRow25(console, " Not found: " + std::string(state.lastSearch));
    return true;
  }
  MoveToLine(state, console, line);
  // The page may not have been drawn again: the hint line goes back.
  DrawHints(state, console);
  if (!wrapped) return false;
  ShowOnRow25(console, " Found from the top again: " + std::string(state.lastSearch));
  return true;
}

}  // namespace

int FindLine(const MenuState& state, std::string_view text, int after, bool* wrapped) {
  *wrapped = false;
  if (text.empty() || state.lineCount < 1) return 0;
  const base::Text wanted = base::Ucase(text);
  int line = after;
  for (int step = 0; step < state.lineCount; ++step) {
    ++line;
    if (line > state.lineCount || line < 1) {
      line = 1;
      *wrapped = true;
    }
    if (base::Ucase(CatalogueLine(state, line)).find(wanted) != base::Text::npos) {
      return line;
    }
  }
  *wrapped = false;
  return 0;
}

bool AskAndFind(MenuState& state, console::Console& console) {
  ShowOnRow25(console, kFindLabel);
  const int label = static_cast<int>(kFindLabel.size());
  std::optional<base::Text> text =
      console.ReadField(25, label + 1, kRowWidth - label, console::kReverse);
  if (!text || text->empty()) {
    DrawHints(state, console);
    return false;
  }
  state.lastSearch = *text;
  return Search(state, console);
}

bool FindAgain(MenuState& state, console::Console& console) {
  if (state.lastSearch.empty()) {
    ShowOnRow25(console, " Nothing to find again yet: press / to find a text");
    return true;
  }
  return Search(state, console);
}

}  // namespace menu
