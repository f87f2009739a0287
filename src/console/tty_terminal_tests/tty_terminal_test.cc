#include "console/tty_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <memory>
#include <optional>
#include <string>

#include "base/cp437.h"
#include "test_support/test_vt_screen.h"
#include "test_support/pty_pair.h"

namespace console {
namespace {

using host::testing::IsRaw;
using host::testing::PtyPair;
using host::testing::SameSettings;
using host::testing::VtScreen;

std::unique_ptr<TtyTerminal> OpenOn(const PtyPair& pty) {
  std::string error;
  std::unique_ptr<TtyTerminal> terminal =
      TtyTerminal::Open(&error, pty.slave_path(), "xterm-256color");
  EXPECT_TRUE(terminal) << error;
  return terminal;
}

std::string Words(const KeyBuffer& keys) {
  std::string s;
  char buffer[8];
  for (const Keystroke& k : keys.keys()) {
    std::snprintf(buffer, sizeof(buffer), "%04X ", k.word());
    s += buffer;
  }
  return s;
}

TEST(TtyTerminalTest, PresentSendsTheModelAndThenOnlyChanges) {
  PtyPair pty(25, 80);
  ASSERT_TRUE(pty.ok());
  std::unique_ptr<TtyTerminal> terminal = OpenOn(pty);
  ASSERT_TRUE(terminal);
  VtScreen vt(25, 80);

  Screen screen;
  screen.PutText("\xC9\xCD HELLO", 3, 1, kReverse);
  screen.SetCursor(5, 10);
  terminal->Present(screen);
  vt.Play(pty.ReadOutput());
  EXPECT_EQ(vt.Row(3).substr(0, 8), U"\u2554\u2550 HELLO");
  EXPECT_TRUE(vt.At(3, 4).style.reverse);
  EXPECT_EQ(vt.cursor_row(), 5);
  EXPECT_EQ(vt.cursor_column(), 10);

  terminal->Present(screen);
  EXPECT_EQ(pty.ReadOutput(), "") << "nothing changed";

  screen.Teletype("\a");
  terminal->Present(screen);
  vt.Play(pty.ReadOutput());
  EXPECT_EQ(vt.bells(), 1);

  // A resize redraws everything at the next look for keys.
  pty.Resize(30, 100);
  raise(SIGWINCH);
  KeyBuffer keys;
  EXPECT_TRUE(terminal->ReadKeys(keys, 300));
  EXPECT_TRUE(keys.empty());
  VtScreen bigger(30, 100);
  bigger.Play(pty.ReadOutput());
  EXPECT_EQ(bigger.clears(), 1);
  EXPECT_EQ(bigger.Row(3).substr(0, 8), U"\u2554\u2550 HELLO");
}

TEST(TtyTerminalTest, TeletypeOutputThatScrollsIsSentAsTheTerminalsScroll) {
  // A program's output running off the bottom scrolls the model; the
  // terminal gets its own scroll and the new line, not the whole screen
  // again, and nothing goes into its scrollback.
  PtyPair pty(25, 80);
  ASSERT_TRUE(pty.ok());
  std::unique_ptr<TtyTerminal> terminal = OpenOn(pty);
  ASSERT_TRUE(terminal);
  VtScreen vt(25, 80);
  Screen screen;
  for (int line = 1; line <= 25; ++line) {
    screen.Teletype("output line " + std::to_string(line) + (line < 25 ? "\r\n" : ""));
  }
  terminal->Present(screen);
  vt.Play(pty.ReadOutput());

  screen.Teletype("\r\noutput line 26\r\noutput line 27");
  terminal->Present(screen);
  std::string bytes = pty.ReadOutput();
  vt.Play(bytes);
  EXPECT_LT(bytes.size(), 2u * 14 + 60) << "two new lines and the scroll";
  for (int row = 1; row <= 25; ++row) {
    std::string want = "output line " + std::to_string(row + 2);
    std::u32string got = vt.Row(row).substr(0, want.size());
    EXPECT_EQ(got, std::u32string(want.begin(), want.end())) << "row " << row;
  }
  EXPECT_GT(vt.band_moves(), 0);
  EXPECT_EQ(vt.scrolls(), 0);
}

TEST(TtyTerminalTest, KeysFromTheTerminal) {
  struct Case {
    const char* name;
    std::string typed;
    std::string words;
  } cases[] = {
      {"cursor, letter, page", "\x1b[Aq\x1b[6~", "4800 1071 5100 "},
      {"lone esc after the time-out", "\x1b", "011B "},
      {"utf-8 letter", "\xc3\xa4", "0084 "},
      {"application mode and enter", "\x1bOB\r", "5000 1C0D "},
  };
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  std::unique_ptr<TtyTerminal> terminal = OpenOn(pty);
  ASSERT_TRUE(terminal);
  for (const Case& c : cases) {
    KeyBuffer keys;
    pty.Type(c.typed);
    ASSERT_TRUE(terminal->ReadKeys(keys, -1)) << c.name;
    // What was typed in one go arrives in one read; look once more for
    // any rest without waiting.
    terminal->ReadKeys(keys, 0);
    EXPECT_EQ(Words(keys), c.words) << c.name;
  }
}

// Input beyond the 15-key buffer (a paste, a burst of keys) is not lost: it
// refills the buffer as keys are taken, in the order typed, without a beep.
TEST(TtyTerminalTest, KeysBeyondTheBufferWaitForTheNextRead) {
  struct Case {
    const char* name;
    std::string typed;
    std::string first_word;  // every key typed is this one
    std::size_t count;
  } cases[] = {
      {"a pasted line", std::string(300, 'a'), "1E61 ", 300},
      {"a burst of cursor keys", [] {
         std::string s;
         for (int i = 0; i < 20; ++i) s += "\x1b[B";
         return s;
       }(), "5000 ", 20},
  };
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  std::unique_ptr<TtyTerminal> terminal = OpenOn(pty);
  ASSERT_TRUE(terminal);
  pty.ReadOutput();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pty.Type(c.typed);
    KeyBuffer keys;
    std::size_t taken = 0;
    ASSERT_TRUE(terminal->ReadKeys(keys, -1));
    while (!keys.empty()) {
      EXPECT_LE(keys.size(), KeyBuffer::kCapacity);
      while (std::optional<Keystroke> key = keys.Pop()) {
        KeyBuffer one;
        one.Push(*key);
        EXPECT_EQ(Words(one), c.first_word);
        ++taken;
      }
      terminal->ReadKeys(keys, taken < c.count ? 1000 : 0);
    }
    EXPECT_EQ(taken, c.count);
  }
  EXPECT_EQ(pty.ReadOutput(), "") << "no key was refused with a beep";
}

TEST(TtyTerminalTest, DiscardDropsWhatWaitsBeyondTheBuffer) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  std::unique_ptr<TtyTerminal> terminal = OpenOn(pty);
  ASSERT_TRUE(terminal);
  KeyBuffer keys;
  pty.Type(std::string(40, 'x') + "\x1b[");
  ASSERT_TRUE(terminal->ReadKeys(keys, -1));
  EXPECT_EQ(keys.size(), KeyBuffer::kCapacity);
  keys.Replace({});
  terminal->DiscardInput();
  pty.Type("q");
  ASSERT_TRUE(terminal->ReadKeys(keys, 1000));
  // Neither the rest of the x's nor the unfinished sequence comes back.
  EXPECT_EQ(Words(keys), "1071 ");
}

