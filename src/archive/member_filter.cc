#include "archive/member_filter.h"

#include <algorithm>
#include <utility>

#include "base/ascii.h"
#include "dos/dos_name.h"

namespace archives {
namespace {

std::vector<std::string> Names(std::string_view path) {
  std::vector<std::string> names;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("\\/", at), path.size());
    if (end > at) {
      std::string name = base::AsciiUpper(path.substr(at, end - at));
      if (name != ".") names.push_back(std::move(name));
    }
    at = end + 1;
  }
  return names;
}

// Whether `text` has the 8.3 form: at most 8 characters, then an optional
// dot and at most 3 more, no second dot.
bool Is83(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return !text.empty() && text.size() <= 8;
  return dot > 0 && dot <= 8 && text.size() - dot - 1 <= 3 &&
         text.find('.', dot + 1) == std::string_view::npos;
}

// '*' any run of characters, '?' any one; both upper case already.
bool Glob(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MemberNameMatches(std::string_view pattern, std::string_view name) {
  const std::string want = base::AsciiUpper(pattern);
  const std::string have = base::AsciiUpper(name);
  if (want == "*" || want == "*.*") return true;
  if (want.find_first_of("*?") == std::string::npos) return want == have;
  // The DOS rules hold for the names DOS could hold, with a pattern of its
  // form; the rest is matched as a shell matches.
  if (Is83(have) && want.find('.') == want.rfind('.')) {
    return dos::MatchesPattern(want, have);
  }
  return Glob(want, have);
}

MemberFilter::MemberFilter(std::vector<std::string> patterns) {
  for (std::string& typed : patterns) {
    Pattern pattern;
    pattern.names = Names(typed);
    pattern.everything = pattern.names.size() == 1 && (pattern.names[0] == "*" || pattern.names[0] == "*.*");
    pattern.typed = std::move(typed);
    if (!pattern.names.empty()) patterns_.push_back(std::move(pattern));
  }
}

bool MemberFilter::Picks(std::string_view path, bool is_folder) {
  if (patterns_.empty()) return true;
  // The folders of the files picked are made with them.
  if (is_folder) return false;
  const std::vector<std::string> names = Names(path);
  if (names.empty()) return false;
  bool picked = false;
  for (Pattern& pattern : patterns_) {
    bool match = false;
    if (pattern.everything) {
      match = true;
    } else if (pattern.names.size() == 1) {  // a bare name: the file name in any folder
      match = MemberNameMatches(pattern.names[0], names.back());
    } else if (pattern.names.size() == names.size()) {
      match = true;
      for (std::size_t i = 0; i < names.size() && match; ++i) {
        match = MemberNameMatches(pattern.names[i], names[i]);
      }
    }
    if (match) {
      pattern.matched = true;
      picked = true;
    }
  }
  return picked;
}

std::vector<std::string> MemberFilter::Unmatched() const {
  std::vector<std::string> unmatched;
  for (const Pattern& pattern : patterns_) {
    if (!pattern.matched) unmatched.push_back(pattern.typed);
  }
  return unmatched;
}

}  // namespace archives
