#include "menu/browser.h"

#include "menu/made_catalogue.h"

#include <cstdint>
#include <string>

#include "base/ascii.h"
#include "base/key_codes.h"

#include "menu/find.h"
#include "menu/help.h"
#include "menu/installer.h"
#include "menu/preview.h"

namespace menu {
namespace {


// Cursor keys and page keys; other extended keys do nothing.
void MoveByScanCode(MenuState& state, console::Console& console, int scan) {
  switch (scan) {
    case base::kScanUp:
      if (state.cursorRow > 1) {
        --state.cursorRow;
      } else if (state.topLine > 1) {
        --state.topLine;
        DrawPage(state, console);
      }
      break;
    case base::kScanDown:
      // The cursor may go below the last line shown.
      if (state.cursorRow < kPageLines) {
        ++state.cursorRow;
      } else if (state.topLine + kPageLines - 1 < state.lineCount) {
        ++state.topLine;
        DrawPage(state, console);
      }
      break;
    case base::kScanPageUp:
      // Redrawn even when already on the first page.
      state.topLine -= kPageLines;
      if (state.topLine < 1) state.topLine = 1;
      DrawPage(state, console);
      break;
    case base::kScanPageDown:
      if (state.topLine + kPageLines <= state.lineCount) {
        state.topLine += kPageLines;
        DrawPage(state, console);
      }
      break;
    case base::kScanHome:
      // The first page, as Page Up leaves it, and its first line.
      state.topLine = 1;
      state.cursorRow = 1;
      DrawPage(state, console);
      break;
    case base::kScanEnd:
      // The page Page Down stops at, and the last line on it.
      while (state.topLine + kPageLines <= state.lineCount) state.topLine += kPageLines;
      state.cursorRow = state.lineCount - state.topLine + 1;
      if (state.cursorRow < 1) state.cursorRow = 1;
      DrawPage(state, console);
      break;
    default:
      break;
  }
}

// Gives the 80 cells of a row the attribute attr, their characters kept.
void PaintRow(console::Console& console, int row, std::uint8_t attr) {
  std::string cells;
  for (int column = 1; column <= console::kColumns; ++column) {
    cells.push_back(static_cast<char>(console.screen().At(row, column).ch));
  }
  console.PutText(cells, row, 1, attr);
}

}  // namespace

void DrawPage(const MenuState& state, console::Console& console) {
  int last = state.topLine + kPageLines - 1;
  if (last > state.lineCount) last = state.lineCount;
  console.ClearScreen();
  // Top down, so a line that runs on into the next row is covered there by
  // as much of the next line as that line's own length reaches.
  for (int i = state.topLine; i <= last; ++i) {
    console.PutText(CatalogueLine(state, i), i - state.topLine + 1, 1,
                    console::kNormal);
  }
  DrawHints(state, console);
}

void DrawHints(const MenuState& state, console::Console& console) {
  if (state.chooser) {
    console.PutText(kChooserHint1, 24, 1, console::kReverse);
    console.PutText(state.fromChooser ? kChooserHintBack : kChooserHintLeave, 25, 1,
                    console::kReverse);
    return;
  }
  console.PutText(kHintLine1, 24, 1, console::kReverse);
  console.PutText(kHintLine2, 25, 1, console::kReverse);
}

Flow RunBrowser(MenuState& state, Services& services) {
  console::Console& console = services.console;
  // Row 25 holds a message of the search instead of the hint line.
  bool message = false;
  for (;;) {
    console.Locate(state.cursorRow, 1, 1);
    if (state.highlight) PaintRow(console, state.cursorRow, console::kReverse);
    base::Text key = WaitForKey(console);
    // Rows 1 to 23 hold normal text only: the highlight goes before the key
    // acts, and the page is again as the key rules draw it.
    if (state.highlight) PaintRow(console, state.cursorRow, console::kNormal);
    if (key.empty()) return Flow::kEnd;
    if (message) {
      DrawHints(state, console);
      message = false;
    }
    if (key.size() > 1) {
      const int scan = base::Asc(base::Right(key, 1));
      if (scan == base::kScanF1) {
        if (ShowHelp(state, console) == Flow::kEnd) return Flow::kEnd;
        continue;
      }
      if (scan == base::kScanF3 && !state.chooser) {
        if (ShowPreview(state, services) == Flow::kEnd) return Flow::kEnd;
        continue;
      }
      MoveByScanCode(state, console, scan);
      continue;
    }
    switch (base::Asc(key)) {
      case base::kCarriageReturn:
        state.selectedLine = state.cursorRow + state.topLine - 1;
        if (state.chooser) return Flow::kOpen;
        if (state.madeCatalogue && IsFolderLine(CatalogueLine(state, state.selectedLine))) {
          return Flow::kOpen;
        }
        if (RunInstaller(state, services) == Flow::kEnd) return Flow::kEnd;
        DrawPage(state, console);
        break;
      case base::kEscape:
        console.ClearScreen();
        return state.fromChooser ? Flow::kBack : Flow::kEnd;
      case '/':
        message = AskAndFind(state, console);
        break;
      case 'n':
        message = FindAgain(state, console);
        break;
      case '?':
        if (ShowHelp(state, console) == Flow::kEnd) return Flow::kEnd;
        break;
      case 'v':
        if (!state.chooser && ShowPreview(state, services) == Flow::kEnd) return Flow::kEnd;
        break;
      default:
        break;
    }
  }
}

}  // namespace menu