TEST(TtyTerminalTest, ATerminalWithoutCursorAddressingIsRefusedUntouched) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  const termios original = pty.Settings();
  std::string error;
  EXPECT_EQ(TtyTerminal::Open(&error, pty.slave_path(), "dumb"), nullptr);
  EXPECT_EQ(error,
            "diskmenu: this terminal (TERM=dumb) cannot place the cursor; "
            "the menu needs it");
  EXPECT_EQ(pty.ReadOutput(), "") << "not one escape code";
  EXPECT_TRUE(SameSettings(pty.Settings(), original));
  // A type terminfo does not know is taken as ANSI.
  EXPECT_NE(TtyTerminal::Open(&error, pty.slave_path(), "no-such-terminal"),
            nullptr);
}

// What one burst of typing on a terminal gives: the keys of the looks that
// follow it and the signal keys acted on (I interrupt, S suspend), with a
// command running or not.
struct Typed {
  std::unique_ptr<TtyTerminal> terminal;
  std::string words;
  // Shared with the terminal's handler, which outlives this function.
  std::shared_ptr<std::string> signals = std::make_shared<std::string>();
};

Typed TypeInto(PtyPair& pty, bool command, const std::string& typed) {
  Typed got;
  got.terminal = OpenOn(pty);
  if (!got.terminal) return got;
  got.terminal->set_signal_key_handler([signals = got.signals](TtyTerminal::SignalKey key) {
    *signals += key == TtyTerminal::SignalKey::kInterrupt ? "I" : "S";
  });
  if (command) got.terminal->CommandStarted(0);
  KeyBuffer keys;
  pty.Type(typed);
  got.terminal->ReadKeys(keys, 300);
  got.terminal->ReadKeys(keys, 100);
  got.terminal->CommandEnded();
  got.words = Words(keys);
  return got;
}

