#include "console/tty_terminal.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "host/terminal_codes.h"

namespace console {
namespace {

using Clock = std::chrono::steady_clock;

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
  std::unique_ptr<host::Tty> tty = host::Tty::Open(error, device);
  if (!tty) return nullptr;
  host::Renderer renderer(host::TerminalCodes::For(term));
  tty->SetResetBytes(renderer.ResetBytes());
  return std::unique_ptr<TtyTerminal>(new TtyTerminal(std::move(tty), std::move(renderer)));
}

TtyTerminal::~TtyTerminal() { Close(); }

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

bool TtyTerminal::ReadKeys(KeyBuffer& keys, int timeout_ms) {
  const Clock::time_point start = Clock::now();
  std::vector<host::BiosKey> decoded;
  bool arrived = false;
  bool gone = false;
  while (true) {
    char buffer[512];
    long n;
    while ((n = tty_->Read(buffer, sizeof(buffer))) > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), decoded);
      last_input_ = Clock::now();
    }
    if (n < 0) gone = true;
    const int since_input = MillisecondsBetween(last_input_, Clock::now());
    if (decoder_.pending() && (gone || since_input >= host::KeyDecoder::kEscapeTimeoutMs)) {
      decoder_.Flush(decoded);
    }
    int dropped = 0;
    for (const host::BiosKey& key : decoded) {
      if (!keys.Push(Keystroke{key.ch, key.scan})) ++dropped;
      arrived = true;
    }
    decoded.clear();
    if (dropped > 0 && !closed_) tty_->Write(renderer_.Bell(dropped));
    if (gone) return false;
    if (arrived || timeout_ms == 0) return true;

    int wait = -1;
    if (timeout_ms > 0) {
      wait = timeout_ms - MillisecondsBetween(start, Clock::now());
      if (wait <= 0) return true;
    }
    if (decoder_.pending()) {
      // Bytes that may begin a sequence: after the time-out they are keys.
      int left = host::KeyDecoder::kEscapeTimeoutMs - since_input;
      if (left < 1) left = 1;
      if (wait < 0 || left < wait) wait = left;
    }
    host::Tty::Events events = tty_->Wait(wait);
    if (events.resized || events.resumed) {
      renderer_.Invalidate();
      if (have_frame_ && !closed_) Draw(0);
    }
    if (events.hangup) gone = true;
  }
}

}  // namespace console
