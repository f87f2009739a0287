// Stand-ins for the user's terminal and for redirected standard input, for tests of the console services and of everything built on them.
// They keep what they were asked to do so that a test can look at it.
#ifndef DISKMENU_TEST_SUPPORT_FAKE_TERMINAL_H_
#define DISKMENU_TEST_SUPPORT_FAKE_TERMINAL_H_

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "console/console.h"
#include "console/key_buffer.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace console {

// A terminal whose keystrokes come from a script. Keystrokes are queued in
// batches; each ReadKeys call delivers the next batch (what the user typed
// since the last look), as far as the keyboard buffer has room, and keeps
// the rest for the next call; an empty batch is input that gave no
// keystroke. A blocking ReadKeys with nothing left to deliver reports the
// terminal gone instead of hanging the test.
class FakeTerminal : public Terminal {
 public:
  // Keystroke texts in ReadKey's form: a byte c other than 0 is the key with
  // character code c; the byte 0 and the byte after it are a key without a
  // character and that scan code. Scan codes of character keys are 0.
  static std::vector<Keystroke> Parse(std::string_view keys);

  // Queues one batch: the keystrokes of a key text (see Parse).
  void Type(std::string_view keys);
  // Queues one batch of keystrokes.
  void TypeKeys(const std::vector<Keystroke>& keys);
  // Queues one batch: a paste whose first line is `line`, as a terminal in
  // bracketed paste mode delivers it (one mark, the line for TakePaste).
  void Paste(std::string_view line);
  // After the queued batches, every ReadKeys reports the terminal gone.
  void HangUp() { hung_up_ = true; }

  void Present(const Screen& screen) override;
  bool ReadKeys(KeyBuffer& keys, int timeout_ms) override;
  int input_fd() const override { return -1; }
  void Invalidate() override { ++invalidate_count_; }
  // Drops the rest of a batch that has begun to arrive; batches not yet
  // delivered are typed later and stay.
  void DiscardInput() override;
  base::Text TakePaste() override;

  // Keystrokes still waiting to be delivered.
  std::size_t pending() const;
  int present_count() const { return present_count_; }
  // The screen version seen by the last Present, 0 before the first.
  std::uint64_t presented_version() const { return presented_version_; }
  // Bells that Present has found rung since the terminal was made.
  std::uint64_t bells() const { return bells_; }
  int blocking_reads() const { return blocking_reads_; }
  int polling_reads() const { return polling_reads_; }
  int invalidate_count() const { return invalidate_count_; }
  int discard_count() const { return discard_count_; }

 private:
  std::deque<std::deque<Keystroke>> batches_;
  std::deque<base::Text> pastes_;
  bool front_started_ = false;  // part of the first batch was delivered
  bool hung_up_ = false;
  int present_count_ = 0;
  std::uint64_t presented_version_ = 0;
  std::uint64_t bells_seen_ = 0;
  std::uint64_t bells_ = 0;
  int blocking_reads_ = 0;
  int polling_reads_ = 0;
  int invalidate_count_ = 0;
  int discard_count_ = 0;
};

// Standard input redirected from a file that holds these lines.
class FakeInput : public StandardInput {
 public:
  explicit FakeInput(std::vector<base::Text> lines, bool console = false)
      : lines_(lines.begin(), lines.end()), console_(console) {}

  bool IsConsole() const override { return console_; }
  std::optional<base::Text> ReadLine() override;

  std::size_t remaining() const { return lines_.size(); }

 private:
  std::deque<base::Text> lines_;
  bool console_;
};

}  // namespace console

#endif  // DISKMENU_TEST_SUPPORT_FAKE_TERMINAL_H_