// The terminal's own interrupt and suspend characters, from its settings,
// keep their meaning in raw mode; while a command runs the interrupt
// character is the command's keystroke.
TEST(TtyTerminalTest, InterruptAndSuspendKeysFromTheTerminalsSettings) {
  struct Case {
    const char* name;
    int intr;  // the terminal's VINTR, -1 to leave it
    bool command;
    std::string typed;
    std::string signals;  // I interrupt, S suspend, in order
    std::string words;
  } cases[] = {
      {"Ctrl-C interrupts", -1, false, "a\x03" "b", "I", "1E61 3062 "},
      {"Ctrl-Z suspends", -1, false, "a\x1a" "b", "S", "1E61 3062 "},
      {"Alt-C is a key", -1, false, "\x1b" "c", "", "2E00 "},
      {"stty intr ^X", 0x18, false, "\x18\x03", "I", "2E03 "},
      {"a command takes Ctrl-C", -1, true, "\x03", "", "2E03 "},
      {"Ctrl-Z still suspends while a command runs", -1, true, "\x1a", "S", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    if (c.intr >= 0) {
      termios settings = pty.Settings();
      settings.c_cc[VINTR] = static_cast<cc_t>(c.intr);
      tcsetattr(pty.keeper(), TCSANOW, &settings);
    }
    Typed got = TypeInto(pty, c.command, c.typed);
    ASSERT_TRUE(got.terminal);
    EXPECT_EQ(*got.signals, c.signals);
    EXPECT_EQ(got.words, c.words);
  }
}

// A paste in bracketed paste mode is one mark in the keys, its first line
// held for TakePaste; nothing pasted acts as a key, the signal keys
// included, and keys typed around it stay in order.
TEST(TtyTerminalTest, PastesAreMarkedAndHeldApart) {
  struct Case {
    const char* name;
    bool command;
    std::string typed;
    std::string words;
    std::vector<std::string> pastes;  // what TakePaste gives, in turn
    std::string signals;
  } cases[] = {
      {"a paste between keys", false, "a\x1b[200~notes\rC:\\UTIL\rmore\x1b[201~b",
       "1E61 FE00 3062 ", {"notes", ""}, ""},
      {"the first line of a paste", false, "\x1b[200~C:\\UTIL\r\nrest\x1b[201~",
       "FE00 ", {"C:\\UTIL"}, ""},
      {"a line feed ends the line too", false, "\x1b[200~ab\ncd\x1b[201~", "FE00 ", {"ab"}, ""},
      {"two pastes", false, "\x1b[200~one\x1b[201~\x1b[200~two\x1b[201~", "FE00 FE00 ",
       {"one", "two"}, ""},
      {"pasted Ctrl-C and Ctrl-Z are no signals", false, "\x1b[200~\x03\x1a" "x\x1b[201~",
       "FE00 ", {"\x03\x1a" "x"}, ""},
      {"a closing bracket alone is dropped", false, "\x1b[201~q", "1071 ", {""}, ""},
      {"a first line is kept to 255 characters", false,
       "\x1b[200~" + std::string(300, 'x') + "\x1b[201~", "FE00 ", {std::string(255, 'x')}, ""},
      {"a running command gets the paste as keys", true, "\x1b[200~a\x1a\x1b[201~",
       "1E61 2C1A ", {""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    Typed got = TypeInto(pty, c.command, c.typed);
    ASSERT_TRUE(got.terminal);
    EXPECT_EQ(got.words, c.words);
    for (const std::string& paste : c.pastes) EXPECT_EQ(got.terminal->TakePaste(), paste);
    EXPECT_EQ(*got.signals, c.signals);
  }
}

TEST(TtyTerminalTest, BracketedPasteIsOnWhileTheMenuRuns) {
  PtyPair pty(25, 80);
  ASSERT_TRUE(pty.ok());
  std::unique_ptr<TtyTerminal> terminal = OpenOn(pty);
  ASSERT_TRUE(terminal);
  VtScreen vt(25, 80);
  vt.Play(pty.ReadOutput());
  EXPECT_TRUE(vt.bracketed_paste());
  terminal->Close();
  vt.Play(pty.ReadOutput());
  EXPECT_FALSE(vt.bracketed_paste());
}

TEST(TtyTerminalTest, HangUpEndsTheReads) {
  PtyPair pty;
  ASSERT_TRUE(pty.ok());
  std::unique_ptr<TtyTerminal> terminal = OpenOn(pty);
  ASSERT_TRUE(terminal);
  KeyBuffer keys;
  EXPECT_TRUE(terminal->ReadKeys(keys, 0));
  pty.CloseMaster();
  EXPECT_FALSE(terminal->ReadKeys(keys, -1));
}

TEST(TtyTerminalTest, CloseHandsTheTerminalBack) {
  PtyPair pty(25, 80);
  ASSERT_TRUE(pty.ok());
  const termios original = pty.Settings();
  std::unique_ptr<TtyTerminal> terminal = OpenOn(pty);
  ASSERT_TRUE(terminal);
  EXPECT_TRUE(IsRaw(pty.Settings()));

  Screen screen;
  screen.PutText("left on the screen", 1, 1, kNormal);
  screen.SetCursor(2, 7);
  screen.SetCursorShape(0x26, 7);  // hidden
  terminal->Present(screen);
  terminal->Close();
  terminal->Close();

  VtScreen vt(25, 80);
  vt.Play(pty.ReadOutput());
  EXPECT_EQ(vt.Row(1).substr(0, 18), U"left on the screen");
  // The model's cursor stood in row 2; the shell's prompt comes below it.
  EXPECT_EQ(vt.cursor_row(), 3);
  EXPECT_EQ(vt.cursor_column(), 1);
  EXPECT_TRUE(vt.cursor_visible());
  EXPECT_EQ(vt.style(), host::testing::VtStyle{});
  EXPECT_EQ(vt.clears(), 1);
  EXPECT_EQ(vt.screen_switches(), 0) << "the normal screen, never the alternate one";
  EXPECT_TRUE(SameSettings(pty.Settings(), original));
}

}  // namespace
}  // namespace console
