#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "test_support/fake_terminal.h"
#include "test_support/screen_test_util.h"

namespace console {
namespace {

using test::Chars;
using test::Segment;

void ExpectSegments(const Screen& screen, const std::vector<Segment>& segs) {
  for (const Segment& s : segs) {
    EXPECT_EQ(Chars(screen, s.row, s.column, s.text.size()), s.text)
        << "row " << s.row << " column " << s.column;
  }
}

// A console over a fresh screen with a scripted terminal; standard input is
// the terminal unless a test redirects it.
class ConsoleTest : public ::testing::Test {
 protected:
  void Make(StandardInput* in = nullptr) {
    console_ = std::make_unique<Console>(screen_, keys_, terminal_, error_, in);
    console_->set_interrupt_handler([this] { ++interrupts_; });
  }
  void SetUp() override { Make(); }

  Screen screen_;
  KeyBuffer keys_;
  FakeTerminal terminal_;
  base::ErrorCode error_;
  std::unique_ptr<Console> console_;
  int interrupts_ = 0;
};

TEST_F(ConsoleTest, LocateTakesLowBytesAndKeepsWhatIsLeftOut) {
  using O = std::optional<int>;
  struct Case {
    const char* name;
    std::uint8_t start, end;  // shape before
    O row, column, visibility, first, last;
    int want_row, want_column;
    std::uint8_t want_start, want_end;
  };
  const std::vector<Case> cases = {
      {"position only keeps a hidden shape", 0x26, 7, 3, 10, {}, {}, {},
       3, 10, 0x26, 7},
      {"visibility 1 shows the shape it had", 0x2B, 12, 3, 10, 1, {}, {},
       3, 10, 0x0B, 12},
      {"visibility 0 hides", 6, 7, 5, 1, 0, {}, {}, 5, 1, 0x26, 7},
      {"visibility 2 hides", 6, 7, 5, 1, 2, {}, {}, 5, 1, 0x26, 7},
      {"visibility 257 counts as 1", 0x26, 7, 5, 1, 257, {}, {}, 5, 1, 6, 7},
      {"first scan line keeps the hidden bit", 0x26, 7, {}, {}, {}, 2, 5,
       12, 40, 0x22, 5},
      {"shown, then a new first scan line", 0x26, 7, {}, {}, 1, 3, {},
       12, 40, 3, 7},
      {"row alone keeps the column", 6, 7, 20, {}, {}, {}, {}, 20, 40, 6, 7},
      {"column alone keeps the row", 6, 7, {}, 2, {}, {}, {}, 12, 2, 6, 7},
      {"nothing given changes nothing", 0x26, 7, {}, {}, {}, {}, {},
       12, 40, 0x26, 7},
      {"row 0 lands on row 1", 6, 7, 0, 1, {}, {}, {}, 1, 1, 6, 7},
      {"row and column past the edge clamp", 6, 7, 26, 81, {}, {}, {},
       25, 80, 6, 7},
      {"row 258 is row 2", 6, 7, 258, 1, {}, {}, {}, 2, 1, 6, 7},
      {"column -1 is 255, clamped to 80", 6, 7, 4, -1, {}, {}, {}, 4, 80, 6, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.SetCursor(12, 40);
    screen_.SetCursorShape(c.start, c.end);
    console_->Locate(c.row, c.column, c.visibility, c.first, c.last);
    EXPECT_EQ(screen_.cursor_row(), c.want_row);
    EXPECT_EQ(console_->CursorRow(), c.want_row);
    EXPECT_EQ(screen_.cursor_column(), c.want_column);
    EXPECT_EQ(screen_.cursor_start(), c.want_start);
    EXPECT_EQ(screen_.cursor_end(), c.want_end);
  }
}

TEST_F(ConsoleTest, ClearScreenAfterHintLines) {
  console_->PutText(std::string(80, 'H'), 25, 1, kReverse);
  console_->Locate(9, 9, 0);
  console_->ClearScreen();
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      ASSERT_EQ(screen_.At(r, c), (Cell{' ', kNormal})) << r << "," << c;
    }
  }
  EXPECT_EQ(console_->CursorRow(), 1);
  EXPECT_EQ(screen_.cursor_column(), 1);
  EXPECT_FALSE(screen_.cursor_visible());
}

TEST_F(ConsoleTest, PutTextUsesTheAttributesLowByteAndKeepsTheCursor) {
  console_->Locate(7, 3);
  console_->PutText("A", 1, 1, 0x170);
  EXPECT_EQ(screen_.At(1, 1), (Cell{'A', 0x70}));
  EXPECT_EQ(console_->CursorRow(), 7);
  EXPECT_EQ(screen_.cursor_column(), 3);
}

TEST_F(ConsoleTest, ChangesAreShownAsOneFrameWhenTheProgramLooksForAKey) {
  struct Case {
    const char* name;
    std::function<void(Console&)> run;
  };
  const std::vector<Case> cases = {
      {"ClearScreen", [](Console& c) { c.ClearScreen(); }},
      {"Locate", [](Console& c) { c.Locate(4, 4); }},
      {"PutText", [](Console& c) { c.PutText("x", 2, 2, 7); }},
      {"PrintText", [](Console& c) { c.PrintText("y"); }},
      {"PrintLine", [](Console& c) { c.PrintLine(""); }},
      {"a whole page", [](Console& c) {
         c.ClearScreen();
         for (int row = 1; row <= 25; ++row) c.PutText("line", row, 1, 7);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = terminal_.present_count();
    const std::uint64_t version = screen_.version();
    c.run(*console_);
    EXPECT_GT(screen_.version(), version);
    EXPECT_EQ(terminal_.present_count(), before) << "shown before a wait";
    console_->ReadKey();
    EXPECT_EQ(terminal_.present_count(), before + 1);
    EXPECT_EQ(terminal_.presented_version(), screen_.version());
  }
}

TEST_F(ConsoleTest, PrintTextToColumn80ThenAnEmptyLineLeavesOneEmptyRow) {
  console_->Locate(3, 1);
  console_->PrintText(std::string(80, 'w'));
  EXPECT_EQ(console_->CursorRow(), 4);
  EXPECT_EQ(screen_.cursor_column(), 1);
  console_->PrintLine("");
  EXPECT_EQ(console_->CursorRow(), 5);
  EXPECT_EQ(Chars(screen_, 4, 1, 80), std::string(80, ' '));
  console_->PrintLine("next");
  ExpectSegments(screen_, {{3, 1, std::string(80, 'w')}, {5, 1, "next"}});
  EXPECT_EQ(console_->CursorRow(), 6);
}

TEST_F(ConsoleTest, PrintLineOnRow25Scrolls) {
  console_->PutText("TOP", 1, 1, kNormal);
  console_->PutText("SECOND", 2, 1, kNormal);
  console_->Locate(25, 1);
  console_->PrintLine("last");
  ExpectSegments(screen_, {{1, 1, "SECOND"}, {24, 1, "last"}, {25, 1, "    "}});
  EXPECT_EQ(console_->CursorRow(), 25);
}

// Output never fails and never touches the error code: it is teletype into
// the screen, whatever standard output is.
TEST_F(ConsoleTest, PrintTextLeavesTheErrorCodeAlone) {
  for (int before : {0, 5}) {
    error_.Overwrite(before);
    console_->PrintLine("text");
    EXPECT_EQ(error_.value(), before);
  }
  EXPECT_EQ(Chars(screen_, 1, 1, 4), "text");
}

TEST(KeyBuffer, HoldsFifteenInOrder) {
  KeyBuffer keys;
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(keys.Push(Keystroke{static_cast<std::uint8_t>('a' + i), 0}));
  }
  EXPECT_FALSE(keys.Push(Keystroke{'z', 0}));
  EXPECT_EQ(keys.size(), 15u);
  EXPECT_EQ(keys.Pop(), (Keystroke{'a', 0}));
  EXPECT_TRUE(keys.Push(Keystroke{'y', 0}));
  std::string order;
  while (auto key = keys.Pop()) order += static_cast<char>(key->ch);
  EXPECT_EQ(order, "bcdefghijklmnoy");
  EXPECT_FALSE(keys.Pop().has_value());

  keys.Push(Keystroke{'q', 0});
  std::vector<Keystroke> many(20, Keystroke{'\r', 28});
  many[0] = Keystroke{0, 72};
  keys.Replace(many);
  EXPECT_EQ(keys.size(), 15u);
  EXPECT_EQ(keys.Pop(), (Keystroke{0, 72}));
  EXPECT_EQ(keys.Pop(), (Keystroke{'\r', 28}));
}

TEST_F(ConsoleTest, ReadKeyGivesOneOrTwoBytes) {
  struct Case {
    const char* name;
    Keystroke key;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"Enter", {13, 28}, "\r"},
      {"Esc", {27, 1}, "\x1b"},
      {"m", {'m', 50}, "m"},
      {"Q", {'Q', 16}, "Q"},
      {"Ctrl-C is an ordinary key", {3, 46}, "\x03"},
      {"Up", {0, 72}, std::string("\0H", 2)},
      {"PgDn", {0, 81}, std::string("\0Q", 2)},
      {"F1", {0, 59}, std::string("\0;", 2)},
      {"Ctrl-Break's 0/0 entry", {0, 0}, std::string("\0\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    terminal_.TypeKeys({c.key});
    EXPECT_EQ(console_->ReadKey(), c.expected);
    EXPECT_TRUE(keys_.empty());
  }
  EXPECT_EQ(interrupts_, 0);
}

TEST_F(ConsoleTest, ReadKeyWithNothingWaitingNeverBlocks) {
  EXPECT_EQ(console_->ReadKey(), "");
  EXPECT_EQ(terminal_.blocking_reads(), 0);
  EXPECT_EQ(terminal_.polling_reads(), 1);
  EXPECT_EQ(interrupts_, 0);
}

TEST_F(ConsoleTest, KeysTypedAheadComeInTheOrderTyped) {
  keys_.Push(Keystroke{'a', 30});  // already waiting (typed or preloaded)
  terminal_.Type("b");
  terminal_.Type(std::string("\0P", 2));
  terminal_.Type("c");
  EXPECT_EQ(console_->ReadKey(), "a");
  EXPECT_EQ(console_->WaitKey(), "b");
  EXPECT_EQ(console_->ReadKey(), std::string("\0P", 2));
  EXPECT_EQ(console_->WaitKey(), "c");
  EXPECT_EQ(console_->ReadKey(), "");
  EXPECT_EQ(interrupts_, 0);
}

TEST_F(ConsoleTest, WaitKeyBlocksOnTheTerminalUntilAKeyComes) {
  terminal_.TypeKeys({});  // a wake-up with nothing in it
  terminal_.Type("k");
  EXPECT_EQ(console_->WaitKey(), "k");
  EXPECT_EQ(terminal_.blocking_reads(), 2);
  EXPECT_EQ(interrupts_, 0);
}

TEST_F(ConsoleTest, AGoneTerminalEndsTheProgramOnceNothingWaits) {
  keys_.Push(Keystroke{'x', 45});
  terminal_.HangUp();
  EXPECT_EQ(console_->ReadKey(), "x");
  EXPECT_EQ(interrupts_, 0);
  EXPECT_EQ(console_->ReadKey(), "");
  EXPECT_EQ(interrupts_, 1);
  EXPECT_EQ(console_->WaitKey(), "");
  EXPECT_EQ(interrupts_, 2);
}

TEST_F(ConsoleTest, ReadLineEditsAndEchoes) {
  const std::string forty = "0123456789012345678901234567890123456789";
  struct Case {
    const char* name;
    int row, column;
    std::string keys;
    std::string expected;
    int want_row;
    std::vector<Segment> screen;
    int bells;
  };
  const std::vector<Case> cases = {
      {"Enter at once", 2, 50, "\r", "", 3, {{2, 50, "  "}}, 0},
      {"plain line", 2, 50, "C:\\GAMES\r", "C:\\GAMES", 3,
       {{2, 50, "C:\\GAMES "}}, 0},
      {"blanks and case kept", 2, 1, " a B \r", " a B ", 3, {{2, 1, " a B "}}, 0},
      {"backspace removes the last", 2, 50, "abx\bc\r", "abc", 3,
       {{2, 50, "abc "}}, 0},
      {"DEL removes the last", 2, 50, "abx\x7f" "c\r", "abc", 3,
       {{2, 50, "abc "}}, 0},
      {"backspace on an empty line", 2, 50, "\b\ba\r", "a", 3,
       {{2, 48, "  a "}}, 0},
      {"keys without a character are left out",
       2, 50, std::string("a\0Hb\0;\r", 7), "ab", 3, {{2, 50, "ab "}}, 0},
      {"control characters are left out", 2, 50, "a\x1b\t\x01\nb\r", "ab", 3,
       {{2, 50, "ab "}}, 0},
      {"PC characters are kept", 2, 1, "\x81\xe1\r", "\x81\xe1", 3,
       {{2, 1, "\x81\xe1"}}, 0},
      {"echo runs on past column 80", 2, 50, forty + "\r", forty, 4,
       {{2, 50, forty.substr(0, 31)}, {3, 1, forty.substr(31) + " "}}, 0},
      {"backspace back over the wrap", 2, 50, forty.substr(0, 31) + "\b\b\r",
       forty.substr(0, 29), 3, {{2, 50, forty.substr(0, 29) + "  "}}, 0},
      {"127 characters and a bell for each one more", 1, 1,
       std::string(130, 'x') + "\r", std::string(127, 'x'), 3,
       {{1, 1, std::string(80, 'x')}, {2, 1, std::string(47, 'x') + " "}}, 3},
      {"room again after a backspace", 1, 1,
       std::string(128, 'x') + "\by\r", std::string(126, 'x') + "y", 3,
       {{2, 1, std::string(46, 'x') + "y "}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.Clear();
    screen_.TakeBells();
    console_->Locate(c.row, c.column);
    terminal_.Type(c.keys);
    EXPECT_EQ(console_->ReadLine(), c.expected);
    EXPECT_EQ(console_->CursorRow(), c.want_row);
    EXPECT_EQ(screen_.cursor_column(), 1);
    ExpectSegments(screen_, c.screen);
    EXPECT_EQ(screen_.TakeBells(), c.bells);
    EXPECT_EQ(terminal_.pending(), 0u);
  }
  EXPECT_EQ(interrupts_, 0);
}

// A paste is never a key: the key reads pass over it, and a typed line
// takes its first line as typed, still waiting for Enter.
TEST_F(ConsoleTest, PastesAreTypedIntoLinesAndAreNoKeys) {
  terminal_.Paste("C:\\UTIL");
  terminal_.Type("q");
  EXPECT_EQ(console_->WaitKey(), "q");
  EXPECT_EQ(terminal_.TakePaste(), "") << "the paste went with its mark";

  struct Case {
    const char* name;
    std::string before;  // typed before the paste
    std::string paste;
    std::string after;   // typed after it
    std::string line;
    int bells;
  };
  const Case cases[] = {
      {"the pasted line is typed, not entered", "", "C:\\UTIL", "\r", "C:\\UTIL", 0},
      {"after what was typed, and edited as typed", "D:", "\\SP", "\bX\r", "D:\\SX", 0},
      {"control characters are left out", "", "a\tb\x1b", "\r", "ab", 0},
      {"the line's room ends it", std::string(125, 'x'), "abcd", "\r",
       std::string(125, 'x') + "ab", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.Clear();
    screen_.TakeBells();
    console_->Locate(2, 1);
    terminal_.Type(c.before);
    terminal_.Paste(c.paste);
    terminal_.Type(c.after);
    EXPECT_EQ(console_->ReadLine(), c.line);
    EXPECT_EQ(Chars(screen_, 2, 1, std::min<std::size_t>(c.line.size(), 80)),
              c.line.substr(0, 80));
    EXPECT_EQ(screen_.TakeBells(), c.bells);
  }
}

TEST_F(ConsoleTest, ReadFieldEditsInPlace) {
  struct Case {
    const char* name;
    std::vector<std::string> batches;  // a batch starting with \x16 is a paste of the rest
    std::optional<std::string> text;
    std::string shown;  // the field's 10 cells at the end
  };
  const Case cases[] = {
      {"typed and entered", {"abc\r"}, "abc", "abc       "},
      {"Esc cancels", {"abc\x1b"}, std::nullopt, "abc       "},
      {"backspace", {"abx\bc\r"}, "abc", "abc       "},
      {"keys without a character do nothing", {std::string("a\0Kb\r", 5)}, "ab", "ab        "},
      {"the field holds one less than its width", {"0123456789AB\r"}, "012345678",
       "012345678 "},
      {"a paste is typed, then Enter", {"ab", "\x16" "cd", "\r"}, "abcd", "abcd      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.Clear();
    for (const std::string& batch : c.batches) {
      if (!batch.empty() && batch[0] == '\x16') {
        terminal_.Paste(batch.substr(1));
      } else {
        terminal_.Type(batch);
      }
    }
    EXPECT_EQ(console_->ReadField(25, 8, 10, kReverse), c.text);
    EXPECT_EQ(Chars(screen_, 25, 8, 10), c.shown);
    EXPECT_EQ(screen_.At(25, 8).attr, kReverse);
    EXPECT_EQ(screen_.At(25, 18).attr, kNormal) << "nothing past the field";
  }
  EXPECT_EQ(interrupts_, 0);
}

TEST_F(ConsoleTest, ReadLineOnRow25Scrolls) {
  console_->PutText("TOP", 1, 1, kNormal);
  console_->PutText("SECOND", 2, 1, kNormal);
  console_->Locate(25, 1);
  terminal_.Type("hi\r");
  EXPECT_EQ(console_->ReadLine(), "hi");
  ExpectSegments(screen_, {{1, 1, "SECOND"}, {24, 1, "hi"}, {25, 1, "  "}});
  EXPECT_EQ(console_->CursorRow(), 25);
  EXPECT_EQ(screen_.cursor_column(), 1);
}

TEST_F(ConsoleTest, ReadLineLeavesLaterKeysWaiting) {
  terminal_.Type("ab\rz");
  EXPECT_EQ(console_->ReadLine(), "ab");
  EXPECT_EQ(console_->ReadKey(), "z");
}

TEST_F(ConsoleTest, ReadLineBreaksOffOnInterrupt) {
  struct Case {
    const char* name;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", "ab\x03"},
      {"Ctrl-Break", std::string("ab\0\0", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    interrupts_ = 0;
    screen_.Clear();
    console_->Locate(3, 1);
    terminal_.Type(c.keys);
    EXPECT_EQ(console_->ReadLine(), "");
    EXPECT_EQ(interrupts_, 1);
    EXPECT_EQ(Chars(screen_, 3, 1, 5), "ab^C ");
    EXPECT_EQ(console_->CursorRow(), 4);
  }
}

TEST_F(ConsoleTest, ReadLineEndsTheProgramWhenTheTerminalGoes) {
  terminal_.Type("ab");
  EXPECT_EQ(console_->ReadLine(), "");
  EXPECT_EQ(interrupts_, 1);
}

TEST_F(ConsoleTest, RedirectedInputGivesItsLinesThenEmptyTexts) {
  FakeInput in({"C:\\GAMES", std::string(200, 'L'), "a\rb", ""});
  Make(&in);
  terminal_.Type("k");
  struct Step {
    std::string expected;
    int want_row;
  };
  const Step steps[] = {{"C:\\GAMES", 3},
                        {std::string(127, 'L'), 4},
                        {"a", 5},
                        {"", 6},
                        {"", 7},  // the end of the input
                        {"", 8}};
  console_->Locate(2, 50);
  for (const Step& s : steps) {
    EXPECT_EQ(console_->ReadLine(), s.expected);
    EXPECT_EQ(console_->CursorRow(), s.want_row);
    EXPECT_EQ(screen_.cursor_column(), 1);
  }
  EXPECT_EQ(Chars(screen_, 2, 50, 8), std::string(8, ' '));
  EXPECT_EQ(console_->ReadKey(), "k");  // the keyboard was not read
  EXPECT_EQ(interrupts_, 0);
}

}  // namespace
}  // namespace console
