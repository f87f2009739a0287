#include "host/renderer.h"

#include <utility>

#include "host/cp437.h"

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

}  // namespace

Renderer::Renderer(TerminalCodes codes) : codes_(std::move(codes)) {
  for (int code = 0; code < 256; ++code) {
    AppendUtf8(Cp437Glyph(static_cast<std::uint8_t>(code)),
               glyphs_[static_cast<std::size_t>(code)]);
  }
}

std::string Renderer::Notice(TerminalSize size) {
  return "diskmenu needs a terminal of at least 80 x 24; this one is " +
         std::to_string(size.columns) + "x" + std::to_string(size.rows);
}

std::string Renderer::Render(const Frame& frame, TerminalSize size) {
  std::string out;
  if (size.rows < kMinRows || size.columns < kMinColumns) {
    if (!valid_ || !notice_ || size != size_) {
      out += codes_.sgr0;
      out += codes_.clear;
      out += Notice(size);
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
  for (int r = 0; r < rows; ++r) DrawRow(frame, r, r + offset, out);

  // The cursor is hidden while cells are drawn, so that it does not flit
  // across the screen, and shown again at its place.
  if (!out.empty() && cursor_visible_ != 0) {
    out.insert(0, codes_.civis);
    cursor_visible_ = 0;
  }
  MoveTo(frame.cursor_row - 1 - offset, frame.cursor_column - 1, out);
  int want_visible = frame.cursor_visible ? 1 : 0;
  if (cursor_visible_ != want_visible) {
    out += want_visible ? codes_.cnorm : codes_.civis;
    cursor_visible_ = want_visible;
  }
  return out;
}

std::string Renderer::Finish() const {
  std::string out = codes_.sgr0 + codes_.cnorm;
  // The shell's prompt comes below what the program left: a cursor in the
  // middle of a line (after "(m/e) ", say) moves to the start of the next.
  if (notice_ || column_ > 0) out += "\r\n";
  return out;
}

std::string Renderer::ResetBytes() const { return codes_.sgr0 + codes_.cnorm; }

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
  out += codes_.MoveTo(row, column);
  row_ = row;
  column_ = column;
}

void Renderer::SetAttribute(std::uint8_t attr, std::string& out) {
  if (attr_ == attr) return;
  out += codes_.Attribute(attr);
  attr_ = attr;
}

}  // namespace host
