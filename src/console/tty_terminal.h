// The user's real terminal (/dev/tty): shows the screen model through the
// renderer and turns the terminal's key bytes into BIOS keystrokes.
//
// Differs from the PC: the keyboard buffer is filled when the program looks
// for keys (ReadKeys), not by an interrupt, and no key is dropped when the
// 15-key buffer is full: input beyond it (a paste, a burst, a key held down)
// waits in the terminal's own input queue and refills the buffer as reads
// take keys. The terminal is read only once the keys decoded from its last
// read have all gone into the buffer, so a long paste stays in the
// terminal's queue, where DiscardInput can drop it.
//
// The terminal's interrupt and suspend keys (Ctrl-C and Ctrl-Z, or what stty
// set) keep their meaning in raw mode: the interrupt key ends the program
// (SIGINT, status 130) wherever the menu reads keys, and the suspend key
// stops it (SIGTSTP, the terminal handed back first), after which the
// screen is drawn again. While a command runs, the interrupt key is the
// command's, as a keystroke.
#ifndef DISKMENU_CONSOLE_TTY_TERMINAL_H_
#define DISKMENU_CONSOLE_TTY_TERMINAL_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "console/key_buffer.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "host/key_decoder.h"
#include "host/renderer.h"
#include "host/tty.h"

namespace console {

class TtyTerminal : public Terminal {
 public:
  // Opens /dev/tty in raw mode with the control codes of $TERM. On failure
  // returns null and sets *error to one line for the user.
  static std::unique_ptr<TtyTerminal> Open(std::string* error);
  // Opens another terminal device with the given terminal type (tests).
  static std::unique_ptr<TtyTerminal> Open(std::string* error, const char* device,
                                           const char* term);

  ~TtyTerminal() override;

  void Present(const Screen& screen) override;
  bool ReadKeys(KeyBuffer& keys, int timeout_ms) override;
  int input_fd() const override { return tty_->fd(); }
  void Invalidate() override { renderer_.Invalidate(); }
  void DiscardInput() override;
  base::Text TakePaste() override;
  void CommandStarted(int process_group) override;
  void CommandEnded() override;

  enum class SignalKey { kInterrupt, kSuspend };
  // What the interrupt and suspend keys do; by default what the terminal
  // would do with them (host::Tty::SendInterrupt, SendSuspend). Tests
  // record them instead.
  void set_signal_key_handler(std::function<void(SignalKey)> handler) {
    signal_key_handler_ = std::move(handler);
  }

  // Hands the terminal back to the shell: attributes reset, the cursor
  // shown where the model has it, the saved settings in force. The screen's
  // contents stay. Later calls do nothing.
  void Close();

 private:
  TtyTerminal(std::unique_ptr<host::Tty> tty, host::Renderer renderer);

  // Sends the frame last presented, as the terminal's size now needs it.
  void Draw(int bells);
  // Reads and decodes the terminal's input while no decoded key waits;
  // false when the terminal is gone.
  bool Fill();
  // Takes decoded keys into decoded_, acting on the signal keys among them.
  void Take(const std::vector<host::BiosKey>& keys);
  // After the suspend key: the program was stopped and has been continued
  // (or was not stopped at all): raw mode back and the screen redrawn.
  void AfterSuspend();
  // The program was stopped and continued, or the window resized: the
  // terminal's modes set again and the screen drawn anew.
  void Redraw(const host::Tty::Events& events);
  // A key decoded inside a paste: its character joins the paste's first
  // line, and the closing bracket ends the paste.
  void TakePasted(const host::BiosKey& key);

  std::unique_ptr<host::Tty> tty_;
  host::Renderer renderer_;
  host::KeyDecoder decoder_;
  // Keys decoded from the last read, not yet in the keyboard buffer.
  std::deque<host::BiosKey> decoded_;
  // The first lines of the pastes whose marks are in decoded_ or the
  // keyboard buffer, oldest first; the paste coming in, and whether its
  // first line has ended.
  std::deque<base::Text> pastes_;
  bool in_paste_ = false;
  bool paste_line_ended_ = false;
  bool paste_through_ = false;  // the paste goes to a running command
  base::Text paste_;
  int interrupt_char_ = -1;
  int suspend_char_ = -1;
  bool command_running_ = false;
  std::function<void(SignalKey)> signal_key_handler_;
  host::Frame frame_;
  bool have_frame_ = false;
  std::uint64_t bells_seen_ = 0;
  std::chrono::steady_clock::time_point last_input_;
  bool closed_ = false;
};

// Converts the screen model into the renderer's frame.
host::Frame FrameOf(const Screen& screen);

}  // namespace console

#endif  // DISKMENU_CONSOLE_TTY_TERMINAL_H_
