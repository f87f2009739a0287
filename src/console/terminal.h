// The user's terminal as the console services see it: somewhere to show the
// screen model and a source of keystrokes. The real one lives on /dev/tty
// (TtyTerminal); tests use a fake.
#ifndef DISKMENU_CONSOLE_TERMINAL_H_
#define DISKMENU_CONSOLE_TERMINAL_H_

#include "base/text.h"
#include "console/key_buffer.h"
#include "console/screen.h"

namespace console {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Brings the terminal up to date with the model, sending only what changed
  // (and redrawing everything after a resize).
  virtual void Present(const Screen& screen) = 0;

  // Decodes whatever input has arrived into keystrokes appended to keys.
  // timeout_ms < 0 blocks until at least one keystroke arrived; 0 never
  // blocks. Returns false when the terminal is gone (hang-up, end of input).
  virtual bool ReadKeys(KeyBuffer& keys, int timeout_ms) = 0;

  // The descriptor input arrives on, for callers that wait on it together
  // with other descriptors (a child's pseudo-terminal); -1 for none.
  virtual int input_fd() const = 0;

  // The terminal's size changed and the next Present redraws everything.
  virtual void Invalidate() = 0;

  // Drops every key that has reached the terminal and not yet the keyboard
  // buffer (typed ahead beyond the buffer's 15 keys, the rest of a paste),
  // for the places that discard waiting keys.
  virtual void DiscardInput() = 0;

  // Pasted text: a terminal in bracketed paste mode marks where a paste
  // came in with one keystroke of character code 0 and scan code
  // base::kScanPasteStart in the keys it delivers, and holds the paste's
  // text. TakePaste gives the first line of the oldest paste whose mark has
  // been delivered (without its line break: the rest is dropped), and
  // forgets that paste; the empty text when there is none. Pasted bytes are
  // never keys of their own, Ctrl-C and Ctrl-Z among them. While a command
  // runs a paste is delivered as keys, marks left out.
  virtual base::Text TakePaste() { return {}; }

  // A command runs, in the given process group, and takes the keys while it
  // runs: the interrupt key goes to it as a keystroke (it interrupts the
  // command, not the menu), and the suspend key stops the menu and the
  // command together. CommandEnded gives the keys back to the menu.
  virtual void CommandStarted(int process_group) { (void)process_group; }
  virtual void CommandEnded() {}
};

}  // namespace console

#endif  // DISKMENU_CONSOLE_TERMINAL_H_
