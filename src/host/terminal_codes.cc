#include "host/terminal_codes.h"

#include <term.h>

#include <cstring>
#include <string_view>

namespace host {
namespace {

// The PC's colour numbers (blue is 1, red 4) in the terminal's order (red
// is 1, blue 4).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// What the attribute table is built from.
struct Styles {
  std::string sgr0, rev, bold, blink;
  int colors = 0;                       // 0: no colours, else 8 or 16 or more
  std::array<std::string, 16> setaf;    // foreground, terminal order
  std::array<std::string, 16> setab;    // background, terminal order
};

// Drops terminfo's padding ("$<5>", "$<100/>"): the renderer writes the
// bytes itself and the terminals it meets need no delays.
std::string WithoutPadding(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      std::size_t end = s.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string AnsiMoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

std::string AnsiColour(int base, int colour) {
  // 30-37 / 40-47, and the bright ones 90-97 / 100-107.
  int code = colour < 8 ? base + colour : base + 60 + colour - 8;
  return "\x1b[" + std::to_string(code) + "m";
}

void BuildAttributes(const Styles& s, TerminalCodes& codes) {
  for (int attr = 0; attr < 256; ++attr) {
    std::string& out = codes.attributes[static_cast<std::size_t>(attr)];
    out = s.sgr0;
    if (attr == 7) continue;
    if (attr == 112) {
      out += s.rev;
      continue;
    }
    int fg = attr & 0x0F;
    int bg = (attr >> 4) & 0x07;
    bool blink = (attr & 0x80) != 0;
    if (s.colors >= 8) {
      int fg_ansi = kPcToAnsi[fg & 7];
      int bg_ansi = kPcToAnsi[bg];
      if ((fg & 8) != 0 && s.colors >= 16) {
        out += s.setaf[static_cast<std::size_t>(fg_ansi + 8)];
      } else {
        if ((fg & 8) != 0) out += s.bold;
        out += s.setaf[static_cast<std::size_t>(fg_ansi)];
      }
      // The blink bit blinks where the terminal can; elsewhere it makes the
      // background bright, as an adapter does with blinking turned off.
      if (blink && s.blink.empty() && s.colors >= 16) {
        out += s.setab[static_cast<std::size_t>(bg_ansi + 8)];
      } else {
        out += s.setab[static_cast<std::size_t>(bg_ansi)];
        if (blink) out += s.blink;
      }
    } else {
      // A terminal without colours: a background lighter than black is
      // reverse video, the intensity bit bold.
      if (bg != 0) out += s.rev;
      if ((fg & 8) != 0) out += s.bold;
      if (blink) out += s.blink;
    }
  }
}

Styles AnsiStyles() {
  Styles s;
  s.sgr0 = "\x1b[m";
  s.rev = "\x1b[7m";
  s.bold = "\x1b[1m";
  s.blink = "\x1b[5m";
  s.colors = 16;
  for (int c = 0; c < 16; ++c) {
    s.setaf[static_cast<std::size_t>(c)] = AnsiColour(30, c);
    s.setab[static_cast<std::size_t>(c)] = AnsiColour(40, c);
  }
  return s;
}

// A string capability of the loaded entry, or fallback when it has none.
std::string Cap(const char* name, std::string_view fallback) {
  char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) {
    return std::string(fallback);
  }
  return WithoutPadding(value);
}

// An optional string capability: empty when the entry has none.
std::string OptionalCap(const char* name) { return Cap(name, ""); }

constexpr const char* kAnsiRegion = "\x1b[%i%p1%d;%p2%dr";
constexpr const char* kAnsiMoveTo = "\x1b[%i%p1%d;%p2%dH";
constexpr const char* kAnsiClear = "\x1b[H\x1b[2J";
constexpr const char* kAnsiSgr0 = "\x1b[m";
constexpr const char* kAnsiCivis = "\x1b[?25l";
constexpr const char* kAnsiCnorm = "\x1b[?25h";
constexpr const char* kAnsiEl = "\x1b[K";

// A parameterised capability with its parameters; empty stays empty.
std::string Expand(const std::string& format, int p1, int p2 = 0) {
  if (format.empty()) return "";
  char* out = tiparm(format.c_str(), p1, p2);
  return out == nullptr ? std::string() : WithoutPadding(out);
}

// count lines moved by the shorter of the counted form and the one-line
// form repeated; empty when the terminal has neither.
std::string Lines(const std::string& counted, const std::string& single, int count) {
  std::string with_count = Expand(counted, count);
  if (single.empty()) return with_count;
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += single;
  return with_count.empty() || repeated.size() <= with_count.size() ? repeated : with_count;
}

// The whole-screen region without the screen's size: the ANSI form of the
// region with no parameters, between saving and restoring the cursor (the
// region sets the cursor home).
std::string RegionReset(const std::string& csr, const std::string& sc, const std::string& rc) {
  if (csr != kAnsiRegion || sc.empty() || rc.empty()) return "";
  return sc + "\x1b[r" + rc;
}

}  // namespace

std::string TerminalCodes::ExpandMoveTo(int row, int column) const {
  if (cup_format == kAnsiMoveTo) return AnsiMoveTo(row, column);
  std::string address = Expand(cup_format, row, column);
  return address.empty() ? AnsiMoveTo(row, column) : address;
}

std::string TerminalCodes::ScrollRegion(int top, int bottom) const {
  return Expand(csr, top, bottom);
}
std::string TerminalCodes::WholeScreenRegion(int rows) const {
  // The ANSI region without parameters is the whole screen, whatever its
  // size.
  if (csr == kAnsiRegion) return "\x1b[r";
  return ScrollRegion(0, rows - 1);
}
std::string TerminalCodes::DeleteLines(int count) const { return Lines(dl, dl1, count); }
std::string TerminalCodes::InsertLines(int count) const { return Lines(il, il1, count); }
std::string TerminalCodes::IndexLines(int count) const { return Lines(indn, ind, count); }
std::string TerminalCodes::ReverseIndexLines(int count) const {
  return Lines(rin, ri, count);
}

TerminalCodes TerminalCodes::Ansi() {
  TerminalCodes codes;
  codes.clear = kAnsiClear;
  codes.sgr0 = kAnsiSgr0;
  codes.civis = kAnsiCivis;
  codes.cnorm = kAnsiCnorm;
  codes.el = kAnsiEl;
  codes.bel = "\a";
  codes.cr = "\r";
  codes.ich1 = "\x1b[@";
  codes.csr = kAnsiRegion;
  codes.dl = "\x1b[%p1%dM";
  codes.il = "\x1b[%p1%dL";
  codes.dl1 = "\x1b[M";
  codes.il1 = "\x1b[L";
  codes.ind = "\n";
  codes.ri = "\x1bM";
  codes.region_reset = RegionReset(codes.csr, "\x1b" "7", "\x1b" "8");
  codes.auto_margin = true;
  codes.wrap_deferred = true;
  codes.cup_format = kAnsiMoveTo;
  BuildAttributes(AnsiStyles(), codes);
  return codes;
}

std::optional<TerminalCodes> TerminalCodes::FromTerminfo(const char* term) {
  if (term == nullptr || *term == '\0') return std::nullopt;
  int status = 0;
  if (setupterm(term, -1, &status) != 0) return std::nullopt;

  TerminalCodes codes;
  codes.clear = Cap("clear", kAnsiClear);
  codes.sgr0 = Cap("sgr0", kAnsiSgr0);
  codes.civis = Cap("civis", kAnsiCivis);
  codes.cnorm = Cap("cnorm", kAnsiCnorm);
  codes.el = Cap("el", kAnsiEl);
  codes.bel = Cap("bel", "\a");
  codes.cr = Cap("cr", "\r");
  codes.ich1 = OptionalCap("ich1");
  codes.smir = OptionalCap("smir");
  codes.rmir = OptionalCap("rmir");
  if (codes.rmir.empty()) codes.smir.clear();
  codes.csr = OptionalCap("csr");
  codes.dl = OptionalCap("dl");
  codes.il = OptionalCap("il");
  codes.indn = OptionalCap("indn");
  codes.rin = OptionalCap("rin");
  codes.dl1 = OptionalCap("dl1");
  codes.il1 = OptionalCap("il1");
  codes.ind = OptionalCap("ind");
  codes.ri = OptionalCap("ri");
  codes.region_reset = RegionReset(codes.csr, OptionalCap("sc"), OptionalCap("rc"));
  codes.auto_margin = tigetflag(const_cast<char*>("am")) > 0;
  codes.wrap_deferred = tigetflag(const_cast<char*>("xenl")) > 0;

  codes.cursor_addressing = !OptionalCap("cup").empty();
  codes.cup_format = Cap("cup", kAnsiMoveTo);

  Styles s;
  s.sgr0 = codes.sgr0;
  s.rev = Cap("rev", "\x1b[7m");
  s.bold = Cap("bold", "\x1b[1m");
  s.blink = OptionalCap("blink");
  int colors = tigetnum(const_cast<char*>("colors"));
  std::string setaf = OptionalCap("setaf");
  std::string setab = OptionalCap("setab");
  if (colors >= 8 && !setaf.empty() && !setab.empty()) {
    s.colors = colors;
    int usable = colors >= 16 ? 16 : 8;
    for (int c = 0; c < usable; ++c) {
      s.setaf[static_cast<std::size_t>(c)] = WithoutPadding(tiparm(setaf.c_str(), c));
      s.setab[static_cast<std::size_t>(c)] = WithoutPadding(tiparm(setab.c_str(), c));
    }
  }
  BuildAttributes(s, codes);

  del_curterm(cur_term);
  return codes;
}

TerminalCodes TerminalCodes::For(const char* term) {
  std::optional<TerminalCodes> codes = FromTerminfo(term);
  if (!codes) {
    codes = Ansi();
    // A dumb terminal is one even where terminfo has no entry for it.
    if (term != nullptr && std::string_view(term) == "dumb") {
      codes->cursor_addressing = false;
    }
  }
  return *std::move(codes);
}

}  // namespace host
