#include "console/child_output.h"

#include <optional>

#include "base/ascii.h"
#include "base/utf8.h"
#include "base/cp437.h"

namespace console {
namespace {

// Codes whose glyph the teletype cannot show, since it acts on them.
bool TeletypeActsOn(std::uint8_t code) {
  return code == base::kBell || code == base::kBackspace || code == base::kTab ||
         code == base::kLineFeed || code == base::kCarriageReturn;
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
      if (byte == base::kBell || byte == base::kCancel || byte == base::kSubstitute) {
        state_ = State::kGround;
      } else if (byte == base::kEscape) {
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
  if (byte == base::kEscape) {
    state_ = State::kEscape;
  } else if (byte == base::kCancel || byte == base::kSubstitute) {
    state_ = State::kGround;
  } else if (byte < 0x20) {
    out += static_cast<char>(byte);  // a control acts even inside a sequence
  } else if (byte != base::kDeleteCharacter) {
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
  } else if (byte == base::kEscape) {
    state_ = State::kEscape;
  } else if (byte == base::kCancel || byte == base::kSubstitute || byte == base::kDeleteCharacter) {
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
    utf8_ += static_cast<char>(byte);
    const base::Utf8Decoded d = base::DecodeUtf8(utf8_);
    if (d.kind == base::Utf8Decoded::kIncomplete) return;
    if (d.kind == base::Utf8Decoded::kCharacter) {
      utf8_.clear();
      CodePoint(d.code_point, out);
      return;
    }
    // The sequence broke off: its bytes were CP437 bytes after all, and this
    // byte starts afresh.
    out.append(utf8_, 0, utf8_.size() - 1);
    utf8_.clear();
  }
  if (byte == base::kEscape) {
    state_ = State::kEscape;
  } else if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else if (const char lead = static_cast<char>(byte);
             base::DecodeUtf8(std::string_view(&lead, 1)).kind ==
             base::Utf8Decoded::kIncomplete) {
    utf8_ += lead;  // a lead byte: the rest of its sequence follows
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
  const std::optional<std::uint8_t> code = base::Cp437FromUnicode(code_point);
  if (!code || TeletypeActsOn(*code)) {
    out += '?';
  } else {
    out += static_cast<char>(*code);
  }
}

}  // namespace console
