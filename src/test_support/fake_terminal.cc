#include "test_support/fake_terminal.h"

#include "base/key_codes.h"

namespace console {

std::vector<Keystroke> FakeTerminal::Parse(std::string_view keys) {
  std::vector<Keystroke> result;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto code = static_cast<std::uint8_t>(keys[i]);
    if (code != 0) {
      result.push_back(Keystroke{code, 0});
    } else if (i + 1 < keys.size()) {
      result.push_back(Keystroke{0, static_cast<std::uint8_t>(keys[++i])});
    } else {
      result.push_back(Keystroke{0, 0});
    }
  }
  return result;
}

void FakeTerminal::Type(std::string_view keys) { TypeKeys(Parse(keys)); }

void FakeTerminal::TypeKeys(const std::vector<Keystroke>& keys) {
  batches_.emplace_back(keys.begin(), keys.end());
}

void FakeTerminal::Paste(std::string_view line) {
  TypeKeys({Keystroke{0, base::kScanPasteStart}});
  pastes_.emplace_back(line);
}

base::Text FakeTerminal::TakePaste() {
  if (pastes_.empty()) return {};
  base::Text line = std::move(pastes_.front());
  pastes_.pop_front();
  return line;
}

void FakeTerminal::Present(const Screen& screen) {
  ++present_count_;
  presented_version_ = screen.version();
  bells_ += screen.bells_rung() - bells_seen_;
  bells_seen_ = screen.bells_rung();
}

bool FakeTerminal::ReadKeys(KeyBuffer& keys, int timeout_ms) {
  if (timeout_ms < 0) {
    ++blocking_reads_;
  } else {
    ++polling_reads_;
  }
  if (batches_.empty()) {
    // Nothing more will ever arrive: a blocking read would wait forever.
    return !hung_up_ && timeout_ms >= 0;
  }
  std::deque<Keystroke>& batch = batches_.front();
  while (!batch.empty() && keys.Push(batch.front())) batch.pop_front();
  front_started_ = !batch.empty();
  if (batch.empty()) batches_.pop_front();
  return true;
}

void FakeTerminal::DiscardInput() {
  ++discard_count_;
  if (front_started_ && !batches_.empty()) batches_.pop_front();
  front_started_ = false;
}

std::size_t FakeTerminal::pending() const {
  std::size_t count = 0;
  for (const auto& batch : batches_) count += batch.size();
  return count;
}

std::optional<base::Text> FakeInput::ReadLine() {
  if (lines_.empty()) return std::nullopt;
  base::Text line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

}  // namespace console
