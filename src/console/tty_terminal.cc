#include "console/tty_terminal.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/key_codes.h"
#include "host/glyph_bytes.h"
#include "host/terminal_codes.h"

namespace console {
namespace {

using Clock = std::chrono::steady_clock;

// The longest first line of a paste that is kept: more than a typed line
// (127 characters) or the search line takes.
constexpr std::size_t kMaxPasteLine = 255;

bool IsPasteBracket(const host::BiosKey& key, std::uint8_t scan) {
  return key.ch == 0 && key.scan == scan;
}

int MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  if (ms < 0) return 0;
  return ms > 1'000'000 ? 1'000'000 : static_cast<int>(ms);
}

}  // namespace

host::Frame FrameOf(const Screen& screen) {
  host::Frame frame;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cell = screen.At(r, c);
      frame.At(r, c) = host::FrameCell{cell.ch, cell.attr};
    }
  }
  frame.cursor_row = screen.cursor_row();
  frame.cursor_column = screen.cursor_column();
  frame.cursor_visible = screen.cursor_visible();
  return frame;
}

std::unique_ptr<TtyTerminal> TtyTerminal::Open(std::string* error) {
  return Open(error, "/dev/tty", std::getenv("TERM"));
}

std::unique_ptr<TtyTerminal> TtyTerminal::Open(std::string* error, const char* device,
                                               const char* term) {
  // Looked at before the terminal is touched: on a terminal that cannot
  // show the menu nothing at all is sent.
  host::TerminalCodes codes = host::TerminalCodes::For(term);
  if (!codes.cursor_addressing) {
    *error = std::string("diskmenu: this terminal (TERM=") + term +
             ") cannot place the cursor; the menu needs it";
    return nullptr;
  }
  std::unique_ptr<host::Tty> tty = host::Tty::Open(error, device);
  if (!tty) return nullptr;
  host::Renderer renderer(std::move(codes), host::LocaleCodeset());
  tty->SetResetBytes(renderer.ResetBytes());
  tty->SetSuspendBytes(renderer.SuspendBytes());
  tty->Write(renderer.Start());
  return std::unique_ptr<TtyTerminal>(new TtyTerminal(std::move(tty), std::move(renderer)));
}

TtyTerminal::TtyTerminal(std::unique_ptr<host::Tty> tty, host::Renderer renderer)
    : tty_(std::move(tty)),
      renderer_(std::move(renderer)),
      interrupt_char_(tty_->interrupt_char()),
      suspend_char_(tty_->suspend_char()),
      signal_key_handler_([](SignalKey key) {
        if (key == SignalKey::kInterrupt) {
          host::Tty::SendInterrupt();
        } else {
          host::Tty::SendSuspend();
        }
      }) {}

TtyTerminal::~TtyTerminal() { Close(); }

void TtyTerminal::CommandStarted(int process_group) {
  command_running_ = true;
  host::Tty::SetCompanionGroup(process_group);
}

void TtyTerminal::CommandEnded() {
  command_running_ = false;
  host::Tty::SetCompanionGroup(0);
}

void TtyTerminal::Take(const std::vector<host::BiosKey>& keys) {
  for (const host::BiosKey& key : keys) {
    if (in_paste_) {
      TakePasted(key);
      continue;
    }
    if (IsPasteBracket(key, base::kScanPasteStart)) {
      in_paste_ = true;
      paste_line_ended_ = false;
      paste_through_ = command_running_;
      paste_.clear();
      continue;
    }
    if (IsPasteBracket(key, base::kScanPasteEnd)) continue;  // no paste began
    // A signal key is its control character alone (an Alt- form has no
    // character code).
    if (key.ch != 0 && key.ch == suspend_char_) {
      signal_key_handler_(SignalKey::kSuspend);
      AfterSuspend();
      continue;
    }
    if (key.ch != 0 && key.ch == interrupt_char_ && !command_running_) {
      signal_key_handler_(SignalKey::kInterrupt);
      continue;  // only when the handler returns (tests)
    }
    decoded_.push_back(key);
  }
}

