#include "console/console.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "base/ascii.h"
#include "base/key_codes.h"

namespace console {
namespace {

constexpr std::size_t kMaxLineLength = 127;  // DOS's 128-byte buffer less CR
constexpr std::uint8_t kHiddenBit = 0x20;

std::uint8_t LowByte(int value) { return static_cast<std::uint8_t>(value); }

}  // namespace

Console::Console(Screen& screen, KeyBuffer& keys, Terminal& terminal,
                 base::ErrorCode& error, StandardInput* in)
    : screen_(screen),
      keys_(keys),
      terminal_(terminal),
      error_(error),
      in_(in),
      interrupt_handler_([] { std::exit(0); }) {}

void Console::set_interrupt_handler(std::function<void()> handler) {
  interrupt_handler_ = std::move(handler);
}

void Console::set_hangup_handler(std::function<void()> handler) {
  hangup_handler_ = std::move(handler);
}

void Console::HangUp() {
  if (hangup_handler_) {
    hangup_handler_();
  } else {
    interrupt_handler_();
  }
}

void Console::Refresh() { terminal_.Present(screen_); }

void Console::ClearScreen() { screen_.Clear(); }

void Console::Locate(std::optional<int> row, std::optional<int> column,
                     std::optional<int> visibility,
                     std::optional<int> first_scan,
                     std::optional<int> last_scan) {
  if (!row && !column && !visibility && !first_scan && !last_scan) return;
  // Each value counts by its low 8 bits, as the BIOS takes them; a position
  // that is still off the screen lands on its nearest edge.
  if (visibility || first_scan || last_scan) {
    std::uint8_t start = screen_.cursor_start();
    std::uint8_t end = screen_.cursor_end();
    if (visibility) {
      start = LowByte(*visibility) == 1 ? start & static_cast<std::uint8_t>(~kHiddenBit)
                                        : start | kHiddenBit;
    }
    if (first_scan) start = LowByte(*first_scan) | (start & kHiddenBit);
    if (last_scan) end = LowByte(*last_scan);
    screen_.SetCursorShape(start, end);
  }
  screen_.SetCursor(row ? LowByte(*row) : screen_.cursor_row(),
                    column ? LowByte(*column) : screen_.cursor_column());
}

int Console::CursorRow() const { return screen_.cursor_row(); }

void Console::PutText(std::string_view text, int row, int column, int attr) {
  if (text.empty()) return;
  screen_.PutText(text, row, column, LowByte(attr));
}

void Console::PrintText(std::string_view text) {
  // The screen model takes every byte: the write cannot fail, so the error
  // code is never touched.
  if (!text.empty()) screen_.Teletype(text);
}

void Console::PrintLine(std::string_view text) {
  PrintText(text);
  PrintText("\r\n");
}

base::Text Console::ReadKey() {
  Refresh();
  if (!terminal_.ReadKeys(keys_, 0) && keys_.empty()) {
    // The terminal is gone and nothing waits: no key can come any more, so
    // end the program rather than let the caller poll for ever.
    HangUp();
    return {};
  }
  const std::optional<Keystroke> key = PopKey();
  if (!key) return {};
  if (key->ch != 0) return base::Text(1, static_cast<char>(key->ch));
  return base::Text{'\0', static_cast<char>(key->scan)};
}

std::optional<Keystroke> Console::PopKey() {
  for (;;) {
    const std::optional<Keystroke> key = keys_.Pop();
    if (!key || !key->is_paste_mark()) return key;
    terminal_.TakePaste();  // a paste is no key
  }
}

bool Console::AwaitKey() {
  while (keys_.empty()) {
    // The user sees the screen whenever the program waits for a key: a page
    // drawn in 25 stores goes out as one frame, only its changes sent.
    Refresh();
    if (!terminal_.ReadKeys(keys_, -1) && keys_.empty()) {
      HangUp();
      return false;
    }
  }
  return true;
}

base::Text Console::WaitKey() {
  for (;;) {
    if (!AwaitKey()) return {};
    base::Text key = ReadKey();
    if (!key.empty()) return key;  // else the keys were all pastes
  }
}

base::Text Console::ReadLine() {
  if (in_ != nullptr && !in_->IsConsole()) {
    // Redirected input: the next line as it stands, nothing echoed but the
    // line end, so the screen goes on below it as after a typed line.
    std::optional<base::Text> line = in_->ReadLine();
    base::Text result = line ? std::move(*line) : base::Text();
    // DOS ends the line at its CR and keeps at most 127 characters.
    const std::size_t cr = result.find('\r');
    if (cr != base::Text::npos) result.resize(cr);
    if (result.size() > kMaxLineLength) result.resize(kMaxLineLength);
    PrintLine("");
    return result;
  }

  base::Text line;
  while (true) {
    if (!AwaitKey()) return {};
    const Keystroke key = *keys_.Pop();
    if (key.is_paste_mark()) {
      // Typed as far as its first line goes; the line is not ended.
      for (const char ch : terminal_.TakePaste()) {
        if (static_cast<std::uint8_t>(ch) < 32) continue;
        if (line.size() >= kMaxLineLength) {
          screen_.Teletype("\a");
          break;
        }
        line.push_back(ch);
        PrintText(line.substr(line.size() - 1));
      }
      continue;
    }
    if (key.ch == 0) {
      // Ctrl-Break leaves the entry 0/0; every other key without a character
      // is an editing key this editor does not offer.
      if (key.scan == 0) {
        Interrupt();
        return {};
      }
      continue;
    }
    switch (key.ch) {
      case base::kCarriageReturn:
        PrintText("\r");
        PrintLine("");
        return line;
      case base::kBackspace:
      case base::kDeleteCharacter:
        if (!line.empty()) {
          line.pop_back();
          EraseLastEcho();
        }
        continue;
      case base::kCtrlC:
        Interrupt();
        return {};
      default:
        break;
    }
    // Other control characters (Esc, Tab, Ctrl-letters) are left out of the
    // line without a sign.
    if (key.ch < 32) continue;
    if (line.size() >= kMaxLineLength) {
      screen_.Teletype("\a");
      continue;
    }
    line.push_back(static_cast<char>(key.ch));
    PrintText(line.substr(line.size() - 1));
  }
}

std::optional<base::Text> Console::ReadField(int row, int column, int width,
                                             int attr) {
  base::Text text;
  const auto size = static_cast<std::size_t>(width < 1 ? 1 : width);
  for (;;) {
    base::Text shown = text;
    shown.resize(size, ' ');
    screen_.PutText(shown, row, column, LowByte(attr));
    screen_.SetCursor(row, column + static_cast<int>(text.size() < size ? text.size() : size - 1));
    if (!AwaitKey()) return std::nullopt;
    const Keystroke key = *keys_.Pop();
    if (key.is_paste_mark()) {
      for (const char ch : terminal_.TakePaste()) {
        if (static_cast<std::uint8_t>(ch) < 32) continue;
        if (text.size() + 1 >= size) break;
        text.push_back(ch);
      }
      continue;
    }
    if (key.ch == 0) continue;  // editing keys this field does not offer
    switch (key.ch) {
      case base::kCarriageReturn:
        return text;
      case base::kEscape:
        return std::nullopt;
      case base::kBackspace:
      case base::kDeleteCharacter:
        if (!text.empty()) text.pop_back();
        continue;
      case base::kCtrlC:
        interrupt_handler_();
        return std::nullopt;
      default:
        break;
    }
    if (key.ch < 32) continue;
    if (text.size() + 1 >= size) {
      screen_.Teletype("\a");
      continue;
    }
    text.push_back(static_cast<char>(key.ch));
  }
}

void Console::EraseLastEcho() {
  // When the echo wrapped, the last character stands at the end of the row
  // above: go back there instead of stopping at column 1, so that the screen
  // keeps showing exactly the characters of the line.
  if (screen_.cursor_column() == 1 && screen_.cursor_row() > 1) {
    const int row = screen_.cursor_row() - 1;
    screen_.PutText(" ", row, kColumns, screen_.At(row, kColumns).attr);
    screen_.SetCursor(row, kColumns);
    return;
  }
  PrintText("\b \b");
}

void Console::Interrupt() {
  // DOS shows the break as ^C and a line end before the program ends.
  PrintText("^C");
  PrintLine("");
  interrupt_handler_();
}

}  // namespace console
