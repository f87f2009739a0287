// The progress of one long piece of work (a member unpacked or tested, a
// file copied) on the terminal's row the work's own line goes to: once the
// work has taken longer than kDelay, one row, rewritten a few times a
// second, of the name, the bytes done of the size, a bar that fits the row
// and the rate; wiped when the work ends, so that the usual line takes the
// row. Only carriage returns and spaces move over the row (no escape
// sequences), so it shows the same on a terminal and in the menu's rows for
// a command's output. Nothing at all when it is off (the output is not a
// terminal: a pipe or a file gets the lines as ever).
//
// The clock is read as the data comes (Advance, from the sink of each
// piece); no thread.
#ifndef DISKMENU_ARCHIVE_PROGRESS_LINE_H_
#define DISKMENU_ARCHIVE_PROGRESS_LINE_H_

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace archives {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDelay{500};
  static constexpr std::chrono::milliseconds kEvery{200};

  // columns: the terminal's width; 0 (or less than a short row): off.
  ProgressLine(std::ostream& out, int columns) : out_(out), columns_(columns >= 20 ? columns : 0) {}
  ~ProgressLine() { End(); }

  bool on() const { return columns_ > 0; }
  // A piece of work starts: `name` as its line will show it (UTF-8),
  // `size` its bytes (0: unknown).
  void Start(std::string name, std::uint64_t size);
  // `bytes` more are done; the row is drawn when it is due.
  void Advance(std::uint64_t bytes) { Advance(bytes, Clock::now()); }
  void Advance(std::uint64_t bytes, Clock::time_point now);
  // The work ended: the row, when drawn, is wiped and the cursor left at
  // its start.
  void End();

  // The row for `done` of `size` bytes at `rate` bytes a second, cut to
  // `columns` - 1 characters (the last column is left, so the terminal
  // never wraps).
  static std::string Row(const std::string& name, std::uint64_t done, std::uint64_t size,
                         double rate, int columns);

 private:
  std::ostream& out_;
  int columns_;
  bool started_ = false;
  bool drawn_ = false;
  std::string name_;
  std::uint64_t size_ = 0, done_ = 0;
  Clock::time_point start_{}, last_{};
};

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_PROGRESS_LINE_H_
