/*
 * Scans the list in order and returns a copy of what follows the first matching name and its
 * equals sign.
 */
#include "base/environment.h"

namespace base {

std::optional<std::string> EnvironmentValue(const std::vector<std::string>& environment,
                                            std::string_view name) {
  for (const std::string& entry : environment) {
    // The strict size test comes first so that the index of the equals sign lies inside the entry.
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

}  // namespace base
