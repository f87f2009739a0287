/*
 * Drives a Renderer with hand-made and random frames and checks what it sends, either as exact
 * bytes or by playing the bytes into a VtScreen and comparing that screen with the frame in
 * ExpectShows. A Renderer sends the difference from what it sent before, so a screen has to
 * receive its outputs in order, and steps that share one frame build on each other. Put and Page
 * fill frames, StyleOf holds the expected styles, and Without takes capabilities away to make
 * poorer terminals. The last test checks TerminalCodes against terminfo entries.
 */
#include "host/renderer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>

#include "base/cp437.h"
#include "host/terminal_codes.h"
#include "test_support/test_vt_screen.h"

namespace host {
namespace {

using testing::VtScreen;
using testing::VtStyle;

constexpr TerminalSize k80x25{25, 80};

// Puts ASCII text into a frame row from column 1.
void Put(Frame& frame, int row, std::string_view text, std::uint8_t attr = 7) {
  // Cells past the end of the text keep what they held, so a shorter text put over a longer one
  // leaves its tail. The text has to fit in the row, as nothing clips it here.
  for (std::size_t i = 0; i < text.size(); ++i) {
    frame.At(row, 1 + static_cast<int>(i)) = {static_cast<std::uint8_t>(text[i]), attr};
  }
}

// What the terminal should show for a frame cell in these tests' attributes.
VtStyle StyleOf(std::uint8_t attr) {
  // Colours are in the terminal's order, not the PC's: 0x1F has background 1, which becomes 4, and
  // foreground 15, which is 7 + 8. In 0x4E foreground 14 is 6 + 8 and becomes 3 + 8 = 11, and
  // background 4 becomes 1. An attribute new to these tests needs its own line here.
  switch (attr) {
    case 7: return VtStyle{};
    // 7 and 112 use the terminal's default colours (-1), so 112 is plain reverse video and not
    // black on colour 7.
    case 112: return VtStyle{-1, -1, true};
    case 0x1F: return VtStyle{15, 4};  // bright white on blue
    case 0x4E: return VtStyle{11, 1};  // yellow on red
    case 0xF0: return VtStyle{0, 7, false, false, true};  // blinking black on grey
    default: ADD_FAILURE() << "no style for attribute " << int{attr}; return {};
  }
}

// The terminal shows frame rows first_row.. from its row 1, and the cursor.
void ExpectShows(const VtScreen& vt, const Frame& frame, int rows, int first_row,
                 const std::string& label) {
  for (int r = 0; r < rows; ++r) {
    // On a wider terminal the columns to the right of the frame are not compared.
    for (int c = 1; c <= Frame::kColumns; ++c) {
      const FrameCell& want = frame.At(first_row + r, c);
      const auto& got = vt.At(1 + r, c);
      ASSERT_EQ(got.glyph, base::Cp437Glyph(want.ch)) << label << " row " << first_row + r << " col " << c;
      // Codes 0 and 32 both show as a blank, whose foreground cannot be seen, so the renderer is
      // free to erase such a cell instead of writing it.
      if (want.ch != ' ' && want.ch != 0) {
        ASSERT_EQ(got.style, StyleOf(want.attr)) << label << " row " << first_row + r << " col " << c;
      } else {
        // A blank shows its background (and reverse video).
        ASSERT_EQ(got.style.bg, StyleOf(want.attr).bg) << label << " blank at " << c;
        ASSERT_EQ(got.style.reverse, StyleOf(want.attr).reverse) << label << " blank at " << c;
      }
    }
  }
  // With first_row 2, a frame cursor on row 25 is expected on terminal row 24. The position is
  // compared even while the cursor is hidden.
  EXPECT_EQ(vt.cursor_row(), frame.cursor_row - first_row + 1) << label;
  EXPECT_EQ(vt.cursor_column(), frame.cursor_column) << label;
  EXPECT_EQ(vt.cursor_visible(), frame.cursor_visible) << label;
  // Moves of a band of rows are counted apart, in band_moves(); this count must stay 0 even when
  // the last column of the last row is written.
  EXPECT_EQ(vt.scrolls(), 0) << label;
}

TEST(RendererTest, SendsExactlyWhatChanged) {
  Renderer renderer(TerminalCodes::Ansi());
  Frame frame;
  Put(frame, 1, "AB");
  // Column 3 is where writing "AB" leaves the cursor, so the first frame needs no cursor move
  // after its text.
  frame.cursor_column = 3;

  struct Step {
    const char* name;
    void (*change)(Frame&);
    std::string expected;
  } steps[] = {
      {"first frame clears and draws", [](Frame&) {},
       "\x1b[?25l\x1b[m\x1b[H\x1b[2JAB\x1b[?25h"},
      {"identical frame sends nothing", [](Frame&) {}, ""},
      {"one reverse cell", [](Frame& f) { f.At(10, 40) = {'X', 112}; },
       "\x1b[?25l\x1b[10;40H\x1b[m\x1b[7mX\x1b[1;3H\x1b[?25h"},
      {"cursor move only", [](Frame& f) { f.cursor_row = 5; f.cursor_column = 5; },
       "\x1b[5;5H"},
      {"cursor hidden only", [](Frame& f) { f.cursor_visible = false; }, "\x1b[?25l"},
      {"row made blank is cleared to its end",
       [](Frame& f) { f.At(1, 1) = {' ', 7}; f.At(1, 2) = {0, 7}; },
       "\x1b[1;1H\x1b[m\x1b[K\x1b[5;5H"},
  };
  // Frame and renderer carry over, so each expected string is the difference from the step before.
  // In the last step the cursor returns to 5;5, set two steps earlier, and no hide or show bytes
  // appear because it is hidden already.
  for (const Step& step : steps) {
    step.change(frame);
    EXPECT_EQ(renderer.Render(frame, k80x25), step.expected) << step.name;
  }
}

TEST(RendererTest, GlyphsOfControlAndHighCodesAsUtf8) {
  Renderer renderer(TerminalCodes::Ansi());
  Frame frame;
  frame.At(3, 1) = {1, 7};     // smiley
  // Sent as it stands, 13 would be a carriage return; as a cell code it is a glyph like the
  // others.
  frame.At(3, 2) = {13, 7};    // note
  frame.At(3, 3) = {0xC9, 7};  // double box corner
  frame.At(3, 4) = {0, 7};     // blank
  frame.At(3, 5) = {0xB0, 7};  // light shade
  VtScreen vt(25, 80);
  vt.Play(renderer.Render(frame, k80x25));
  EXPECT_EQ(vt.Row(3).substr(0, 5), U"\u263A\u266A\u2554 \u2591");
}

TEST(RendererTest, AttributesBecomeTerminalStyles) {
  struct Case {
    const char* term;
  } cases[] = {{nullptr}, {"xterm-256color"}, {"tmux-256color"}, {"linux"}};
  for (const Case& c : cases) {
    // For() falls back to the ANSI codes when terminfo lacks the entry, so the "linux"
    // expectations below need that entry installed: the ANSI codes would give colour 15 where 7
    // with bold is wanted.
    TerminalCodes codes = c.term ? TerminalCodes::For(c.term) : TerminalCodes::Ansi();
    Renderer renderer(codes);
    Frame frame;
    Put(frame, 1, "normal", 7);
    Put(frame, 2, "reverse", 112);
    Put(frame, 3, "white on blue", 0x1F);
    Put(frame, 4, "yellow on red", 0x4E);
    // A space in reverse video is visible, so it must reach the screen and not be skipped as
    // blank.
    frame.At(5, 1) = {' ', 112};
    VtScreen vt(25, 80);
    vt.Play(renderer.Render(frame, k80x25));
    std::string label = c.term ? c.term : "ansi";
    if (std::string(label) == "linux") {
      // 8 colours: intensity is bold with the colour itself.
      EXPECT_EQ(vt.At(3, 1).style, (VtStyle{7, 4, false, true})) << label;
      // 0x4E with 8 colours: foreground 14 & 7 = 6 becomes 3, its intensity bit becomes bold, and
      // background 4 becomes 1.
      EXPECT_EQ(vt.At(4, 1).style, (VtStyle{3, 1, false, true})) << label;
      EXPECT_EQ(vt.At(2, 1).style, (VtStyle{-1, -1, true})) << label;
      // StyleOf knows the 16-colour numbers, so ExpectShows would fail here.
      continue;
    }
    ExpectShows(vt, frame, 25, 1, label);
  }
}

TEST(RendererTest, RandomFramesEndUpOnTheTerminal) {
  // Whatever changes from frame to frame, the terminal ends up showing the
  // last frame, with no scrolling, on terminals with and without the
  // deferred wrap at the right margin.
  const std::uint8_t attrs[] = {7, 7, 7, 112, 0x1F, 0x4E, 0xF0};
  struct Case {
    const char* name;
    TerminalSize size;
    bool wrap_deferred;
  } cases[] = {{"80x25", {25, 80}, true},
               {"80x25 immediate wrap", {25, 80}, false},
               {"100x30", {30, 100}, true},
               {"80x24", {24, 80}, true},
               {"80x24 immediate wrap", {24, 80}, false}};
  for (const Case& c : cases) {
    TerminalCodes codes = TerminalCodes::Ansi();
    // The renderer and the VtScreen must be told the same wrap behaviour, or the bytes would be
    // made for a different terminal than the one playing them.
    codes.wrap_deferred = c.wrap_deferred;
    Renderer renderer(codes);
    VtScreen vt(c.size.rows, c.size.columns, c.wrap_deferred);
    // A fixed seed, with plain remainders instead of library distributions, gives the same frames
    // on every run, so a failing step number can be reproduced.
    std::mt19937 random(42);
    Frame frame;
    for (int step = 0; step < 60; ++step) {
      int changes = static_cast<int>(random() % 300);
      for (int k = 0; k < changes; ++k) {
        FrameCell& cell = frame.cells[random() % frame.cells.size()];
        // At least a quarter of the changes are spaces, which gives the renderer blank stretches
        // to erase. The rest take any code, control codes included.
        cell.ch = static_cast<std::uint8_t>(random() % 4 == 0 ? ' ' : random() % 256);
        cell.attr = attrs[random() % std::size(attrs)];
      }
      if (step % 7 == 0) {
        // A whole bottom row, last cell included, as a long catalogue line.
        for (int col = 1; col <= 80; ++col) frame.At(25, col) = {'#', attrs[step % 3]};
      }
      frame.cursor_row = 1 + static_cast<int>(random() % 25);
      frame.cursor_column = 1 + static_cast<int>(random() % 80);
      frame.cursor_visible = random() % 2 == 0;
      vt.Play(renderer.Render(frame, c.size));
      int rows = c.size.rows >= 25 ? 25 : 24;
      // A 24-row terminal cannot hold the 25 frame rows: it shows 1-24, or 2-25 when the cursor is
      // on row 25.
      int first = rows == 24 && frame.cursor_row == 25 ? 2 : 1;
      ExpectShows(vt, frame, rows, first, std::string(c.name) + " step " + std::to_string(step));
      // The ASSERTs in ExpectShows return from that function alone; without this check the loop
      // would go on and report the same fault at each later step.
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Only the first frame may clear the screen; the later ones have to be sent as changes.
    EXPECT_EQ(vt.clears(), 1) << c.name;
  }
}

// A page like the browser's: catalogue lines first..first+22 on rows 1-23,
// two hint lines in reverse video below.
Frame Page(int first, int cursor_row) {
  Frame frame;
  for (int r = 1; r <= 23; ++r) {
    int line = first + r - 1;
    Put(frame, r, "line " + std::to_string(line) + std::string(static_cast<std::size_t>(line % 7), '.'));
  }
  // The hints stay where they are when the page scrolls, so a move has to be confined to rows 1-23
  // or undone below them.
  Put(frame, 24, " hint one", 112);
  Put(frame, 25, " hint two", 112);
  frame.cursor_row = cursor_row;
  return frame;
}

// The ANSI codes without the capabilities named.
TerminalCodes Without(std::initializer_list<std::string TerminalCodes::*> missing) {
  TerminalCodes codes = TerminalCodes::Ansi();
  // An emptied capability makes its method return an empty string, for example ScrollRegion
  // without csr. region_reset was built inside Ansi() and is not affected by clearing csr.
  for (auto field : missing) (codes.*field).clear();
  return codes;
}

TEST(RendererTest, ScrolledPagesMoveByTheTerminalsOwnScrolling) {
  using T = TerminalCodes;
  const std::string hide = "\x1b[?25l", show = "\x1b[?25h", normal = "\x1b[m";
  struct Case {
    const char* name;
    TerminalCodes codes;
    int from, to;    // the page's first line before and after
    // It is the row written last, and the column stays 1, so a bare carriage return puts the
    // cursor back.
    int cursor_row;  // in both frames
    // Three deletes cost 4 bytes counted and 9 repeated, but for one line the plain form wins, 3
    // bytes to 4. Without a region the delete comes first in both directions: it pulls the hints
    // up a row and the insert pushes them back, while inserting first would push row 25 off the
    // screen. Index works at the region's bottom row and reverse index at its top, so the cursor
    // is moved there after the region is set.
    std::string expected;
  } cases[] = {
      {"down a line: region, delete line", T::Ansi(), 1, 2, 23,
       hide + normal + "\x1b[1;23r\x1b[1;1H\x1b[M\x1b[r\x1b[23;1Hline 24...\r" + show},
      {"up a line: region, insert line", T::Ansi(), 2, 1, 1,
       hide + normal + "\x1b[1;23r\x1b[1;1H\x1b[L\x1b[r\x1b[1;1Hline 1.\r" + show},
      {"three lines: the counted form is shorter", T::Ansi(), 1, 4, 23,
       hide + normal + "\x1b[1;23r\x1b[1;1H\x1b[3M\x1b[r\x1b[21;1Hline 24...\x1b[22;1Hline 25....\x1b[23;1Hline 26.....\r" + show},
      {"no region: delete at the top, insert at the band's end", Without({&T::csr}), 1, 2, 23,
       hide + normal + "\x1b[1;1H\x1b[M\x1b[23;1H\x1b[L\x1b[23;1Hline 24...\r" + show},
      {"no region, up: delete at the band's end, insert at the top", Without({&T::csr}), 2, 1, 1,
       hide + normal + "\x1b[23;1H\x1b[M\x1b[1;1H\x1b[L\x1b[1;1Hline 1.\r" + show},
      {"region and index only", Without({&T::dl, &T::dl1, &T::il, &T::il1}), 1, 2, 23,
       hide + normal + "\x1b[1;23r\x1b[23;1H\n\x1b[r\x1b[23;1Hline 24...\r" + show},
      {"region and reverse index only", Without({&T::dl, &T::dl1, &T::il, &T::il1}), 2, 1, 1,
       hide + normal + "\x1b[1;23r\x1b[1;1H\x1bM\x1b[r\x1b[1;1Hline 1.\r" + show},
  };
  for (const Case& c : cases) {
    Renderer renderer(c.codes);
    VtScreen vt(25, 80);
    Frame before = Page(c.from, c.cursor_row);
    // The screen must hold the first page before the second is played, because the scrolling bytes
    // move what is already there.
    vt.Play(renderer.Render(before, k80x25));
    Frame after = Page(c.to, c.cursor_row);
    std::string bytes = renderer.Render(after, k80x25);
    EXPECT_EQ(bytes, c.expected) << c.name;
    vt.Play(bytes);
    ExpectShows(vt, after, 25, 1, c.name);
    // The right picture alone could also come from rewritten cells; this shows that rows were
    // really moved.
    EXPECT_GT(vt.band_moves(), 0) << c.name;
  }
}

TEST(RendererTest, WithoutScrollingOrWhenCellsAreCheaperTheCellsAreSent) {
  using T = TerminalCodes;
  // A terminal that cannot scroll a band: the changed cells, as before.
  Renderer plain(Without({&T::csr, &T::dl, &T::dl1, &T::il, &T::il1}));
  VtScreen vt(25, 80);
  vt.Play(plain.Render(Page(1, 23), k80x25));
  Frame after = Page(2, 23);
  std::string bytes = plain.Render(after, k80x25);
  vt.Play(bytes);
  ExpectShows(vt, after, 25, 1, "no scrolling");
  EXPECT_EQ(vt.band_moves(), 0);
  EXPECT_EQ(bytes.find("\x1b[M"), std::string::npos);

  // One short line moved up a row costs fewer bytes as cells (with row 25
  // in the way, the move needs a region).
  Renderer renderer(TerminalCodes::Ansi());
  Frame frame;
  Put(frame, 25, "hint");
  Put(frame, 5, "X");
  // The output is dropped: this call just makes the renderer remember the frame as shown.
  renderer.Render(frame, k80x25);
  frame.At(5, 1) = {' ', 7};
  Put(frame, 4, "X");
  // As cells the change costs 16 bytes: 7 to place the X and 9 to clear row 5. Moving rows 4-5
  // would take 18: 6 to set the region, 6 to place the cursor, 3 to delete and 3 to reset the
  // region.
  EXPECT_EQ(renderer.Render(frame, k80x25),
            "\x1b[?25l\x1b[4;1HX\x1b[5;1H\x1b[K\x1b[1;1H\x1b[?25h");
}

TEST(RendererTest, ScrolledFramesEndUpOnTheTerminal) {
  // Bands of random rows moved by random distances, with some cells changed
  // as well: whatever the terminal can do, it ends up showing the frame and
  // never scrolls lines into its scrollback.
  using T = TerminalCodes;
  const std::uint8_t attrs[] = {7, 7, 112, 0x1F, 0x4E};
  struct Case {
    const char* name;
    TerminalCodes codes;
    TerminalSize size;
    bool wrap_deferred;
  } cases[] = {
      {"all", T::Ansi(), {25, 80}, true},
      {"all, immediate wrap", T::Ansi(), {25, 80}, false},
      {"all, 100x30", T::Ansi(), {30, 100}, true},
      {"all, 80x24", T::Ansi(), {24, 80}, true},
      {"no region", Without({&T::csr}), {25, 80}, true},
      {"no region, 100x30", Without({&T::csr}), {30, 100}, true},
      {"index only", Without({&T::dl, &T::dl1, &T::il, &T::il1}), {25, 80}, true},
      {"index only, 80x24", Without({&T::dl, &T::dl1, &T::il, &T::il1}), {24, 80}, true},
      {"delete lines only", Without({&T::csr, &T::il, &T::il1, &T::ind, &T::ri}), {25, 80}, true},
      {"nothing", Without({&T::csr, &T::dl, &T::dl1, &T::il, &T::il1}), {25, 80}, true},
  };
  for (Case& c : cases) {
    // This writes into the case itself, which is why the loop variable is not const.
    c.codes.wrap_deferred = c.wrap_deferred;
    Renderer renderer(c.codes);
    VtScreen vt(c.size.rows, c.size.columns, c.wrap_deferred);
    std::mt19937 random(7);
    Frame frame;
    // Rows full of random letters differ from one another and are costly to send again, so moving
    // them pays.
    for (FrameCell& cell : frame.cells) cell = {static_cast<std::uint8_t>('a' + random() % 26), 7};
    for (int step = 0; step < 80; ++step) {
      int top = 1 + static_cast<int>(random() % 25);
      // The divisor is at least 1: with top 25 it is 26 - 25, and bottom is 25 too.
      int bottom = top + static_cast<int>(random() % static_cast<unsigned>(26 - top));
      int height = bottom - top + 1;
      // The distance is 1 to height - 1, so at least one row of the band survives the move. A band
      // of one row gets 0, as the remainder by height - 1 = 0 would be undefined.
      int shift = height > 1 ? 1 + static_cast<int>(random() % static_cast<unsigned>(height - 1)) : 0;
      if (random() % 2 == 0) shift = -shift;
      Frame next = frame;
      for (int r = top; r <= bottom; ++r) {
        // A positive shift moves text up. With top 5, bottom 10 and shift 2, row 5 takes row 7,
        // row 8 takes row 10, and rows 9 and 10 get fresh text. Rows are read from the old frame,
        // so none is overwritten before it is copied.
        int from = r + shift;
        for (int col = 1; col <= 80; ++col) {
          // Drawn for copied cells as well, so the count of random numbers used depends on the
          // band's height and not on the shift. The braces fix the order of the two draws.
          FrameCell fresh{static_cast<std::uint8_t>('A' + random() % 26), attrs[random() % std::size(attrs)]};
          next.At(r, col) = from >= top && from <= bottom ? frame.At(from, col) : fresh;
        }
      }
      for (int k = static_cast<int>(random() % 20); k > 0; --k) {
        next.cells[random() % next.cells.size()] = {static_cast<std::uint8_t>(random() % 256), attrs[random() % std::size(attrs)]};
      }
      next.cursor_row = 1 + static_cast<int>(random() % 25);
      next.cursor_column = 1 + static_cast<int>(random() % 80);
      frame = next;
      vt.Play(renderer.Render(frame, c.size));
      int rows = c.size.rows >= 25 ? 25 : 24;
      int first = rows == 24 && frame.cursor_row == 25 ? 2 : 1;
      ExpectShows(vt, frame, rows, first, std::string(c.name) + " step " + std::to_string(step));
      if (::testing::Test::HasFatalFailure()) return;
    }
    EXPECT_EQ(vt.clears(), 1) << c.name;
    // With no region and no line deletion or insertion there is nothing to move a band with; the
    // final picture is still checked above.
    if (std::string(c.name) != "nothing") {
      EXPECT_GT(vt.band_moves(), 0) << c.name;
    }
  }
}

TEST(RendererTest, ResetBytesGiveTheWholeScreenBackToScrolling) {
  // A program ended between setting a scroll region and putting it back:
  // the reset bytes leave the cursor where it was and the whole screen to
  // scroll again.
  Renderer renderer(TerminalCodes::Ansi());
  VtScreen vt(25, 80);
  // Setting a region sends the cursor home, so the cursor is placed afterwards.
  vt.Play("\x1b[1;10r\x1b[25;5H");
  vt.Play(renderer.Start());
  EXPECT_TRUE(vt.bracketed_paste());
  vt.Play(renderer.ResetBytes());
  EXPECT_FALSE(vt.bracketed_paste());
  // The region reset homes the cursor too; the position survives because the reset is wrapped in a
  // cursor save and restore.
  EXPECT_EQ(vt.cursor_row(), 25);
  EXPECT_EQ(vt.cursor_column(), 5);
  // A line feed on the last row scrolls the screen only if the region reaches that row; with rows
  // 1-10 still set nothing would scroll.
  vt.Play("\n");
  EXPECT_EQ(vt.scrolls(), 1);
}

TEST(RendererTest, TwentyFourRowsFollowTheCursorToRow25) {
  Renderer renderer(TerminalCodes::Ansi());
  VtScreen vt(24, 80);
  Frame frame;
  for (int r = 1; r <= 25; ++r) Put(frame, r, "row " + std::to_string(r));
  struct Step {
    int cursor_row;
    int first_shown;
  } steps[] = {{1, 1}, {24, 1}, {25, 2}, {25, 2}, {3, 1}};
  for (const Step& step : steps) {
    frame.cursor_row = step.cursor_row;
    vt.Play(renderer.Render(frame, {24, 80}));
    ExpectShows(vt, frame, 24, step.first_shown, "cursor on " + std::to_string(step.cursor_row));
  }
}

TEST(RendererTest, TooSmallShowsNoticeUntilLargeEnough) {
  Renderer renderer(TerminalCodes::Ansi());
  Frame frame;
  Put(frame, 1, "catalogue");
  struct Case {
    TerminalSize size;
    const char* notice;  // null: the frame is shown
  } cases[] = {
      {{25, 79}, "diskmenu needs a terminal of at least 80 x 24; this one is 79x25"},
      {{23, 120}, "diskmenu needs a terminal of at least 80 x 24; this one is 120x23"},
      {{25, 80}, nullptr},
  };
  for (const Case& c : cases) {
    // One renderer goes through all the sizes while each size gets an empty screen, so the
    // renderer has to draw everything again when the size changes.
    VtScreen vt(c.size.rows, c.size.columns);
    vt.Play(renderer.Render(frame, c.size));
    std::u32string row1 = vt.Row(1);
    if (c.notice) {
      // The notice is plain ASCII, so each char can be widened to one char32_t. At 64 or 65
      // characters it fits on row 1 of both terminals.
      std::u32string want(c.notice, c.notice + std::string_view(c.notice).size());
      EXPECT_EQ(row1.substr(0, want.size()), want);
      // Nothing changed, nothing sent again.
      EXPECT_EQ(renderer.Render(frame, c.size), "");
    } else {
      ExpectShows(vt, frame, 25, 1, "large enough");
    }
  }
}

TEST(RendererTest, NoticeInANarrowTerminalBreaksBetweenWords) {
  Renderer renderer(TerminalCodes::Ansi());
  Frame frame;
  VtScreen vt(10, 30);
  vt.Play(renderer.Render(frame, {10, 30}));
  // This row's text takes 28 columns; the next word, "at", would end at column 31 and so moves
  // down.
  EXPECT_EQ(vt.Row(1).substr(0, 30), U"diskmenu needs a terminal of  ");
  EXPECT_EQ(vt.Row(2).substr(0, 30), U"at least 80 x 24; this one is ");
  EXPECT_EQ(vt.Row(3).substr(0, 30), U"30x10                         ");

  struct Case {
    const char* text;
    int columns;
    const char* wrapped;
  } cases[] = {
      {"one two three", 7, "one two\r\nthree"},
      {"one two three", 8, "one two\r\nthree"},
      {"one two three", 13, "one two three"},
      {"abcdefghij kl", 4, "abcd\r\nefgh\r\nij\r\nkl"},
  };
  for (const Case& c : cases) {
    // "one two" fills 7 columns exactly and still fits, and the space at a break is dropped. A
    // word longer than the line is cut: ten letters at width 4 give 4, 4 and 2, and "kl" would
    // need column 5. Breaks carry a carriage return because a bare line feed may keep the column.
    EXPECT_EQ(Renderer::WrapWords(c.text, c.columns), c.wrapped) << c.text;
  }
}

TEST(RendererTest, GlyphsInTheLocalesCharacterSet) {
  Frame frame;
  // A box corner, e acute, a full block, a smiley and plain text.
  const std::string codes = "\xC9\x82\xDB\x01" "A";
  for (std::size_t i = 0; i < codes.size(); ++i) {
    frame.At(1, static_cast<int>(i) + 1) =
        FrameCell{static_cast<std::uint8_t>(codes[i]), 7};
  }
  struct Case {
    const char* codeset;
    std::string shown;
  } cases[] = {
      {"UTF-8", "\u2554\u00e9\u2588\u263aA"},
      {"ANSI_X3.4-1968", "+e#oA"},
      {"ISO-8859-1", "+\xe9#oA"},
  };
  for (const Case& c : cases) {
    Renderer renderer(TerminalCodes::Ansi(), c.codeset);
    const std::string out = renderer.Render(frame, {25, 80});
    EXPECT_NE(out.find(c.shown), std::string::npos) << c.codeset;
    if (std::string_view(c.codeset) != "UTF-8") {
      // The byte is unsigned on purpose: as a signed char every high byte would be negative and
      // pass the test for below 0x80.
      for (unsigned char byte : out) {
        EXPECT_TRUE(byte < 0x80 || byte == 0xe9) << c.codeset << ": byte " << int(byte);
      }
    }
  }
}

TEST(RendererTest, ResizeAndInvalidateRedrawEverything) {
  Renderer renderer(TerminalCodes::Ansi());
  Frame frame;
  Put(frame, 2, "hello");
  // After this call the same frame at the same size would send nothing, so the full redraws below
  // come from the new size and from Invalidate.
  renderer.Render(frame, k80x25);

  VtScreen bigger(30, 100);
  bigger.Play(renderer.Render(frame, {30, 100}));  // a new size: from scratch
  EXPECT_EQ(bigger.clears(), 1);
  ExpectShows(bigger, frame, 25, 1, "after resize");

  renderer.Invalidate();
  VtScreen fresh(30, 100);
  fresh.Play(renderer.Render(frame, {30, 100}));
  EXPECT_EQ(fresh.clears(), 1);
  ExpectShows(fresh, frame, 25, 1, "after invalidate");
}

TEST(RendererTest, LastCellWithoutDeferredWrap) {
  // A terminal that wraps (and so scrolls) as soon as its last cell is
  // written: the corner is reached by inserting, or left alone when the
  // terminal cannot insert; it never scrolls.
  struct Case {
    const char* name;
    std::string ich1;
    std::string smir;
    char32_t corner;
  } cases[] = {{"insert character", "\x1b[@", "", U'Z'},
               {"insert mode", "", "\x1b[4h", U'Z'},
               {"no insert", "", "", U' '}};
  for (const Case& c : cases) {
    TerminalCodes codes = TerminalCodes::Ansi();
    codes.wrap_deferred = false;
    // Ansi() offers ich1, so each case sets both ways of inserting, leaving the renderer one of
    // them or none.
    codes.ich1 = c.ich1;
    codes.smir = c.smir;
    // Insert mode is useful only if it can be left again; FromTerminfo likewise drops smir when
    // rmir is missing.
    codes.rmir = c.smir.empty() ? "" : "\x1b[4l";
    Renderer renderer(codes);
    VtScreen vt(25, 80, false);
    Frame frame;
    for (int col = 1; col <= 79; ++col) frame.At(25, col) = {'-', 7};
    frame.At(25, 80) = {'Z', 112};
    vt.Play(renderer.Render(frame, k80x25));
    EXPECT_EQ(vt.scrolls(), 0) << c.name;
    // Inserting shifts cells to the right, so the neighbour of the corner is checked as well as
    // the corner.
    EXPECT_EQ(vt.At(25, 79).glyph, U'-') << c.name;
    EXPECT_EQ(vt.At(25, 80).glyph, c.corner) << c.name;
    EXPECT_EQ(vt.cursor_row(), 1) << c.name;
    EXPECT_EQ(vt.cursor_column(), 1) << c.name;
  }
}

TEST(RendererTest, FinishLeavesCursorShownWhereTheShellPromptBelongs) {
  struct Case {
    const char* name;
    int row, column;           // the model's cursor at the end
    int want_row, want_column;  // the terminal's cursor after Finish
  } cases[] = {
      {"at column 1 the cursor stays", 9, 1, 9, 1},
      {"in a line it goes to the next line", 9, 12, 10, 1},
      {"cleared screen", 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    Renderer renderer(TerminalCodes::Ansi());
    VtScreen vt(25, 80);
    Frame frame;
    // Reverse video and the hidden cursor give Finish something to undo: it must restore the plain
    // style and show the cursor, and leave this text on the screen.
    Put(frame, 7, "installed", 112);
    frame.cursor_row = c.row;
    frame.cursor_column = c.column;
    frame.cursor_visible = false;
    vt.Play(renderer.Start());
    vt.Play(renderer.Render(frame, k80x25));
    vt.Play(renderer.Finish());
    EXPECT_FALSE(vt.bracketed_paste()) << c.name;
    // A cursor at 9;12 stands in a line, so it ends at 10;1, where a prompt cannot run into the
    // text; at column 1 it can stay.
    EXPECT_EQ(vt.cursor_row(), c.want_row) << c.name;
    EXPECT_EQ(vt.cursor_column(), c.want_column) << c.name;
    EXPECT_TRUE(vt.cursor_visible()) << c.name;
    EXPECT_EQ(vt.style(), VtStyle{}) << c.name;
    EXPECT_EQ(vt.Row(7).substr(0, 9), U"installed") << c.name;
  }
  Renderer renderer(TerminalCodes::Ansi());
  VtScreen vt(25, 80);
  vt.Play(renderer.Bell(2));
  EXPECT_EQ(vt.bells(), 2);
}

TEST(TerminalCodesTest, TerminfoEntries) {
  std::optional<TerminalCodes> xterm = TerminalCodes::FromTerminfo("xterm-256color");
  // Ends the test here if the entry is missing, since the lines below reach into the optional.
  ASSERT_TRUE(xterm.has_value());
  // MoveTo counts from 0 while the sequence, like Frame, counts from 1.
  EXPECT_EQ(xterm->MoveTo(0, 0), "\x1b[1;1H");
  EXPECT_EQ(xterm->MoveTo(24, 79), "\x1b[25;80H");
  EXPECT_EQ(xterm->civis, "\x1b[?25l");
  EXPECT_TRUE(xterm->auto_margin);
  EXPECT_TRUE(xterm->wrap_deferred);

  EXPECT_FALSE(TerminalCodes::FromTerminfo("no-such-terminal-here").has_value());
  EXPECT_FALSE(TerminalCodes::FromTerminfo("").has_value());

  // "dumb" has no cursor addressing: the ANSI form stands in.
  TerminalCodes dumb = TerminalCodes::For("dumb");
  EXPECT_EQ(dumb.MoveTo(4, 9), "\x1b[5;10H");
  EXPECT_EQ(dumb.ScrollRegion(0, 22), "");
  EXPECT_EQ(dumb.DeleteLines(1), "");

  // Scrolling from the entries: xterm deletes and inserts lines in a region;
  // vt100 has the region with index and reverse index only.
  EXPECT_EQ(xterm->ScrollRegion(0, 22), "\x1b[1;23r");
  EXPECT_EQ(xterm->DeleteLines(1), "\x1b[M");
  EXPECT_EQ(xterm->InsertLines(4), "\x1b[4L");
  EXPECT_EQ(xterm->region_reset, "\x1b" "7\x1b[r\x1b" "8");
  // The whole screen: the ANSI region without parameters, any other form
  // with the screen's rows.
  EXPECT_EQ(xterm->WholeScreenRegion(30), "\x1b[r");
  TerminalCodes custom = TerminalCodes::Ansi();
  // Without %i the parameters are not raised by one, so 30 rows give 0 and 29.
  custom.csr = "<%p1%d,%p2%d>";
  EXPECT_EQ(custom.WholeScreenRegion(30), "<0,29>");
  TerminalCodes vt100_codes = TerminalCodes::For("vt100");
  EXPECT_EQ(vt100_codes.ScrollRegion(2, 9), "\x1b[3;10r");
  EXPECT_EQ(vt100_codes.DeleteLines(1), "");
  // With no counted form in the entry, the one-line form is repeated.
  EXPECT_EQ(vt100_codes.IndexLines(2), "\n\n");
  EXPECT_EQ(vt100_codes.ReverseIndexLines(1), "\x1bM");

  // vt100 has no colours: a coloured background is reverse video, the
  // intensity bit bold.
  TerminalCodes vt100 = TerminalCodes::For("vt100");
  Renderer renderer(vt100);
  Frame frame;
  // Background 1 is not black, which gives reverse video, and foreground 15 has the intensity bit,
  // which gives bold; the foreground colour stays the default.
  frame.At(1, 1) = {'A', 0x1F};
  VtScreen vt(25, 80);
  vt.Play(renderer.Render(frame, k80x25));
  EXPECT_TRUE(vt.At(1, 1).style.reverse);
  EXPECT_TRUE(vt.At(1, 1).style.bold);
  EXPECT_EQ(vt.At(1, 1).style.fg, -1);
}

}  // namespace
}  // namespace host
