// Shows an 80 x 25 text screen in a terminal: works out the bytes that bring
// the terminal from what it shows to a new frame, sending only the cells
// that changed, and keeps track of what the terminal shows.
//
// When the new frame is what the terminal shows with a band of rows moved
// up or down (a list scrolled by a line, a program's output scrolling), the
// terminal moves the band itself first, with the terminal's own scrolling:
// deleting and inserting lines inside a scroll region where it can (nothing
// goes into the terminal's scrollback), else the region scrolled by index
// or reverse index; then only the cells that still differ are sent. The
// frame is sent that way only when it takes fewer bytes; a terminal that
// cannot scroll a band gets the cells that changed.
//
// The frame sits at the terminal's top left on its normal screen (never the
// alternate screen). A terminal of exactly 24 rows shows rows 1-24 of the
// frame, or rows 2-25 while the cursor is on row 25. A terminal lower than
// 24 rows or narrower than 80 columns shows only a notice of the size
// needed. Each call gives the bytes of one whole frame, for one write.
#ifndef DISKMENU_HOST_RENDERER_H_
#define DISKMENU_HOST_RENDERER_H_

#include <array>
#include <cstdint>
#include <string>

#include "host/glyph_bytes.h"
#include "host/terminal_codes.h"
#include "host/tty.h"

namespace host {

struct FrameCell {
  std::uint8_t ch = ' ';  // a CP437 code; 0 shows as a blank
  std::uint8_t attr = 7;  // the PC attribute
  bool operator==(const FrameCell&) const = default;
};

// One picture of the text screen.
struct Frame {
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;

  // row 1..25, column 1..80.
  FrameCell& At(int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }
  const FrameCell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }

  std::array<FrameCell, kRows * kColumns> cells{};
  int cursor_row = 1;     // 1..25
  int cursor_column = 1;  // 1..80
  bool cursor_visible = true;
};

class Renderer {
 public:
  // Glyphs go out in the character set codeset (glyph_bytes.h).
  explicit Renderer(TerminalCodes codes, const std::string& codeset = "UTF-8");

  // The bytes that make a terminal of this size show frame: everything
  // after Invalidate or a change of size (the screen cleared first), else
  // the cells that differ from what the terminal shows; then the cursor at
  // the frame's cursor, shown or hidden as the frame says. Empty when the
  // terminal shows the frame already.
  std::string Render(const Frame& frame, TerminalSize size);

  // What the terminal shows is unknown (it was resized, or the program was
  // stopped and continued): the next Render redraws everything.
  void Invalidate() { valid_ = false; }

  // The bytes that set the terminal's modes for the menu, at the start and
  // again after the program was stopped and continued: bracketed paste on.
  std::string Start() const { return codes_.paste_on; }
  // The bytes that hand the terminal back: attributes reset, bracketed
  // paste off and the cursor shown where the last frame had it (below the
  // notice, if one is shown). The screen's contents stay.
  std::string Finish() const;
  // Attributes reset, bracketed paste off and the cursor shown: what a
  // signal handler writes.
  std::string ResetBytes() const;
  // What a stop writes after ResetBytes: the cursor on a clean row below
  // the frame (the last one scrolled up on a terminal of 25 rows or fewer),
  // so that the shell's "Stopped" and its prompt are not written over it.
  std::string SuspendBytes() const;
  // The bell, count times.
  std::string Bell(int count) const;

  static std::string Notice(TerminalSize size);
  // Text broken into lines (ended by CR LF) of at most columns characters,
  // between words where it can be.
  static std::string WrapWords(const std::string& text, int columns);

 private:
  // A band of terminal rows top..bottom (0-based) whose contents move up
  // shift rows (down when negative).
  struct Scroll {
    int top = 0;
    int bottom = 0;
    int shift = 0;
  };

  // The band move that brings the most rows of the frame into place, if any
  // does and the terminal can make it.
  bool FindScroll(const Frame& frame, int rows, int offset, Scroll& scroll) const;
  bool CanScroll(const Scroll& scroll) const;
  void SendScroll(const Scroll& scroll, std::string& out);
  void DrawRows(const Frame& frame, int rows, int offset, std::string& out);
  void FullClear(std::string& out);
  void DrawRow(const Frame& frame, int term_row, int frame_row, std::string& out);
  void WriteCell(int row, int column, const FrameCell& cell, const FrameCell* left,
                 std::string& out);
  void MoveTo(int row, int column, std::string& out);
  void SetAttribute(std::uint8_t attr, std::string& out);
  bool IsCorner(int row, int column) const;

  TerminalCodes codes_;
  GlyphTable glyphs_;  // the bytes of every CP437 code's glyph

  // What the terminal can do to scroll a band.
  bool has_region_ = false;
  bool has_delete_lines_ = false;
  bool has_insert_lines_ = false;
  bool has_index_ = false;
  bool has_reverse_index_ = false;

  bool valid_ = false;           // shown_ holds what the terminal shows
  bool notice_ = false;          // the terminal shows the size notice
  TerminalSize size_;            // the size of the last Render
  std::array<FrameCell, Frame::kRows * Frame::kColumns> shown_{};  // by terminal row
  int attr_ = -1;                // the terminal's attribute; -1 unknown
  int row_ = -1;                 // the terminal's cursor, 0-based; -1 unknown
  int column_ = -1;
  int cursor_visible_ = -1;      // 1 shown, 0 hidden, -1 unknown
};

}  // namespace host

#endif  // DISKMENU_HOST_RENDERER_H_
