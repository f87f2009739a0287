// Reading the screen model back in tests: the characters of part of a row,
// and texts expected at given places.
#ifndef DISKMENU_TEST_SUPPORT_SCREEN_TEST_UTIL_H_
#define DISKMENU_TEST_SUPPORT_SCREEN_TEST_UTIL_H_

#include <string>

#include "console/screen.h"

namespace console::test {

// The characters of columns first.. of a row, as many as count (and never
// past column 80).
inline std::string Chars(const Screen& screen, int row, int first,
                         std::size_t count) {
  std::string out;
  for (int c = first; c < first + static_cast<int>(count) && c <= kColumns;
       ++c) {
    out += static_cast<char>(screen.At(row, c).ch);
  }
  return out;
}

// A text expected from (row, column) on.
struct Segment {
  int row;
  int column;
  std::string text;
};

}  // namespace console::test

#endif  // DISKMENU_TEST_SUPPORT_SCREEN_TEST_UTIL_H_
