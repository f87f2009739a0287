// Paths as lists of names: taking a path apart at its separators and putting
// names back together. Host paths use "/", DOS paths "\" (and DOS takes "/"
// as well).
#ifndef DISKMENU_BASE_PATH_H_
#define DISKMENU_BASE_PATH_H_

#include <string>
#include <string_view>
#include <vector>

namespace base {

inline constexpr std::string_view kHostSeparators = "/";
inline constexpr std::string_view kDosSeparators = "\\/";

// The names between separators (any byte of `separators`), in order; empty
// names (a leading, trailing or doubled separator) are left out.
std::vector<std::string> SplitPath(std::string_view path,
                                   std::string_view separators);

// The names with `separator` between them; "" for no names.
std::string JoinPath(const std::vector<std::string>& names, char separator);

}  // namespace base

#endif  // DISKMENU_BASE_PATH_H_
