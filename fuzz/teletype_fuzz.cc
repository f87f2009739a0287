// Any bytes through teletype output (PrintText to the console) and PutText
// at any position (row 0, negative, past row 25, past column 80, huge),
// mixed with Locate and ClearScreen, the operations drawn from the input.
// Checked after each step: the cursor lies on the screen (rows 1-25,
// columns 1-80); PutText stores exactly the cells of its run that lie on
// the screen and never moves the cursor; teletype output agrees with a
// model of the DOS console (glyphs keep the cell's attribute, wrap after
// column 80, CR, LF, BS, BEL, TAB to the next multiple of 8 plus 1, scroll
// at row 25 with the attribute under the cursor). ASan watches the cells.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "console/console.h"
#include "test_support/fake_terminal.h"
#include "console/key_buffer.h"
#include "console/screen.h"
#include "fuzz/fuzz_world.h"

namespace {

using console::Cell;
using console::kColumns;
using console::kRows;
using fuzz::Check;

constexpr int kCells = kRows * kColumns;

struct Model {
  std::array<Cell, kCells> cells;
  int row = 1;
  int column = 1;

  explicit Model(const console::Screen& screen) {
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) cells[(r - 1) * kColumns + c - 1] = screen.At(r, c);
    }
    row = screen.cursor_row();
    column = screen.cursor_column();
  }

  void LineFeed() {
    if (row < kRows) {
      ++row;
      return;
    }
    const std::uint8_t fill = cells[(row - 1) * kColumns + column - 1].attr;
    for (int i = 0; i + kColumns < kCells; ++i) cells[i] = cells[i + kColumns];
    for (int i = kCells - kColumns; i < kCells; ++i) cells[i] = Cell{' ', fill};
  }
  void Glyph(std::uint8_t ch) {
    cells[(row - 1) * kColumns + column - 1].ch = ch;
    if (column == kColumns) {
      column = 1;
      LineFeed();
    } else {
      ++column;
    }
  }
  void Teletype(std::string_view bytes) {
    for (char c : bytes) {
      switch (c) {
        case '\r': column = 1; break;
        case '\n': LineFeed(); break;
        case '\b': if (column > 1) --column; break;
        case '\a': break;
        case '\t':
          do Glyph(' '); while (column % 8 != 1);
          break;
        default: Glyph(static_cast<std::uint8_t>(c));
      }
    }
  }
};

void CheckSame(const console::Screen& screen, const Model& model, const char* what) {
  Check(screen.cursor_row() == model.row && screen.cursor_column() == model.column, what);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      Check(screen.At(r, c) == model.cells[(r - 1) * kColumns + c - 1], what);
    }
  }
}

// Reads the input front to back; zeros once it is used up.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  int Int16() { return static_cast<std::int16_t>(Byte() | Byte() << 8); }
  int Int32() {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Int16() & 0xFFFF) |
                                     static_cast<std::uint32_t>(Int16()) << 16);
  }
  std::string_view Bytes(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string_view bytes(reinterpret_cast<const char*>(data_) + at_, n);
    at_ += n;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  console::Screen screen;
  console::KeyBuffer keys;
  console::FakeTerminal terminal;
  base::ErrorCode error;
  console::Console console(screen, keys, terminal, error);
  Reader in(data, size);
  while (!in.empty()) {
    const std::uint8_t op = in.Byte();
    switch (op % 6) {
      case 0: {  // teletype output
        Model model(screen);
        const std::string_view bytes = in.Bytes(in.Byte() | (op & 0xF0) << 4);
        console.PrintText(bytes);
        model.Teletype(bytes);
        CheckSame(screen, model, "teletype output differs from the console's rules");
        Check(error.value() == 0, "teletype output set the error code");
        break;
      }
      case 1:
      case 2: {  // PutText: 16-bit positions, or any int straight to the model
        Model model(screen);
        const int row = op % 6 == 1 ? in.Int16() : in.Int32();
        const int column = op % 6 == 1 ? in.Int16() : in.Int32();
        const int attr = in.Int16();
        const std::string_view text = in.Bytes(in.Byte() | (op & 0xF0) << 4);
        if (op % 6 == 1) {
          console.PutText(text, row, column, attr);
        } else {
          screen.PutText(text, row, column, static_cast<std::uint8_t>(attr));
        }
        const std::int64_t first = (static_cast<std::int64_t>(row) - 1) * kColumns + column - 1;
        for (std::size_t i = 0; i < text.size(); ++i) {
          const std::int64_t index = first + static_cast<std::int64_t>(i);
          if (index >= 0 && index < kCells) {
            model.cells[static_cast<std::size_t>(index)] =
                Cell{static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(attr)};
          }
        }
        CheckSame(screen, model, "PutText changed other cells or moved the cursor");
        break;
      }
      case 3: {  // Locate
        const int row = in.Int16();
        const int column = in.Int16();
        console.Locate(row, column);
        const int low_row = row & 0xFF;
        const int low_column = column & 0xFF;
        if (low_row >= 1 && low_row <= kRows && low_column >= 1 && low_column <= kColumns) {
          Check(screen.cursor_row() == low_row && screen.cursor_column() == low_column,
                "Locate onto the screen did not put the cursor there");
        }
        break;
      }
      case 4:
        console.ClearScreen();
        for (int r = 1; r <= kRows; ++r) {
          for (int c = 1; c <= kColumns; ++c) {
            Check(screen.At(r, c) == Cell{' ', console::kNormal}, "ClearScreen left a cell");
          }
        }
        Check(screen.cursor_row() == 1 && screen.cursor_column() == 1,
              "ClearScreen did not home the cursor");
        break;
      default: {  // PrintLine: the text, then CR LF
        Model model(screen);
        const std::string_view text = in.Bytes(in.Byte() % 100);
        console.PrintLine(text);
        model.Teletype(std::string(text) + "\r\n");
        CheckSame(screen, model, "PrintLine differs from the console's rules");
        break;
      }
    }
    Check(screen.cursor_row() >= 1 && screen.cursor_row() <= kRows, "cursor row off the screen");
    Check(screen.cursor_column() >= 1 && screen.cursor_column() <= kColumns,
          "cursor column off the screen");
    Check(console.CursorRow() == screen.cursor_row(), "CursorRow is not the cursor's row");
  }
  return 0;
}
