// The control strings that one type of terminal understands, looked up once
// in the terminfo database (or the common ANSI ones where it has none), and
// the attribute of the PC's text screen made into them.
//
// Everything is expanded ahead: the cursor addresses of the 25 x 80 cells the
// renderer ever addresses and the 256 attributes, so that drawing needs no
// terminfo state afterwards.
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
    return cup[static_cast<std::size_t>(row * kAddressColumns + column)];
  }
  // Switches from any attribute to the PC attribute attr (7 is the
  // terminal's normal text, 112 its reverse video).
  const std::string& Attribute(std::uint8_t attr) const { return attributes[attr]; }

  std::string clear;  // clears the screen, cursor home
  std::string sgr0;   // all attributes off
  std::string civis;  // cursor hidden
  std::string cnorm;  // cursor shown
  std::string el;     // clears to the end of the line
  std::string bel;    // the bell
  std::string ich1;   // inserts one blank at the cursor (may be empty)
  std::string smir;   // insert mode on (may be empty)
  std::string rmir;   // insert mode off (may be empty)
  bool auto_margin = true;         // writing the last column wraps...
  bool wrap_deferred = true;  // ...only when the next glyph comes
  std::vector<std::string> cup;    // kAddressRows x kAddressColumns
  std::array<std::string, 256> attributes;
};

}  // namespace host

#endif  // DISKMENU_HOST_TERMINAL_CODES_H_
