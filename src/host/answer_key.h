// One key read from a terminal for a question asked on the way, such as
// "Overwrite (y/n/a)?": the key answers at once, without Enter, so the
// keys typed after it stay for whatever reads the terminal next.
//
// For the read the terminal leaves canonical mode and echo (the question
// shows the answer it takes), and its interrupt character (Ctrl-C) arrives
// as a byte instead of a signal, so that it can answer "no, and stop"; the
// suspend and quit characters keep their signals. The settings found are
// put back before the read returns and on every other way out (the exit
// path, host/exit_path.h: exit, an ending signal, a crash). A program
// stopped meanwhile (Ctrl-Z) and continued gets the question's settings
// back, since the shell put its own in force while it was stopped.
#ifndef DISKMENU_HOST_ANSWER_KEY_H_
#define DISKMENU_HOST_ANSWER_KEY_H_

#include <optional>
#include <string>

namespace host {

// The interrupt character as ReadAnswerKey hands it on, whichever
// character the terminal's settings give that role.
inline constexpr char kInterruptKey = 3;  // Ctrl-C
inline constexpr char kEscapeKey = 27;

// Reads one key from the terminal fd and returns its bytes: a character;
// kEscapeKey for the Esc key alone (an escape sequence, such as an arrow
// key's, is passed over and the read goes on); kInterruptKey for the
// interrupt character; byte 0 and a scan code for a PC key without a
// character (what diskmenu hands its commands). nullopt at the end of the
// input, on a hang-up or when fd cannot be read. When fd is no terminal,
// reads a line (host/redirected_stream.h) instead.
std::optional<std::string> ReadAnswerKey(int fd);

}  // namespace host

#endif  // DISKMENU_HOST_ANSWER_KEY_H_
