// The 80 x 25 text screen model: cells of (CP437 character, attribute) and the
// BIOS cursor (position and shape). This is the PC's screen memory and video
// BIOS state; a renderer shows it in the user's terminal.
//
// Differs from the PC: nothing lies outside the 2,000 cells, so writes that
// would reach past them are dropped instead of landing in other memory.
#ifndef DISKMENU_CONSOLE_SCREEN_H_
#define DISKMENU_CONSOLE_SCREEN_H_

#include <array>
#include <cstdint>
#include <string_view>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr std::uint8_t kNormal = 7;     // light grey on black
inline constexpr std::uint8_t kReverse = 112;  // black on light grey

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = kNormal;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  // A cleared screen, cursor at (1, 1), visible, shape 6-7 (the colour
  // adapter's underline cursor).
  Screen();

  // row 1..25, column 1..80. Out-of-range positions are a programming error.
  const Cell& At(int row, int column) const;

  int cursor_row() const { return cursor_row_; }        // 1..25
  int cursor_column() const { return cursor_column_; }  // 1..80
  std::uint8_t cursor_start() const { return cursor_start_; }
  std::uint8_t cursor_end() const { return cursor_end_; }
  // Bit 5 of the first scan line hides the cursor.
  bool cursor_visible() const { return (cursor_start_ & 0x20) == 0; }

  // Every cell blank with attribute 7, cursor at (1, 1); shape kept.
  void Clear();
  // Moves the cursor. Positions outside the screen are clamped onto it.
  void SetCursor(int row, int column);
  void SetCursorShape(std::uint8_t start, std::uint8_t end);
  // Stores text (no character interpreted) with attr from (row, column) on,
  // running on into the next rows; cells outside the screen are left out.
  // Never moves the cursor.
  void PutText(std::string_view text, int row, int column, std::uint8_t attr);
  // DOS teletype output at the cursor: glyphs (code 0 blank) keep the cell's
  // attribute; wrap after column 80; CR, LF, BS, BEL, TAB; scroll at row 25
  // with the attribute of the cell under the cursor.
  void Teletype(std::string_view bytes);

  // Counts every change of cells or cursor, so a renderer can tell whether
  // anything needs sending.
  std::uint64_t version() const { return version_; }
  // Bells rung by teletype output since the last call; resets the count.
  int TakeBells();
  // Every bell rung by teletype output since the screen was made; a renderer
  // that only holds a const Screen rings the ones it has not rung yet.
  std::uint64_t bells_rung() const { return bells_rung_; }

 private:
  Cell& Mutable(int row, int column);
  void LineFeed();

  std::array<Cell, kRows * kColumns> cells_;
  int cursor_row_ = 1;
  int cursor_column_ = 1;
  std::uint8_t cursor_start_ = 6;
  std::uint8_t cursor_end_ = 7;
  std::uint64_t version_ = 0;
  int bells_ = 0;
  std::uint64_t bells_rung_ = 0;
};

}  // namespace console

#endif  // DISKMENU_CONSOLE_SCREEN_H_
