#include "console/screen.h"

#include <cstdint>
#include <cstdlib>

namespace console {
namespace {

constexpr int kCells = kRows * kColumns;
constexpr int kTabWidth = 8;

bool OnScreen(int row, int column) {
  return row >= 1 && row <= kRows && column >= 1 && column <= kColumns;
}

// The cell of a position OnScreen holds, row by row.
std::size_t CellIndex(int row, int column) {
  return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
}

int Clamp(int value, int low, int high) {
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

Screen::Screen() { cells_.fill(Cell{}); }

const Cell& Screen::At(int row, int column) const {
  // A position off the screen is a caller's bug; stop rather than read
  // outside the cells.
  if (!OnScreen(row, column)) std::abort();
  return cells_[CellIndex(row, column)];
}

Cell& Screen::Mutable(int row, int column) {
  if (!OnScreen(row, column)) std::abort();
  return cells_[CellIndex(row, column)];
}

void Screen::Clear() {
  cells_.fill(Cell{' ', kNormal});
  cursor_row_ = 1;
  cursor_column_ = 1;
  ++version_;
}

void Screen::SetCursor(int row, int column) {
  row = Clamp(row, 1, kRows);
  column = Clamp(column, 1, kColumns);
  if (row == cursor_row_ && column == cursor_column_) return;
  cursor_row_ = row;
  cursor_column_ = column;
  ++version_;
}

void Screen::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  if (start == cursor_start_ && end == cursor_end_) return;
  cursor_start_ = start;
  cursor_end_ = end;
  ++version_;
}

void Screen::PutText(std::string_view text, int row, int column,
                     std::uint8_t attr) {
  // The cells are one run of 2,000, row after row, as in screen memory; a
  // text that passes the end of a row goes on in the next one. Cells before
  // the first or after the last are left out.
  const std::int64_t first = (static_cast<std::int64_t>(row) - 1) * kColumns +
                             (static_cast<std::int64_t>(column) - 1);
  bool changed = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::int64_t index = first + static_cast<std::int64_t>(i);
    if (index < 0) continue;
    if (index >= kCells) break;
    cells_[static_cast<std::size_t>(index)] =
        Cell{static_cast<std::uint8_t>(text[i]), attr};
    changed = true;
  }
  if (changed) ++version_;
}

void Screen::LineFeed() {
  if (cursor_row_ < kRows) {
    ++cursor_row_;
    return;
  }
  // Scroll up one row; the new bottom row takes the attribute of the cell
  // the cursor stands on, as the video BIOS does.
  const std::uint8_t fill = Mutable(cursor_row_, cursor_column_).attr;
  for (std::size_t i = 0; i < kCells - kColumns; ++i) cells_[i] = cells_[i + kColumns];
  for (std::size_t i = kCells - kColumns; i < kCells; ++i) cells_[i] = Cell{' ', fill};
}

void Screen::Teletype(std::string_view bytes) {
  if (bytes.empty()) return;
  for (char c : bytes) {
    const auto code = static_cast<std::uint8_t>(c);
    switch (code) {
      case '\r':
        cursor_column_ = 1;
        continue;
      case '\n':
        LineFeed();
        continue;
      case '\b':
        if (cursor_column_ > 1) --cursor_column_;
        continue;
      case '\a':
        ++bells_;
        ++bells_rung_;
        continue;
      case '\t':
        // The DOS console expands a tab into blanks up to the next tab stop
        // (columns 9, 17, ...); the blanks wrap like any other character.
        do {
          Teletype(" ");
        } while ((cursor_column_ - 1) % kTabWidth != 0);
        continue;
      default:
        break;
    }
    // A glyph: only the character changes, the cell keeps its attribute.
    // Code 0 is stored as it is and shows as a blank.
    Mutable(cursor_row_, cursor_column_).ch = code;
    if (cursor_column_ < kColumns) {
      ++cursor_column_;
    } else {
      cursor_column_ = 1;
      LineFeed();
    }
  }
  ++version_;
}

int Screen::TakeBells() {
  const int bells = bells_;
  bells_ = 0;
  return bells;
}

}  // namespace console
