#include "host/renderer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/cp437.h"

namespace host {
namespace {

constexpr int kMinRows = 24;
constexpr int kMinColumns = Frame::kColumns;
// Unchanged cells between two changed ones that are written again rather
// than jumped over: fewer bytes than a cursor address.
constexpr int kShortGap = 3;

bool IsBlankNormal(const FrameCell& cell) {
  return (cell.ch == ' ' || cell.ch == 0) && cell.attr == 7;
}

static_assert(sizeof(FrameCell) == 2, "rows are compared as bytes");

bool SameRow(const FrameCell* a, const FrameCell* b) {
  return std::memcmp(a, b, sizeof(FrameCell) * Frame::kColumns) == 0;
}

bool BlankRow(const FrameCell* row) {
  for (int c = 0; c < Frame::kColumns; ++c) {
    if (!IsBlankNormal(row[c])) return false;
  }
  return true;
}

}  // namespace

Renderer::Renderer(TerminalCodes codes, const std::string& codeset)
    : codes_(std::move(codes)), glyphs_(GlyphBytes(codeset)) {
  has_region_ = !codes_.ScrollRegion(0, 1).empty();
  has_delete_lines_ = !codes_.DeleteLines(1).empty();
  has_insert_lines_ = !codes_.InsertLines(1).empty();
  has_index_ = !codes_.IndexLines(1).empty();
  has_reverse_index_ = !codes_.ReverseIndexLines(1).empty();
}

std::string Renderer::Notice(TerminalSize size) {
  return "diskmenu needs a terminal of at least 80 x 24; this one is " +
         std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

std::string Renderer::WrapWords(const std::string& text, int columns) {
  if (columns < 1) columns = 1;
  const auto width = static_cast<std::size_t>(columns);
  std::string out;
  std::size_t line = 0;  // characters on the current line
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (line > 0 && line + 1 + word.size() > width) {
      out += "\r\n";
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    // A word longer than the whole line is cut where the line ends.
    while (word.size() > width) {
      out += word.substr(0, width) + "\r\n";
      word.erase(0, width);
    }
    out += word;
    line += word.size();
  }
  return out;
}

std::string Renderer::Render(const Frame& frame, TerminalSize size) {
  std::string out;
  if (size.rows < kMinRows || size.columns < kMinColumns) {
    if (!valid_ || !notice_ || size != size_) {
      out += codes_.sgr0;
      out += codes_.clear;
      out += WrapWords(Notice(size), size.columns);
      if (cursor_visible_ != 1) out += codes_.cnorm;
      cursor_visible_ = 1;
      attr_ = 7;
      row_ = column_ = -1;
      notice_ = true;
      valid_ = true;
      size_ = size;
    }
    return out;
  }
  if (!valid_ || notice_ || size != size_) {
    size_ = size;
    FullClear(out);
  }

  int rows = size.rows >= Frame::kRows ? Frame::kRows : kMinRows;
  int offset = rows < Frame::kRows && frame.cursor_row == Frame::kRows ? 1 : 0;
  int cursor_row = frame.cursor_row - 1 - offset;
  int cursor_column = frame.cursor_column - 1;
  Scroll scroll;
  if (out.empty() && FindScroll(frame, rows, offset, scroll)) {
    // Both ways from the same start; the shorter is sent.
    const auto cells = shown_;
    const int attr = attr_, row = row_, column = column_;
    std::string scrolled;
    SendScroll(scroll, scrolled);
    DrawRows(frame, rows, offset, scrolled);
    MoveTo(cursor_row, cursor_column, scrolled);
    const auto scrolled_cells = shown_;
    const int scrolled_attr = attr_, scrolled_row = row_, scrolled_column = column_;

    shown_ = cells;
    attr_ = attr;
    row_ = row;
    column_ = column;
    DrawRows(frame, rows, offset, out);
    MoveTo(cursor_row, cursor_column, out);
    if (scrolled.size() < out.size()) {
      out = std::move(scrolled);
      shown_ = scrolled_cells;
      attr_ = scrolled_attr;
      row_ = scrolled_row;
      column_ = scrolled_column;
    }
  } else {
    DrawRows(frame, rows, offset, out);
  }

  // The cursor is hidden while cells are drawn, so that it does not flit
  // across the screen, and shown again at its place.
  if (!out.empty() && cursor_visible_ != 0) {
    out.insert(0, codes_.civis);
    cursor_visible_ = 0;
  }
  MoveTo(cursor_row, cursor_column, out);
  int want_visible = frame.cursor_visible ? 1 : 0;
  if (cursor_visible_ != want_visible) {
    out += want_visible ? codes_.cnorm : codes_.civis;
    cursor_visible_ = want_visible;
  }
  return out;
}

std::string Renderer::Finish() const {
  std::string out = codes_.sgr0 + codes_.paste_off + codes_.cnorm;
  // The shell's prompt comes below what the program left: a cursor in the
  // middle of a line (after "(m/e) ", say) moves to the start of the next.
  if (notice_ || column_ > 0) out += "\r\n";
  return out;
}

std::string Renderer::ResetBytes() const {
  return codes_.sgr0 + codes_.region_reset + codes_.paste_off + codes_.cnorm;
}

std::string Renderer::SuspendBytes() const {
  return codes_.sgr0 + codes_.MoveTo(Frame::kRows - 1, 0) + "\r\n";
}

std::string Renderer::Bell(int count) const {
  std::string out;
  for (int i = 0; i < count; ++i) out += codes_.bel;
  return out;
}

void Renderer::FullClear(std::string& out) {
  out += codes_.sgr0;
  out += codes_.clear;
  attr_ = 7;
  row_ = 0;
  column_ = 0;
  shown_.fill(FrameCell{' ', 7});
  notice_ = false;
  valid_ = true;
}

void Renderer::DrawRows(const Frame& frame, int rows, int offset, std::string& out) {
  for (int r = 0; r < rows; ++r) DrawRow(frame, r, r + offset, out);
}

bool Renderer::FindScroll(const Frame& frame, int rows, int offset, Scroll& scroll) const {
  auto want = [&](int r) {
    return &frame.cells[static_cast<std::size_t>((r + offset) * Frame::kColumns)];
  };
  auto have = [&](int r) { return &shown_[static_cast<std::size_t>(r * Frame::kColumns)]; };
  bool in_place[Frame::kRows];
  int out_of_place = 0;
  for (int r = 0; r < rows; ++r) {
    in_place[r] = SameRow(want(r), have(r));
    if (!in_place[r]) ++out_of_place;
  }
  if (out_of_place == 0) return false;

  // Every run of rows that the terminal shows shift rows further down (or
  // up), for shifts 1, -1, 2, -2 ...: moving the band that holds the run
  // brings the run's rows into place and blanks the rows the band leaves.
  int best = 0;
  for (int distance = 1; distance < rows; ++distance) {
    for (int shift : {distance, -distance}) {
      int r = shift > 0 ? 0 : -shift;
      const int end = shift > 0 ? rows - shift : rows;
      while (r < end) {
        if (!SameRow(want(r), have(r + shift))) {
          ++r;
          continue;
        }
        const int first = r;
        while (r < end && SameRow(want(r), have(r + shift))) ++r;
        const int last = r - 1;
        Scroll candidate{shift > 0 ? first : first + shift, shift > 0 ? last + shift : last,
                         shift};
        if (!CanScroll(candidate)) continue;
        int score = 0;
        for (int k = first; k <= last; ++k) {
          if (!in_place[k]) ++score;
        }
        const int blank_from = shift > 0 ? last + 1 : first + shift;
        for (int k = blank_from; k < blank_from + distance; ++k) {
          if (in_place[k] && !BlankRow(want(k))) --score;
        }
        if (score > best) {
          best = score;
          scroll = candidate;
        }
      }
    }
  }
  return best > 0;
}

bool Renderer::CanScroll(const Scroll& scroll) const {
  const bool up = scroll.shift > 0;
  const bool line_op = up ? has_delete_lines_ : has_insert_lines_;
  const bool other_line_op = up ? has_insert_lines_ : has_delete_lines_;
  const bool index = up ? has_index_ : has_reverse_index_;
  if (line_op && (has_region_ || other_line_op || scroll.bottom == size_.rows - 1)) {
    return true;
  }
  return has_region_ && index;
}

void Renderer::SendScroll(const Scroll& scroll, std::string& out) {
  const bool up = scroll.shift > 0;
  const int n = std::abs(scroll.shift);
  const int screen_bottom = size_.rows - 1;
  // Lines that come in take the terminal's attribute on some terminals.
  SetAttribute(7, out);
  auto at = [&](int row) {
    out += codes_.MoveTo(row, 0);
    row_ = column_ = -1;
  };
  const std::string line_op = up ? codes_.DeleteLines(n) : codes_.InsertLines(n);
  const std::string region = codes_.ScrollRegion(scroll.top, scroll.bottom);
  if (!line_op.empty() && scroll.bottom == screen_bottom) {
    // Lines deleted or inserted at the band's top move everything to the
    // bottom of the screen, which the band reaches.
    at(scroll.top);
    out += line_op;
  } else if (!line_op.empty() && !region.empty()) {
    out += region;
    at(scroll.top);
    out += line_op;
    out += codes_.WholeScreenRegion(size_.rows);
  } else if (!line_op.empty()) {
    // No region: what moves past the band's end is moved back with the
    // other line operation.
    at(up ? scroll.top : scroll.bottom - n + 1);
    out += codes_.DeleteLines(n);
    at(up ? scroll.bottom - n + 1 : scroll.top);
    out += codes_.InsertLines(n);
  } else {
    out += region;
    at(up ? scroll.bottom : scroll.top);
    out += up ? codes_.IndexLines(n) : codes_.ReverseIndexLines(n);
    out += codes_.WholeScreenRegion(size_.rows);
  }
  row_ = column_ = -1;

  FrameCell* cells = shown_.data();
  auto row_at = [&](int r) { return cells + static_cast<std::ptrdiff_t>(r) * Frame::kColumns; };
  const FrameCell blank{' ', 7};
  if (up) {
    std::copy(row_at(scroll.top + n), row_at(scroll.bottom + 1), row_at(scroll.top));
    std::fill(row_at(scroll.bottom + 1 - n), row_at(scroll.bottom + 1), blank);
  } else {
    std::copy_backward(row_at(scroll.top), row_at(scroll.bottom + 1 - n),
                       row_at(scroll.bottom + 1));
    std::fill(row_at(scroll.top), row_at(scroll.top + n), blank);
  }
}

void Renderer::DrawRow(const Frame& frame, int term_row, int frame_row,
                       std::string& out) {
  const FrameCell* want = &frame.cells[static_cast<std::size_t>(frame_row * Frame::kColumns)];
  FrameCell* have = &shown_[static_cast<std::size_t>(term_row * Frame::kColumns)];
  for (int c = 0; c < Frame::kColumns; ++c) {
    if (want[c] == have[c]) {
      // Written again only when the cursor stands on it anyway and a change
      // follows closely in the same colours.
      bool cheap = row_ == term_row && column_ == c && attr_ == want[c].attr &&
                   !IsCorner(term_row, c);
      bool change_follows = false;
      for (int k = c + 1; cheap && k <= c + kShortGap && k < Frame::kColumns; ++k) {
        if (!(want[k] == have[k])) change_follows = true;
      }
      if (cheap && change_follows) WriteCell(term_row, c, want[c], nullptr, out);
      continue;
    }
    // The rest of the row blank: one clear-to-end-of-line does it (and on
    // the last row it does so without any risk of scrolling).
    bool blank_tail = !codes_.el.empty();
    for (int k = c; blank_tail && k < Frame::kColumns; ++k) {
      blank_tail = IsBlankNormal(want[k]);
    }
    if (blank_tail) {
      MoveTo(term_row, c, out);
      SetAttribute(7, out);
      out += codes_.el;
      for (int k = c; k < Frame::kColumns; ++k) have[k] = want[k];
      return;
    }
    WriteCell(term_row, c, want[c], c > 0 ? &want[c - 1] : nullptr, out);
    have[c] = want[c];
  }
}

bool Renderer::IsCorner(int row, int column) const {
  return row == size_.rows - 1 && column == size_.columns - 1;
}

void Renderer::WriteCell(int row, int column, const FrameCell& cell,
                         const FrameCell* left, std::string& out) {
  if (IsCorner(row, column) && codes_.auto_margin && !codes_.wrap_deferred) {
    // Writing the last cell of this terminal would scroll it. Write the
    // glyph one cell to the left, then insert the left neighbour in front
    // of it, which pushes it into the corner.
    bool can_insert = !codes_.ich1.empty() || !codes_.smir.empty();
    if (left == nullptr || !can_insert) return;  // no way to reach it
    MoveTo(row, column - 1, out);
    SetAttribute(cell.attr, out);
    out += glyphs_[cell.ch];
    row_ = column_ = -1;
    out += codes_.MoveTo(row, column - 1);
    SetAttribute(left->attr, out);
    if (!codes_.smir.empty()) {
      out += codes_.smir;
      out += glyphs_[left->ch];
      out += codes_.rmir;
    } else {
      out += codes_.ich1;
      out += glyphs_[left->ch];
    }
    return;
  }
  MoveTo(row, column, out);
  SetAttribute(cell.attr, out);
  out += glyphs_[cell.ch];
  // After the last column the cursor waits to wrap or has wrapped,
  // depending on the terminal: its place is unknown.
  if (column + 1 >= size_.columns) {
    row_ = column_ = -1;
  } else {
    column_ = column + 1;
  }
}

void Renderer::MoveTo(int row, int column, std::string& out) {
  if (row == row_ && column == column_) return;
  if (row == row_ && column == 0 && column_ > 0 && !codes_.cr.empty()) {
    out += codes_.cr;
  } else {
    out += codes_.MoveTo(row, column);
  }
  row_ = row;
  column_ = column;
}

void Renderer::SetAttribute(std::uint8_t attr, std::string& out) {
  if (attr_ == attr) return;
  out += codes_.Attribute(attr);
  attr_ = attr;
}

}  // namespace host
