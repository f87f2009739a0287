// The screen and keyboard services the menu calls: ClearScreen, Locate,
// CursorRow, PutText, PrintText, PrintLine, ReadKey and ReadLine, over the
// screen model, the keyboard buffer and the user's terminal.
//
// Differs from the PC: PrintText and PrintLine are always teletype into the
// model, whether or not the process's standard output is the terminal: the
// screens belong on the user's terminal, and nothing of them goes to
// standard output, which a user may have redirected. Waiting for a key
// blocks on the terminal instead of spinning, with the same order and
// type-ahead.
#ifndef DISKMENU_CONSOLE_CONSOLE_H_
#define DISKMENU_CONSOLE_CONSOLE_H_

#include <functional>
#include <optional>
#include <string_view>

#include "base/error_code.h"
#include "base/text.h"
#include "console/key_buffer.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace console {

// Where ReadLine's line comes from when standard input is not the terminal.
class StandardInput {
 public:
  virtual ~StandardInput() = default;
  virtual bool IsConsole() const = 0;
  // One line without its line end; nullopt at the end of the input.
  virtual std::optional<base::Text> ReadLine() = 0;
};

class Console {
 public:
  // All references must outlive the console. in may be null, which means
  // "the terminal".
  Console(Screen& screen, KeyBuffer& keys, Terminal& terminal,
          base::ErrorCode& error, StandardInput* in = nullptr);

  void ClearScreen();
  // Items left out keep their value; visibility 1 shows the cursor, any other
  // value hides it (bit 5 of the first scan line).
  void Locate(std::optional<int> row, std::optional<int> column = std::nullopt,
              std::optional<int> visibility = std::nullopt,
              std::optional<int> first_scan = std::nullopt,
              std::optional<int> last_scan = std::nullopt);
  int CursorRow() const;
  void PutText(std::string_view text, int row, int column, int attr);
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);

  // One keystroke if one is waiting: "" none, one byte, or 0 + scan code.
  // Never blocks (it takes what the terminal has delivered so far). A
  // paste is no keystroke: ReadKey and WaitKey drop it, and ReadLine and
  // ReadField type its first line without ending the line.
  base::Text ReadKey();
  // Blocks until a keystroke waits (the menu's "ReadKey until non-empty"),
  // then returns ReadKey(). Uses no CPU while waiting.
  base::Text WaitKey();
  // DOS buffered line input with echo; at most 127 characters.
  base::Text ReadLine();
  // A line typed into a field of `width` cells at row, column, shown in
  // attribute attr with the cursor after the text: printable characters,
  // Backspace, Enter (gives the text) and Esc (gives nullopt, as does a
  // terminal that is gone). Always read from the keyboard, never from a
  // redirected standard input.
  std::optional<base::Text> ReadField(int row, int column, int width, int attr);

  // Called by ReadLine on a Ctrl-C or Ctrl-Break keystroke (one preloaded,
  // or left unread by a command: the terminal's own interrupt key never
  // reaches the keyboard buffer), and by the key reads when the terminal is
  // gone and no key waits, unless a hang-up handler is set: ends the program (the terminal
  // restored by the caller's handler). Default: std::exit(0). Should the
  // handler return, the read gives the empty text.
  void set_interrupt_handler(std::function<void()> handler);
  // Called instead by the key reads when the terminal is gone and no key
  // waits, when set.
  void set_hangup_handler(std::function<void()> handler);

  Screen& screen() { return screen_; }
  KeyBuffer& keys() { return keys_; }
  Terminal& terminal() { return terminal_; }
  base::ErrorCode& error() { return error_; }
  // Shows the model now. The services change only the model; it is shown
  // whenever the program waits for a key (and by whoever calls this: a
  // running command's output, the program's end), so a page drawn cell by
  // cell reaches the terminal as one frame.
  void Refresh();

 private:
  // The next keystroke of the buffer that is a key: a paste's mark is taken
  // with its text, which is dropped.
  std::optional<Keystroke> PopKey();
  // The terminal is gone: the hang-up handler, or the interrupt handler.
  void HangUp();
  // Makes sure a keystroke waits, blocking on the terminal; false when the
  // terminal is gone (the interrupt handler has been called then).
  bool AwaitKey();
  // ReadLine's echo of removing the last character.
  void EraseLastEcho();
  // ReadLine's Ctrl-C / Ctrl-Break: echoes ^C and a line end, then calls the
  // interrupt handler.
  void Interrupt();

  Screen& screen_;
  KeyBuffer& keys_;
  Terminal& terminal_;
  base::ErrorCode& error_;
  StandardInput* in_;
  std::function<void()> interrupt_handler_;
  std::function<void()> hangup_handler_;
};

}  // namespace console

#endif  // DISKMENU_CONSOLE_CONSOLE_H_
