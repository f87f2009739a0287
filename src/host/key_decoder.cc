#include "host/key_decoder.h"

#include <charconv>
#include <optional>

#include "base/ascii.h"
#include "base/key_codes.h"
#include "base/utf8.h"
#include "base/cp437.h"
#include "host/key_table.h"

namespace host {
namespace {

constexpr BiosKey kEscKey{base::kEscape, 0x01};
// A sequence longer than this is not a key; it is dropped.
constexpr std::size_t kLongestSequence = 32;

bool IsParameterByte(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool IsIntermediateByte(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
// '$' ends rxvt's Shift forms (ESC [ 2 $) although it is an intermediate
// byte in ECMA-48: no key sequence uses it as one.
bool IsFinalByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }

// The numbers of a parameter string such as "1;5": empty fields are 1.
std::optional<std::pair<int, int>> TwoNumbers(std::string_view params) {
  std::size_t semicolon = params.find(';');
  if (semicolon == std::string_view::npos) return std::nullopt;
  std::string_view first = params.substr(0, semicolon);
  std::string_view second = params.substr(semicolon + 1);
  int a = 1, b = 1;
  if (!first.empty()) {
    auto r = std::from_chars(first.data(), first.data() + first.size(), a);
    if (r.ec != std::errc() || r.ptr != first.data() + first.size()) return std::nullopt;
  }
  auto r = std::from_chars(second.data(), second.data() + second.size(), b);
  if (second.empty() || r.ec != std::errc() || r.ptr != second.data() + second.size()) {
    return std::nullopt;
  }
  return std::make_pair(a, b);
}

// The key of a complete sequence: ESC, intro ('[' or 'O'), params, final.
// Sequences with xterm's modifier parameter are looked up without it.
std::optional<BiosKey> KeyOf(char intro, std::string_view params, char final_byte,
                             Modifiers held) {
  std::string plain = std::string("\x1b") + intro + std::string(params) + final_byte;
  if (auto key = KeyOfSequence(plain)) return WithModifiers(*key, held);

  std::optional<std::pair<int, int>> numbers = TwoNumbers(params);
  int modifier = 0;
  std::string base;
  if (numbers) {
    // ESC [ 1 ; 5 A, ESC [ 5 ; 5 ~, ESC O 1 ; 2 P
    modifier = numbers->second;
    if (final_byte == '~') {
      base = "\x1b[" + std::to_string(numbers->first) + "~";
    } else if (numbers->first == 1) {
      base = std::string("\x1b") + intro + final_byte;
    }
  } else if (intro == 'O' && params.size() == 1 && params[0] >= '2' && params[0] <= '9') {
    // ESC O 5 P, an older form.
    modifier = params[0] - '0';
    base = std::string("\x1bO") + final_byte;
  }
  if (base.empty()) return std::nullopt;
  std::optional<BiosKey> key = KeyOfSequence(base);
  if (!key && intro == '[' && final_byte != '~') {
    // ESC [ 1 ; 2 P: F1-F4 with a modifier use CSI where alone they are SS3.
    key = KeyOfSequence(std::string("\x1bO") + final_byte);
  }
  // The paste brackets come only as they are: a modified form is no key.
  if (!key || (key->ch == 0 && (key->scan == base::kScanPasteStart ||
                                key->scan == base::kScanPasteEnd))) {
    return std::nullopt;
  }
  Modifiers m = ModifiersOfParameter(modifier);
  m.alt = m.alt || held.alt;
  return WithModifiers(*key, m);
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::vector<BiosKey>& keys) {
  pending_.append(bytes);
  std::size_t at = 0;
  while (at < pending_.size()) {
    std::size_t used = DecodeOne(at, false, keys);
    if (used == 0) break;
    at += used;
  }
  pending_.erase(0, at);
}

void KeyDecoder::Flush(std::vector<BiosKey>& keys) {
  std::size_t at = 0;
  while (at < pending_.size()) at += DecodeOne(at, true, keys);
  pending_.clear();
  discarding_ = false;
}

std::size_t KeyDecoder::DecodeOne(std::size_t at, bool at_end,
                                  std::vector<BiosKey>& keys) {
  auto b = static_cast<unsigned char>(pending_[at]);
  if (discarding_) {
    // The rest of a sequence too long to be a key goes too; the byte that
    // ends it is decoded on its own.
    if (IsParameterByte(b) || IsIntermediateByte(b)) return 1;
    discarding_ = false;
  }
  if (b == base::kEscape) return DecodeEscape(at, at_end, keys);
  if (b >= 0x80) return DecodeUtf8(at, at_end, keys);
  if (std::optional<BiosKey> key = KeyOfByte(b)) keys.push_back(*key);
  return 1;
}

std::size_t KeyDecoder::DecodeEscape(std::size_t at, bool at_end,
                                     std::vector<BiosKey>& keys) {
  const std::size_t size = pending_.size();
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(pending_[i]); };
  if (at + 1 == size) {
    if (!at_end) return 0;
    keys.push_back(kEscKey);
    return 1;
  }
  std::size_t intro = at + 1;
  Modifiers held;
  if (byte(intro) == base::kEscape) {
    // ESC ESC [ ... : Alt with a cursor or function key; else two Esc keys.
    if (at + 2 == size && !at_end) return 0;
    if (at + 2 == size || (byte(at + 2) != '[' && byte(at + 2) != 'O')) {
      keys.push_back(kEscKey);
      return 1;
    }
    held.alt = true;
    intro = at + 2;
  }
  unsigned char kind = byte(intro);
  if (kind != '[' && kind != 'O') {
    // Esc and a key: the Alt combination, where the keyboard has one; the
    // others do not exist on it and are dropped with their key.
    if (std::optional<BiosKey> key = AltKeyOfByte(kind)) keys.push_back(*key);
    if (kind >= 0x80) {
      std::vector<BiosKey> unused;
      std::size_t used = DecodeUtf8(intro, at_end, unused);
      return used == 0 ? 0 : 1 + used;
    }
    return 2;
  }

  std::size_t i = intro + 1;
  auto need_more = [&]() -> std::size_t {
    // Not complete yet: wait, unless nothing more will come; then drop it.
    // ESC O alone is Alt-O.
    if (!at_end) return 0;
    if (kind == 'O' && i == intro + 1) {
      if (held.alt) keys.push_back(kEscKey);
      keys.push_back(*AltKeyOfByte('O'));
    }
    return size - at;
  };
  if (i == size) return need_more();
  if (kind == '[' && byte(i) == '[') {
    // The Linux console's F1-F5: ESC [ [ A ... ESC [ [ E.
    if (i + 1 == size) {
      ++i;
      return need_more();
    }
    std::optional<BiosKey> key = KeyOf('[', "[", static_cast<char>(byte(i + 1)), held);
    if (key) keys.push_back(*key);
    return i + 2 - at;
  }
  // A sequence that reaches kLongestSequence bytes without its final byte
  // is not a key: it is dropped there, and so is the rest of it. The limit
  // counts bytes of the sequence, not of a read, so the keys are the same
  // however the input is cut into reads.
  const std::size_t limit = at + kLongestSequence;
  std::size_t params_begin = i;
  while (i < size && i < limit && IsParameterByte(byte(i))) ++i;
  std::size_t params_end = i;
  while (i < size && i < limit && IsIntermediateByte(byte(i)) && byte(i) != '$') ++i;
  if (i == limit) {
    discarding_ = true;
    return i - at;
  }
  if (i == size) return need_more();
  if (!IsFinalByte(byte(i))) {
    // Broken off: what came so far is dropped, the byte that broke it is
    // decoded on its own.
    return i - at;
  }
  bool has_intermediates = i != params_end;
  if (!has_intermediates) {
    std::string_view params(pending_.data() + params_begin, params_end - params_begin);
    std::optional<BiosKey> key =
        KeyOf(static_cast<char>(kind), params, static_cast<char>(byte(i)), held);
    if (key) keys.push_back(*key);
  }
  return i + 1 - at;
}

std::size_t KeyDecoder::DecodeUtf8(std::size_t at, bool at_end,
                                   std::vector<BiosKey>& keys) {
  const base::Utf8Decoded d =
      base::DecodeUtf8(std::string_view(pending_).substr(at));
  if (d.kind == base::Utf8Decoded::kIncomplete) return at_end ? d.length : 0;
  if (d.kind == base::Utf8Decoded::kInvalid) return d.length;  // dropped
  // Glyphs of the control codes (a note for CR, a smiley for 1) are not
  // taken: typed as text they must not act as Enter or Ctrl-A.
  std::optional<std::uint8_t> code = base::Cp437FromUnicode(d.code_point);
  if (code && *code >= 0x20 && *code != base::kDeleteCharacter) {
    keys.push_back(BiosKey{*code, 0});
  }
  return d.length;
}

}  // namespace host
