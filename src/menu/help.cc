#include "menu/help.h"

#include "menu/browser.h"

namespace menu {

Flow ShowHelp(const MenuState& state, console::Console& console) {
  console.ClearScreen();
  int row = 1;
  for (std::string_view line : kHelpLines) {
    console.PutText(line, row++, 1, console::kNormal);
  }
  console.PutText(kHelpPrompt, 25, 1, console::kReverse);
  console.Locate(25, static_cast<int>(kHelpPrompt.size()) + 1, 1);
  if (WaitForKey(console).empty()) return Flow::kEnd;
  DrawPage(state, console);
  return Flow::kContinue;
}

}  // namespace menu
