// An environment as a list of "NAME=value" strings, as programs hand it to
// the programs they start: looking a variable up by its name.
#ifndef DISKMENU_BASE_ENVIRONMENT_H_
#define DISKMENU_BASE_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The value of the first entry that is `name` followed by "=" (case
// matters, nothing skipped); nullopt when no entry is. An empty value is a
// value ("NAME=").
std::optional<std::string> EnvironmentValue(const std::vector<std::string>& environment,
                                            std::string_view name);

}  // namespace base

#endif  // DISKMENU_BASE_ENVIRONMENT_H_
