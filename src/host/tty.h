// The user's terminal device (/dev/tty) in raw mode: bytes in, bytes out,
// its size, and the events that concern a full-screen program (the window
// was resized; the program was stopped and has been continued).
//
// Raw mode: no echo, no line editing, no signals from the keyboard (Ctrl-C
// arrives as byte 3, Ctrl-Z as byte 26), no output processing. The terminal
// settings found at Open are put back on every way out: Restore, the
// destructor, and through the exit path (host/exit_path.h) exit(), a signal
// that ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT) and a crash
// (SIGSEGV, SIGBUS, SIGABRT, SIGFPE), each of which then takes its course
// with the action it had before. SIGTSTP (the terminal's suspend key, or
// kill -TSTP) puts the terminal back before the program stops, stops the
// companion process group with it (a command running on a pseudo-terminal
// of its own, which the terminal's job control cannot reach), and continues
// that group and brings raw mode back when the program is continued.
//
// There is one terminal per process: the signal handlers work on
// process-wide copies of the descriptor, the saved settings and the reset
// bytes, since a handler may only use those and async-signal-safe calls.
#ifndef DISKMENU_HOST_TTY_H_
#define DISKMENU_HOST_TTY_H_

#include <memory>
#include <string>
#include <string_view>

namespace host {

struct TerminalSize {
  int rows = 0;
  int columns = 0;
  bool operator==(const TerminalSize&) const = default;
};

class Tty {
 public:
  // Opens /dev/tty (or the device named by path, for tests) and puts it
  // into raw mode. On failure returns null and sets *error to a one-line
  // message for the user (without a line end). Only one Tty may be open.
  static std::unique_ptr<Tty> Open(std::string* error,
                                   const char* path = "/dev/tty");

  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;
  // Writes the reset bytes and puts the saved settings back.
  ~Tty();

  int fd() const { return fd_; }

  // Bytes written to the terminal on every way out, before the settings are
  // put back (attributes reset, cursor shown). At most 255 bytes are kept.
  void SetResetBytes(std::string_view bytes);
  // Bytes written after the reset bytes when the program is stopped
  // (SIGTSTP), before the shell has the terminal. At most 255 bytes are kept.
  void SetSuspendBytes(std::string_view bytes);

  // Writes all of bytes, retrying after interruptions; false when the
  // terminal refuses them (hang-up).
  bool Write(std::string_view bytes);

  // What Wait found.
  struct Events {
    bool input = false;    // bytes can be read
    bool hangup = false;   // the terminal is gone
    bool resized = false;  // the window changed size
    bool resumed = false;  // the program was stopped and has been continued
  };
  // Waits up to timeout_ms (< 0: without limit) for input or an event. Uses
  // no CPU while it waits. After resumed, raw mode is back in force and the
  // screen contents are unknown.
  Events Wait(int timeout_ms);

  // Reads what is ready without waiting: the byte count (> 0), 0 when
  // nothing is ready, -1 at end of input or hang-up.
  long Read(char* buffer, unsigned long size);

  // Drops the input the terminal holds that nobody has read yet (typed
  // ahead, the rest of a paste).
  void DiscardInput();

  // The window's size in cells (TIOCGWINSZ); 80 x 24 when the terminal
  // does not know it.
  TerminalSize Size() const;

  // Writes the reset bytes and puts the saved settings back; the terminal
  // stays open. Further calls do nothing until EnterRawMode.
  void Restore();
  // Puts the terminal (back) into raw mode; false when it refuses.
  bool EnterRawMode();

  // The characters the terminal's settings (as found at Open) make into the
  // interrupt and suspend signals, Ctrl-C and Ctrl-Z unless stty changed
  // them; -1 when the settings have none (or no signal characters at all).
  // In raw mode they arrive as bytes, for the program to act on.
  int interrupt_char() const;
  int suspend_char() const;
  // What the terminal does with those characters: SIGINT or SIGTSTP to the
  // program's process group.
  static void SendInterrupt();
  static void SendSuspend();
  // A process group that is stopped and continued together with this
  // program (0: none).
  static void SetCompanionGroup(int process_group);

 private:
  explicit Tty(int fd) : fd_(fd) {}

  int fd_;
  // Raw mode is wanted (EnterRawMode without Restore since); a program that
  // was stopped and continued goes back into it.
  bool wants_raw_ = false;
};

}  // namespace host

#endif  // DISKMENU_HOST_TTY_H_