void TtyTerminal::TakePasted(const host::BiosKey& key) {
  if (IsPasteBracket(key, base::kScanPasteEnd)) {
    in_paste_ = false;
    if (paste_through_) return;
    pastes_.push_back(paste_);
    decoded_.push_back(host::BiosKey{0, base::kScanPasteStart});
    return;
  }
  if (paste_through_) {
    // A running command gets the paste as typed keys, none of them a
    // signal key.
    decoded_.push_back(key);
    return;
  }
  if (paste_line_ended_ || key.ch == 0) return;
  if (key.ch == base::kCarriageReturn || key.ch == base::kLineFeed) {
    paste_line_ended_ = true;
    return;
  }
  if (paste_.size() < kMaxPasteLine) paste_.push_back(static_cast<char>(key.ch));
}

base::Text TtyTerminal::TakePaste() {
  if (pastes_.empty()) return {};
  base::Text line = std::move(pastes_.front());
  pastes_.pop_front();
  return line;
}

void TtyTerminal::AfterSuspend() { Redraw(tty_->Wait(0)); }

void TtyTerminal::Redraw(const host::Tty::Events& events) {
  if (!events.resumed && !events.resized) return;
  // A stop handed the terminal back with its modes reset.
  if (events.resumed && !closed_) tty_->Write(renderer_.Start());
  renderer_.Invalidate();
  if (have_frame_ && !closed_) Draw(0);
}

void TtyTerminal::Close() {
  if (closed_) return;
  closed_ = true;
  tty_->Write(renderer_.Finish());
  tty_->Restore();
}

void TtyTerminal::Present(const Screen& screen) {
  if (closed_) return;
  frame_ = FrameOf(screen);
  have_frame_ = true;
  std::uint64_t rung = screen.bells_rung();
  int bells = rung > bells_seen_ ? static_cast<int>(rung - bells_seen_) : 0;
  bells_seen_ = rung;
  Draw(bells);
}

void TtyTerminal::Draw(int bells) {
  std::string out = renderer_.Render(frame_, tty_->Size());
  out += renderer_.Bell(bells);
  if (!out.empty()) tty_->Write(out);
}

bool TtyTerminal::Fill() {
  std::vector<host::BiosKey> keys;
  bool gone = false;
  // Only what one read brings: the rest stays in the terminal's queue.
  while (decoded_.empty()) {
    char buffer[256];
    const long n = tty_->Read(buffer, sizeof(buffer));
    if (n < 0) gone = true;
    if (n <= 0) break;
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), keys);
    last_input_ = Clock::now();
    Take(keys);
    keys.clear();
  }
  // Bytes that may begin a sequence are keys once nothing followed them in
  // time (or nothing can follow any more).
  if (decoded_.empty() && decoder_.pending() &&
      (gone || MillisecondsBetween(last_input_, Clock::now()) >=
                   host::KeyDecoder::kEscapeTimeoutMs)) {
    decoder_.Flush(keys);
    Take(keys);
  }
  return !gone;
}

bool TtyTerminal::ReadKeys(KeyBuffer& keys, int timeout_ms) {
  const Clock::time_point start = Clock::now();
  bool hung_up = false;
  while (true) {
    // After a hang-up, what arrived before it still counts.
    const bool alive = Fill() && !hung_up;
    bool arrived = false;
    while (!decoded_.empty() && keys.size() < KeyBuffer::kCapacity) {
      keys.Push(Keystroke{decoded_.front().ch, decoded_.front().scan});
      decoded_.pop_front();
      arrived = true;
    }
    if (!alive) return !decoded_.empty();
    if (arrived || timeout_ms == 0 || keys.size() == KeyBuffer::kCapacity) {
      return true;
    }

    int wait = -1;
    if (timeout_ms > 0) {
      wait = timeout_ms - MillisecondsBetween(start, Clock::now());
      if (wait <= 0) return true;
    }
    if (decoder_.pending()) {
      // Bytes that may begin a sequence: after the time-out they are keys.
      int left = host::KeyDecoder::kEscapeTimeoutMs -
                 MillisecondsBetween(last_input_, Clock::now());
      if (left < 1) left = 1;
      if (wait < 0 || left < wait) wait = left;
    }
    host::Tty::Events events = tty_->Wait(wait);
    Redraw(events);
    if (events.hangup) hung_up = true;
  }
}

void TtyTerminal::DiscardInput() {
  decoded_.clear();
  // A paste cut short here must not take the keys typed after it.
  pastes_.clear();
  in_paste_ = false;
  decoder_.Discard();
  tty_->DiscardInput();
}

}  // namespace console
