// For tests: a small model of an ANSI terminal's screen, enough to play back
// what the renderer sends (cursor addressing, clearing, SGR attributes,
// insert, cursor visibility, bell, UTF-8 glyphs, auto-margins with or without
// the deferred wrap, scrolling at the bottom, the scroll region with index,
// reverse index, scrolling and deleting and inserting lines, saving and
// restoring the cursor) and to look at the result.
#ifndef DISKMENU_TEST_SUPPORT_TEST_VT_SCREEN_H_
#define DISKMENU_TEST_SUPPORT_TEST_VT_SCREEN_H_

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace host::testing {

// Plays the bytes a program sends to a terminal into a grid of styled cells, which a test then
// compares with what it expects. Play splits the stream into control bytes, escape sequences and
// UTF-8 glyphs; Escape carries out the sequences, Put stores the glyphs in the current style, and
// both move one shared cursor. Cursor, style, modes and scroll region last from one Play call to
// the next, so output may come in pieces. A sequence or glyph must not be split between two calls,
// because nothing of an unfinished one is carried over.
struct VtStyle {
  int fg = -1;  // terminal colour number, -1 the default
  int bg = -1;
  bool reverse = false;
  bool bold = false;
  bool blink = false;
  bool operator==(const VtStyle&) const = default;
};

struct VtCell {
  char32_t glyph = U' ';
  VtStyle style;
};

// Rows that scroll off the grid are not kept; only the counters tell that they moved.
class VtScreen {
 public:
  // With wrap_deferred, a glyph in the last column leaves the cursor there until the next glyph
  // comes; without it the cursor wraps at once.
  VtScreen(int rows, int columns, bool wrap_deferred = true)
      : rows_(rows), columns_(columns), wrap_deferred_(wrap_deferred),
        cells_(static_cast<std::size_t>(rows * columns)) {}

  void Play(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        i = Escape(bytes, i);
      } else if (b == '\a') {
        ++bells_;
        ++i;
      } else if (b == '\r') {
        // Dropping the pending wrap matters for a full row followed by CR LF: the cursor goes down
        // one row, not two.
        column_ = 0;
        pending_wrap_ = false;
        ++i;
      } else if (b == '\n') {
        LineFeed();
        ++i;
      } else if (b < 0x20) {
        ++i;
      } else {
        char32_t cp = b;
        std::size_t n = 1;
        // The lead byte tells the length and gives the top bits, and each further byte adds six.
        // E2 96 88 goes 0x2, 0x96, 0x2588.
        if (b >= 0xF0) { cp = b & 0x07; n = 4; }
        else if (b >= 0xE0) { cp = b & 0x0F; n = 3; }
        else if (b >= 0xC0) { cp = b & 0x1F; n = 2; }
        for (std::size_t k = 1; k < n && i + k < bytes.size(); ++k) {
          cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        Put(cp);
        i += n;
      }
    }
  }

  const VtCell& At(int row, int column) const {  // 1-based
    // Cells lie row after row: with 80 columns, At(2, 1) is index 80.
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  // The glyphs of one row, as UTF-32.
  std::u32string Row(int row) const {
    std::u32string s;
    for (int c = 1; c <= columns_; ++c) s += At(row, c).glyph;
    return s;
  }
  int cursor_row() const { return row_ + 1; }
  int cursor_column() const { return column_ + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  int bells() const { return bells_; }
  // Lines the whole screen scrolled up by (what goes into the scrollback).
  int scrolls() const { return scrolls_; }
  // Lines moved inside a scroll region or by deleting and inserting lines.
  int band_moves() const { return band_moves_; }
  int clears() const { return clears_; }
  // Switches to or from the alternate screen.
  int screen_switches() const { return screen_switches_; }
  // Bracketed paste mode (private mode 2004) is on.
  bool bracketed_paste() const { return bracketed_paste_; }
  const VtStyle& style() const { return style_; }

 private:
  VtCell& Cell(int r, int c) { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }

  void Put(char32_t cp) {
    // The held-back wrap comes first, so that both the insert and the glyph act on the new row. On
    // the bottom row this is what makes the screen scroll, one glyph after the row was filled.
    if (pending_wrap_) {
      column_ = 0;
      LineFeed();
      pending_wrap_ = false;
    }
    if (insert_) InsertBlank();
    Cell(row_, column_) = VtCell{cp, style_};
    if (column_ + 1 < columns_) {
      ++column_;
    } else if (wrap_deferred_) {
      pending_wrap_ = true;
    } else {
      column_ = 0;
      LineFeed();
    }
  }

  void LineFeed() {
    // Only the region's last row scrolls. Below the region the cursor just steps down and stops at
    // the screen's last row.
    if (row_ == bottom_) {
      MoveUp(top_, bottom_, 1);
    } else if (row_ + 1 < rows_) {
      ++row_;
    }
  }

  void ReverseLineFeed() {
    if (row_ == top_) {
      MoveDown(top_, bottom_, 1);
    } else if (row_ > 0) {
      --row_;
    }
  }

  bool WholeScreen(int top, int bottom) const { return top == 0 && bottom == rows_ - 1; }

  // Rows top..bottom move up count rows; blank rows come in at the bottom.
  // Scrolling the whole screen pushes its top rows into the scrollback.
  void MoveUp(int top, int bottom, int count, bool scrolling = true) {
    // Deleting lines passes scrolling as false, so it counts as a band move even when the region
    // is the whole screen.
    if (scrolling && WholeScreen(top, bottom)) scrolls_ += count; else band_moves_ += count;
    // Going downwards reads each source row before it is overwritten. With rows 0..4 and a count
    // of 2, rows 0..2 take rows 2..4, and rows 3 and 4 become blank in the current background.
    for (int r = top; r <= bottom; ++r) {
      for (int c = 0; c < columns_; ++c) {
        Cell(r, c) = r + count <= bottom ? Cell(r + count, c) : VtCell{U' ', VtStyle{-1, style_.bg}};
      }
    }
  }

  void MoveDown(int top, int bottom, int count) {
    band_moves_ += count;
    // The reverse order of MoveUp, for the same reason: the rows above must still hold their old
    // cells when they are copied down.
    for (int r = bottom; r >= top; --r) {
      for (int c = 0; c < columns_; ++c) {
        Cell(r, c) = r - count >= top ? Cell(r - count, c) : VtCell{U' ', VtStyle{-1, style_.bg}};
      }
    }
  }

  void InsertBlank() {
    // Shifts from the right end so that no cell is copied twice; the glyph in the last column is
    // lost.
    for (int c = columns_ - 1; c > column_; --c) Cell(row_, c) = Cell(row_, c - 1);
    Cell(row_, column_) = VtCell{U' ', style_};
  }

  std::size_t Escape(std::string_view s, std::size_t i) {
    if (i + 1 >= s.size()) return s.size();
    char kind = s[i + 1];
    if (kind == '(') return i + 3;  // character set selection
    if (kind == 'M') {
      ReverseLineFeed();
      pending_wrap_ = false;
      return i + 2;
    }
    if (kind == '7') {
      saved_row_ = row_;
      saved_column_ = column_;
      saved_style_ = style_;
      return i + 2;
    }
    if (kind == '8') {
      row_ = saved_row_;
      column_ = saved_column_;
      style_ = saved_style_;
      pending_wrap_ = false;
      return i + 2;
    }
    if (kind != '[') return i + 2;
    std::size_t j = i + 2;
    bool private_mode = j < s.size() && s[j] == '?';
    if (private_mode) ++j;
    std::vector<int> params;
    // -1 marks a parameter left out, so that param() can tell it from a 0: ";5H" gives -1 and 5,
    // meaning row 1, column 5.
    int value = -1;
    for (; j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';'); ++j) {
      if (s[j] == ';') {
        params.push_back(value);
        value = -1;
      } else {
        value = (value < 0 ? 0 : value * 10) + (s[j] - '0');
      }
    }
    // Pushed even when no digit was seen, so params is never empty and a bare "m" reaches Sgr as
    // one omitted value.
    params.push_back(value);
    if (j >= s.size()) return s.size();
    char final_byte = s[j];
    auto param = [&](std::size_t k, int fallback) {
      return k < params.size() && params[k] >= 0 ? params[k] : fallback;
    };
    if (private_mode) {
      for (int p : params) {
        if (p == 25) cursor_visible_ = final_byte == 'h';
        if (p == 47 || p == 1047 || p == 1049) ++screen_switches_;
        if (p == 2004) bracketed_paste_ = final_byte == 'h';
      }
      return j + 1;
    }
    switch (final_byte) {
      case 'H':
        row_ = param(0, 1) - 1;
        column_ = param(1, 1) - 1;
        pending_wrap_ = false;
        break;
      case 'J':
        if (param(0, 0) == 2) {
          for (VtCell& cell : cells_) cell = VtCell{U' ', VtStyle{-1, style_.bg}};
          ++clears_;
        }
        break;
      case 'K':
        for (int c = column_; c < columns_; ++c) Cell(row_, c) = VtCell{U' ', VtStyle{-1, style_.bg}};
        pending_wrap_ = false;
        break;
      case '@':
        InsertBlank();
        pending_wrap_ = false;
        break;
      case 'r': {
        int top = param(0, 1) - 1;
        int bottom = std::min(param(1, rows_), rows_) - 1;
        // A region needs at least two rows; a smaller one changes nothing. "5;20r" sets rows 4..19
        // and, like any accepted region, sends the cursor home.
        if (top < bottom) {
          top_ = top;
          bottom_ = bottom;
          row_ = column_ = 0;
          pending_wrap_ = false;
        }
        break;
      }
      case 'M':
      case 'L':
        // Lines deleted or inserted at the cursor's row, inside the region.
        if (row_ >= top_ && row_ <= bottom_) {
          // Limited to the rows from the cursor to the region's end: on row 20 with bottom_ at 23,
          // at most 4.
          int count = std::min(std::max(param(0, 1), 1), bottom_ - row_ + 1);
          if (final_byte == 'M') MoveUp(row_, bottom_, count, false); else MoveDown(row_, bottom_, count);
          column_ = 0;
        }
        pending_wrap_ = false;
        break;
      case 'S':
        MoveUp(top_, bottom_, std::max(param(0, 1), 1));
        break;
      case 'T':
        MoveDown(top_, bottom_, std::max(param(0, 1), 1));
        break;
      case 'h':
      case 'l':
        if (param(0, 0) == 4) insert_ = final_byte == 'h';
        break;
      case 'm':
        Sgr(params);
        break;
      default:
        break;
    }
    return j + 1;
  }

  void Sgr(const std::vector<int>& params) {
    for (std::size_t k = 0; k < params.size(); ++k) {
      // An omitted value counts as 0, the reset.
      int p = params[k] < 0 ? 0 : params[k];
      if (p == 0) style_ = VtStyle{};
      else if (p == 1) style_.bold = true;
      else if (p == 5) style_.blink = true;
      else if (p == 7) style_.reverse = true;
      else if (p >= 30 && p <= 37) style_.fg = p - 30;
      else if (p >= 40 && p <= 47) style_.bg = p - 40;
      else if (p >= 90 && p <= 97) style_.fg = p - 90 + 8;
      else if (p >= 100 && p <= 107) style_.bg = p - 100 + 8;
      else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
        (p == 38 ? style_.fg : style_.bg) = params[k + 2];
        // Steps over the 5 and the colour number, which would otherwise be read as attributes: the
        // 1 in "38;5;1" would turn on bold.
        k += 2;
      }
    }
  }

  int rows_;
  int columns_;
  bool wrap_deferred_;
  std::vector<VtCell> cells_;
  int row_ = 0;
  int column_ = 0;
  // While this is set, column_ still names the last column.
  bool pending_wrap_ = false;
  bool insert_ = false;
  bool cursor_visible_ = true;
  VtStyle style_;
  int bells_ = 0;
  int scrolls_ = 0;
  int clears_ = 0;
  int screen_switches_ = 0;
  bool bracketed_paste_ = false;
  int band_moves_ = 0;
  int top_ = 0;  // the scroll region, 0-based
  // Uses rows_, so rows_ must stay declared before it.
  int bottom_ = rows_ - 1;
  int saved_row_ = 0;
  int saved_column_ = 0;
  VtStyle saved_style_;
};

}  // namespace host::testing

#endif  // DISKMENU_TEST_SUPPORT_TEST_VT_SCREEN_H_
