/*
 * Splits a path into its non-empty names and joins names into a path; leading, trailing and
 * doubled separators do not survive the round trip.
 */
#include "base/path.h"

namespace base {

std::vector<std::string> SplitPath(std::string_view path,
                                   std::string_view separators) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(separators, start);
    // The end of the path closes the last name; start then becomes size + 1, which ends the loop.
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string JoinPath(const std::vector<std::string>& names, char separator) {
  std::string path;
  for (const std::string& name : names) {
    // Tests the text built so far, so an empty first name gets no separator after it.
    if (!path.empty()) path += separator;
    path += name;
  }
  return path;
}

}  // namespace base
