#include "console/child_output.h"

#include <optional>

#include "host/cp437.h"

namespace console {
namespace {

constexpr std::uint8_t kBell = 0x07;
constexpr std::uint8_t kCancel = 0x18;
constexpr std::uint8_t kSubstitute = 0x1A;
constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kDel = 0x7F;

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// The bytes a sequence begun by this lead byte needs in all; 0 when the byte
// begins no valid sequence (continuation bytes, C0/C1 overlong leads, F5-FF).
int SequenceLength(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Whether byte may stand second after lead: this keeps out overlong forms,
// UTF-16 surrogates and code points past U+10FFFF.
bool ValidSecond(std::uint8_t lead, std::uint8_t byte) {
  switch (lead) {
    case 0xE0: return byte >= 0xA0 && byte <= 0xBF;
    case 0xED: return byte >= 0x80 && byte <= 0x9F;
    case 0xF0: return byte >= 0x90 && byte <= 0xBF;
    case 0xF4: return byte >= 0x80 && byte <= 0x8F;
    default: return IsContinuation(byte);
  }
}

char32_t Decode(const std::string& sequence) {
  const auto lead = static_cast<std::uint8_t>(sequence[0]);
  char32_t code_point = sequence.size() == 2   ? lead & 0x1F
                        : sequence.size() == 3 ? lead & 0x0F
                                               : lead & 0x07;
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    code_point = code_point << 6 | (static_cast<std::uint8_t>(sequence[i]) & 0x3F);
  }
  return code_point;
}

// Codes whose glyph the teletype cannot show, since it acts on them.
bool TeletypeActsOn(std::uint8_t code) {
  return code == 7 || code == 8 || code == 9 || code == 10 || code == 13;
}

}  // namespace

std::string ChildOutputDecoder::Feed(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) Byte(static_cast<std::uint8_t>(c), out);
  return out;
}

std::string ChildOutputDecoder::Flush() {
  std::string out = std::move(utf8_);
  utf8_.clear();
  utf8_length_ = 0;
  state_ = State::kGround;
  return out;
}

void ChildOutputDecoder::Byte(std::uint8_t byte, std::string& out) {
  switch (state_) {
    case State::kGround:
      Ground(byte, out);
      return;
    case State::kEscape:
      Escape(byte, out);
      return;
    case State::kEscapeMore:
      if (byte >= 0x20 && byte <= 0x2F) return;
      if (byte >= 0x30 && byte <= 0x7E) {
        state_ = State::kGround;
        return;
      }
      break;
    case State::kCsi:
      if (byte >= 0x20 && byte <= 0x3F) return;  // parameters, intermediates
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kGround;
        return;
      }
      break;
    case State::kString:
      if (byte == kBell || byte == kCancel || byte == kSubstitute) {
        state_ = State::kGround;
      } else if (byte == kEsc) {
        state_ = State::kStringEscape;
      }
      return;
    case State::kStringEscape:
      if (byte == '\\') {
        state_ = State::kGround;
        return;
      }
      // An ESC that is not ST ends the string and begins a new sequence.
      Escape(byte, out);
      return;
  }
  // Inside ESC ... or CSI: what is neither part of the sequence nor its end.
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte == kCancel || byte == kSubstitute) {
    state_ = State::kGround;
  } else if (byte < 0x20) {
    out += static_cast<char>(byte);  // a control acts even inside a sequence
  } else if (byte != kDel) {
    // Not ASCII: the sequence is broken off and the byte is output again.
    state_ = State::kGround;
    Ground(byte, out);
  }
}

void ChildOutputDecoder::Escape(std::uint8_t byte, std::string& out) {
  state_ = State::kGround;
  switch (byte) {
    case '[':
      state_ = State::kCsi;
      return;
    case ']':
    case 'P':
    case 'X':
    case '^':
    case '_':
      state_ = State::kString;
      return;
    default:
      break;
  }
  if (byte >= 0x20 && byte <= 0x2F) {
    state_ = State::kEscapeMore;
  } else if (byte >= 0x30 && byte <= 0x7E) {
    // ESC and one character: done.
  } else if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte == kCancel || byte == kSubstitute || byte == kDel) {
    // Dropped.
  } else if (byte < 0x20) {
    state_ = State::kEscape;
    out += static_cast<char>(byte);
  } else {
    Ground(byte, out);
  }
}

void ChildOutputDecoder::Ground(std::uint8_t byte, std::string& out) {
  if (!utf8_.empty()) {
    const bool fits =
        utf8_.size() == 1
            ? ValidSecond(static_cast<std::uint8_t>(utf8_[0]), byte)
            : IsContinuation(byte);
    if (fits) {
      utf8_ += static_cast<char>(byte);
      if (static_cast<int>(utf8_.size()) == utf8_length_) {
        const char32_t code_point = Decode(utf8_);
        utf8_.clear();
        CodePoint(code_point, out);
      }
      return;
    }
    // The sequence broke off: its bytes were CP437 bytes after all, and this
    // byte starts afresh.
    out += utf8_;
    utf8_.clear();
  }
  if (byte == kEsc) {
    state_ = State::kEscape;
  } else if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else if (const int length = SequenceLength(byte); length != 0) {
    utf8_ += static_cast<char>(byte);
    utf8_length_ = length;
  } else {
    out += static_cast<char>(byte);
  }
}

void ChildOutputDecoder::CodePoint(char32_t code_point, std::string& out) {
  if (code_point >= 0x80 && code_point <= 0x9F) {
    // C1 controls: the 8-bit forms of CSI and of the string introducers
    // open their sequences; the rest act on nothing here.
    if (code_point == 0x9B) {
      state_ = State::kCsi;
    } else if (code_point == 0x90 || code_point == 0x98 ||
               code_point == 0x9D || code_point == 0x9E || code_point == 0x9F) {
      state_ = State::kString;
    }
    return;
  }
  const std::optional<std::uint8_t> code = host::Cp437FromUnicode(code_point);
  if (!code || TeletypeActsOn(*code)) {
    out += '?';
  } else {
    out += static_cast<char>(*code);
  }
}

}  // namespace console
