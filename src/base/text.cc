#include "base/text.h"

#include <algorithm>

#include "base/ascii.h"

namespace base {
namespace {

// A count as the original's unsigned 16-bit comparison sees it.
std::size_t Count(int n) {
  return n < 0 ? static_cast<std::size_t>(-1) : static_cast<std::size_t>(n);
}

}  // namespace

Text Left(std::string_view text, int n) {
  return Text(text.substr(0, std::min(Count(n), text.size())));
}

Text Right(std::string_view text, int n) {
  std::size_t take = std::min(Count(n), text.size());
  return Text(text.substr(text.size() - take));
}

Text Mid(std::string_view text, int p, int n) {
  if (p <= 0 || static_cast<std::size_t>(p) > text.size()) return Text();
  std::size_t take = n == 32767 ? text.size() : Count(n);
  return Text(text.substr(static_cast<std::size_t>(p) - 1, take));
}

int Instr(std::string_view text, std::string_view pattern) {
  if (pattern.empty()) return text.empty() ? 0 : 1;
  std::size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int Asc(std::string_view text) {
  return text.empty() ? -1 : static_cast<unsigned char>(text[0]);
}

Text Chr(int code) { return Text(1, static_cast<char>(code & 0xFF)); }

Text Ucase(std::string_view text) { return AsciiUpper(text); }

Text Concat(std::string_view a, std::string_view b) {
  Text out = Capped(a);
  std::size_t room = kMaxTextLength - out.size();
  out.append(b.substr(0, std::min(room, b.size())));
  return out;
}

Text Capped(std::string_view text) {
  return Text(text.substr(0, std::min(text.size(), kMaxTextLength)));
}

}  // namespace base
