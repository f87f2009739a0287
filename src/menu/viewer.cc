#include "menu/viewer.h"

#include <string>

#include "menu/catalogue.h"

namespace menu {
namespace {

// Lists the destination and pages the files the user names, until the
// user names none.
Flow RunViewer(Services& services) {
  console::Console& console = services.console;
  for (;;) {
    console.ClearScreen();
    // ListFiles does not clear the error code first: a failure recorded by
    // the step before leaves the listing empty (only its blank line).
    services.dos.ListFiles("");
    console.PrintLine("");
    for (std::string_view line : kAdviceLines) console.PrintLine(line);
    console.PrintLine("");
    console.PrintText(kFileQuestion);
    const base::Text name = console.ReadLine();
    if (name.empty()) return Flow::kContinue;
    if (ViewFile(name, services) == Flow::kEnd) return Flow::kEnd;
  }
}

// The viewer's line for a name that OpenInput could not open, in the words
// DOS's own commands use.
base::Text OpenProblem(int error, std::string_view name) {
  const base::Text shown(name);
  switch (error) {
    case base::kFileNotFound:
    case base::kPathNotFound:
      return "File not found - " + shown;
    case base::kAccessDenied:
      return "Access denied - " + shown;
    default:
      return "Cannot read " + shown + " (DOS error " + std::to_string(error) + ")";
  }
}

void ShowNoDocumentation(const MenuState& state, console::Console& console) {
  console.PrintLine("");
  console.PrintLine(kNoDocumentation1);
  console.PrintLine(kNoDocumentation2);
  const base::Text end = base::Right(state.foundName, 4);
  if (end == ".COM" || end == ".EXE") {
    // The name as the catalogue writes it, which may lack the extension.
    console.PrintText("Just type ");
    console.PrintText(state.entryName);
    console.PrintLine(" to run the program.");
  }
}

// Waits for exactly "m" or "e"; every other key is ignored, unechoed.
Flow ClosingPrompt(MenuState& state, Services& services) {
  console::Console& console = services.console;
  dos::Dos& dos = services.dos;
  console.PrintLine("");
  console.PrintText(kClosingPrompt);
  for (;;) {
    const base::Text key = WaitForKey(console);
    if (key.empty()) return Flow::kEnd;
    if (key == "e") {
      state.ending = Ending::kLeftInDestination;
      return Flow::kEnd;
    }
    if (key != "m") continue;
    // The next search and a later exit start from the disk's directory,
    // not from a destination made on the home drive.
    ReturnToDisk(state, dos);
    state.targetDrive.clear();
    return Flow::kContinue;
  }
}

}  // namespace

Flow ViewFile(std::string_view name, Services& services) {
  console::Console& console = services.console;
  dos::Dos& dos = services.dos;
  dos.OpenInput(name, 1);
  console.ClearScreen();
  if (const int error = dos.error().value()) {
    // Why nothing can be shown, on the page that would have shown it.
    console.PutText(OpenProblem(error, name), 1, 1, console::kNormal);
    console.Locate(25, 1);
    console.PrintText(kPagePrompt);
    const bool gone = WaitForKey(console).empty();
    dos.CloseAll();
    return gone ? Flow::kEnd : Flow::kContinue;
  }
  int counter = 0;
  base::Text last_key;
  bool at_end = false;
  do {
    ++counter;
    console.PutText(dos.ReadTextLine(1), counter, 1, console::kNormal);
    // Every page ends in a pause, the last one too.
    if (dos.AtEnd(1) != base::kFalse || counter == kViewerPageLines) {
      console.Locate(25, 1);
      console.PrintText(kPagePrompt);
      last_key = WaitForKey(console);
      if (last_key.empty()) {
        dos.CloseAll();
        return Flow::kEnd;
      }
      console.ClearScreen();
      counter = 0;
    }
    // Asked again for the loop test: past an end mark the file goes on.
    at_end = dos.AtEnd(1) != base::kFalse;
  } while (!at_end && base::Ucase(last_key) != "Q");
  dos.CloseAll();
  return Flow::kContinue;
}

Flow OfferDocumentation(MenuState& state, Services& services) {
  if (state.groupFlag != base::kFalse || state.docFlag != base::kFalse) {
    if (RunViewer(services) == Flow::kEnd) return Flow::kEnd;
  } else {
    ShowNoDocumentation(state, services.console);
  }
  return ClosingPrompt(state, services);
}

}  // namespace menu
