// The control strings that one type of terminal understands, looked up once
// in the terminfo database (or the common ANSI ones where it has none), and
// the attribute of the PC's text screen made into them.
//
// The 256 attributes are expanded ahead and each cursor address the first
// time it is used, from the entry's own string, so that drawing needs no
// terminfo state afterwards and start-up expands nothing it does not draw.
#ifndef DISKMENU_HOST_TERMINAL_CODES_H_
#define DISKMENU_HOST_TERMINAL_CODES_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct TerminalCodes {
  static constexpr int kAddressRows = 25;
  static constexpr int kAddressColumns = 80;

  // The codes of the terminal type term from terminfo; each capability the
  // entry lacks takes its ANSI form. nullopt when terminfo does not know
  // term (or term is null or empty).
  static std::optional<TerminalCodes> FromTerminfo(const char* term);
  // The codes of an ANSI (ECMA-48) terminal with 16 colours, auto-margins
  // and the deferred wrap at the right margin of xterm and its kind.
  static TerminalCodes Ansi();
  // FromTerminfo(term), and Ansi() when terminfo does not know it.
  static TerminalCodes For(const char* term);

  // Moves the cursor to the 0-based row and column (both inside the
  // addressable 25 x 80).
  const std::string& MoveTo(int row, int column) const {
    std::string& address = cup[static_cast<std::size_t>(row * kAddressColumns + column)];
    if (address.empty()) address = ExpandMoveTo(row, column);
    return address;
  }
  // Switches from any attribute to the PC attribute attr (7 is the
  // terminal's normal text, 112 its reverse video).
  const std::string& Attribute(std::uint8_t attr) const { return attributes[attr]; }

  // Scrolling a band of rows. Each is empty when the terminal cannot do it.
  // Sets the scroll region to the 0-based rows top..bottom (the cursor's
  // place is unknown afterwards).
  std::string ScrollRegion(int top, int bottom) const;
  // Sets the scroll region back to the whole screen of `rows` rows.
  std::string WholeScreenRegion(int rows) const;
  // Deletes or inserts count lines at the cursor's row, inside the scroll
  // region: the lines below move up or down, blank lines come in.
  std::string DeleteLines(int count) const;
  std::string InsertLines(int count) const;
  // Moves the scroll region's contents up count lines (the cursor on its
  // bottom row) or down (the cursor on its top row).
  std::string IndexLines(int count) const;
  std::string ReverseIndexLines(int count) const;

  // The terminal can put the cursor on any cell (terminfo's cup); a
  // full-screen program cannot run on one that cannot (TERM=dumb).
  bool cursor_addressing = true;

  std::string clear;  // clears the screen, cursor home
  std::string sgr0;   // all attributes off
  std::string civis;  // cursor hidden
  std::string cnorm;  // cursor shown
  std::string el;     // clears to the end of the line
  std::string bel;    // the bell
  // Bracketed paste mode on and off: the terminal then sends pasted text
  // between ESC [ 200 ~ and ESC [ 201 ~. Terminals that lack the mode
  // ignore these, as they ignore every private mode they do not know.
  std::string paste_on = "\x1b[?2004h";
  std::string paste_off = "\x1b[?2004l";
  std::string cr;     // the cursor to the start of its line
  std::string ich1;   // inserts one blank at the cursor (may be empty)
  std::string smir;   // insert mode on (may be empty)
  std::string rmir;   // insert mode off (may be empty)
  // Parameterised strings in terminfo's notation (expanded with tiparm);
  // empty where the terminal lacks them.
  std::string csr;    // scroll region: top, bottom
  std::string dl;     // delete lines: count
  std::string il;     // insert lines: count
  std::string indn;   // scroll up: count
  std::string rin;    // scroll down: count
  std::string dl1;    // delete one line
  std::string il1;    // insert one line
  std::string ind;    // scroll up one line (at the region's bottom)
  std::string ri;     // scroll down one line (at the region's top)
  // Puts the scroll region back to the whole screen and the cursor where it
  // was, whatever the screen's size; empty where that cannot be said
  // without knowing it. For a program ended in the middle of a frame.
  std::string region_reset;
  bool auto_margin = true;         // writing the last column wraps...
  bool wrap_deferred = true;  // ...only when the next glyph comes
  std::string cup_format;          // the cursor address: row, column
  // kAddressRows x kAddressColumns, each expanded when first used.
  mutable std::vector<std::string> cup =
      std::vector<std::string>(kAddressRows * kAddressColumns);
  std::array<std::string, 256> attributes;

 private:
  std::string ExpandMoveTo(int row, int column) const;
};

}  // namespace host

#endif  // DISKMENU_HOST_TERMINAL_CODES_H_
