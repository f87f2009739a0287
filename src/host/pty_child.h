// A program started on a pseudo-terminal of its own, and the loop that sits
// between it and the user while it runs: its output is handed on, the
// user's input is written to it, and the loop ends when the program has
// ended, even when it left background processes holding the terminal.
//
// The child's terminal is 80 x 25 (the screen model's size) and keeps that
// size: resizing the user's window changes how the model is shown, not the
// model. When the program has ended, its process group gets SIGHUP, as when
// a terminal window closes, so that nothing it left behind keeps running on
// a terminal nobody reads. Input it did not read is handed back, as a
// terminal keeps type-ahead for whoever reads next.
#ifndef DISKMENU_HOST_PTY_CHILD_H_
#define DISKMENU_HOST_PTY_CHILD_H_

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace host {

struct PtyStartOptions {
  // argv[0] is the program file itself (no search along PATH); a relative
  // name is taken from the directory this process runs in.
  std::vector<std::string> argv;
  // "NAME=value" strings, the child's whole environment.
  std::vector<std::string> environment;
  // The directory the child starts in: directory_fd when it is a descriptor
  // (fchdir, so the folder opened is the one it runs in, whatever takes its
  // name meanwhile), otherwise the path directory.
  std::string directory;
  int directory_fd = -1;
  // Bytes that wait in the terminal's input, unechoed, when the program
  // starts: it finds them first, in whatever mode it reads its terminal.
  std::string preloaded_input;
  int rows = 25;
  int columns = 80;
};

// What the session loop hands to its owner and asks of it.
class PtySessionClient {
 public:
  virtual ~PtySessionClient() = default;
  // Output the child wrote to its terminal, as it arrived.
  virtual void Output(std::string_view bytes) = 0;
  // Input may be waiting (input_fd became readable, or, without one, the
  // loop's periodic look); must not block. Appends the bytes to send to the
  // child; returns false when the input is gone for good, and the loop
  // stops asking.
  virtual bool Input(std::string& to_child) = 0;
  // When the child has ended: the input it never read, as typed (what
  // waited in its terminal, then what the terminal had not taken yet).
  virtual void Unread(std::string_view bytes) = 0;
  // A signal interrupted the wait (a window resize, the program continued
  // after a stop); the owner may want to redraw. Input is asked for next.
  virtual void Interrupted() = 0;
};

// How a child's wait status reads when it failed: "exit status 1",
// "signal 11 (Segmentation fault)"; empty for an exit status of 0.
std::string DescribeFailure(int wait_status);

class PtyChild {
 public:
  PtyChild() = default;
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  // A child still running is hung up and reaped.
  ~PtyChild();

  // Starts the program. Succeeds once it runs (execve succeeded); fails
  // with the DOS error of the failure, which the child reports through a
  // close-on-exec pipe before it has written anything: 2 (file not found)
  // when the file is missing, 3 (path not found) when a folder on the way
  // to it or the start folder is, as DOS tells them apart; 5 when it may
  // not be run, 11 when it is no program.
  base::Status Start(const PtyStartOptions& options);

  // Runs the session until the child has ended: waits (poll) on the
  // terminal's master side, on input_fd (-1 for none: then the client is
  // asked for input every few milliseconds) and on the child's end. After
  // the end, the output still arriving is handed on, then the input the
  // child left unread; the process group is hung up and the child reaped.
  // Returns the child's wait status.
  int Run(int input_fd, PtySessionClient& client);

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

 private:
  // Hands on what the master has ready; false when the master has nothing
  // more to give (every holder of the slave side closed it).
  bool ReadOutput(PtySessionClient& client);
  // Queues bytes for the child and writes what the terminal takes now.
  void WriteInput(std::string_view bytes);
  // True once the child has ended (it is not reaped yet, so its process
  // group id cannot be reused before Finish hangs the group up).
  bool ChildEnded();
  // After the child's end: drain, SIGHUP to its group, reap, close.
  int Finish(PtySessionClient& client);
  // The input left in the terminal and not yet written, as typed.
  std::string TakeUnread();
  void Close();

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int pidfd_ = -1;
  bool master_open_ = false;
  std::string pending_;  // input not yet taken by the terminal
};

}  // namespace host

#endif  // DISKMENU_HOST_PTY_CHILD_H_
