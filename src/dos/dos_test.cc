/*
 * Runs the DOS file, directory and listing services against a temporary folder tree and checks
 * both the answer and the error code left behind. DosTest wires one Dos to drives rooted in that
 * tree, a screen, and an error code that the tests also write to and read. Most tests are tables
 * of steps. In the tests of reading, searching, selecting drives and changing directories the
 * steps build on each other, since the open file, the pending search and the current directory
 * live on between calls, so reordering rows changes what later rows should expect. A nonzero code
 * is often planted before a call to tell a call that sets the code from one that leaves it alone.
 */
#include "dos/dos.h"

#include <string>
#include <vector>

#include "test_support/fake_terminal.h"
#include "test_support/temp_tree.h"
#include "gtest/gtest.h"

namespace dos {
namespace {

using base::kFalse;
using base::kTrue;

// Drive A is a temporary folder, drive B another; standard output is
// redirected into a recorder unless a test wants the screen.
class DosTest : public ::testing::Test {
 protected:
  // Drive roots and HOME all lie inside the temporary tree, so nothing reaches the user's own
  // folders. HOME decides where drive C goes: its folder is home/dos, which the fixture leaves
  // unmade on purpose because several tests depend on its absence.
  DosTest()
      : drives_(Drives::FromEnvironment(
            {"DISKMENU_DRIVE_A=" + (tree_ / "a"), "DISKMENU_DRIVE_B=" + (tree_ / "b"),
             "HOME=" + (tree_ / "home")},
            tree_ / "a")),
        console_(screen_, keys_, terminal_, error_),
        dos_(drives_, error_, console_, "") {}
  // The check sits here because a fatal gtest assertion cannot be used in a constructor. An empty
  // path means there is no temporary folder to work in, and failing here keeps the test body from
  // running.
  void SetUp() override { ASSERT_FALSE(tree_.path().empty()); }

  // Makes the folders of drives A and B. It is static and takes the tree as a parameter because it
  // runs while the fixture's later members are still unconstructed.
  static TempTree& Prepared(TempTree& tree) {
    tree.Dir("a");
    tree.Dir("b");
    return tree;
  }

  // Members are initialised in the order declared here, not in the order of the constructor's
  // list, and destroyed in reverse. The tree therefore comes first, and dos_, which is built from
  // the members above it, comes last.
  TempTree tree_;
  // The value is of no interest: the comma expression exists to run Prepared at this point in the
  // order of initialisation. Moved below drives_, it would make the folders only after the drives
  // had been set up.
  bool prepared_ = (Prepared(tree_), true);
  Drives drives_;
  console::Screen screen_;
  console::KeyBuffer keys_;
  console::FakeTerminal terminal_;
  // One code shared by console_, dos_ and the test, as DOS programs see a single error value.
  base::ErrorCode error_;
  console::Console console_;
  Dos dos_;
};

// One step of reading a file: a line read, or an AtEnd look.
struct Step {
  // Selects which of the next two fields counts: line for 'R', at_end for 'E'. The other one is
  // filler and is not compared.
  char op;  // 'R' ReadTextLine, 'E' AtEnd
  std::string line;
  base::Truth at_end;
  // The code expected right after this step, 0 for success. A read that meets the end of the file
  // before a line end still returns its characters, but with 62.
  int error;
};
Step Read(std::string line, int error = 0) { return {'R', std::move(line), 0, error}; }
Step End(base::Truth truth, int error = 0) { return {'E', "", truth, error}; }

TEST_F(DosTest, ReadTextLineAndAtEnd) {
  // Byte 26 is the DOS end-of-file mark. It is kept as a string so that it can be joined into the
  // file contents below.
  const std::string z(1, 26);
  struct Case {
    const char* name;
    // A std::string rather than a C string, because one case holds a zero byte and must give its
    // length explicitly.
    std::string bytes;
    // Sizes in the cases are chosen around limits. A text holds 32766 characters, so a line of
    // 40000 comes back as 32766 and then 7234. With the mark as the first byte before 300 Q,
    // reading resumes past the first 256 bytes: 1 + 300 - 256 leaves 45 Q. The case far into the
    // file puts the mark after 2 * (32766 + 2) = 65536 bytes, a multiple of 256, so 45 remain
    // again. Lines of 255 and 65535 characters put CR and LF on either side of such a boundary.
    std::vector<Step> steps;
  } cases[] = {
      {"CR LF lines", "AB\r\nCD\r\n", {Read("AB"), End(kFalse), Read("CD"), End(kTrue)}},
      {"last line without end", "AB\r\nCD",
       {Read("AB"), End(kFalse), Read("CD", 62), End(kTrue)}},
      {"LF alone is a character", "AB\nCD\r\n", {Read("AB\nCD"), End(kTrue)}},
      {"CR alone ends a line", "AB\rCD\r\n", {Read("AB"), Read("CD"), End(kTrue)}},
      {"CR CR LF", "A\r\r\nB\r\n", {Read("A"), Read(""), Read("B"), End(kTrue)}},
      {"CR as the last byte", "AB\rCD\r",
       {Read("AB"), End(kFalse), Read("CD", 62), End(kTrue)}},
      {"CR then end mark", "AB\r" + z, {Read("AB", 62), End(kTrue)}},
      {"empty lines first", "\r\n\r\nX\r\n", {Read(""), Read(""), Read("X"), End(kTrue)}},
      {"empty file", "", {Read("", 62), End(kTrue)}},
      {"end mark inside", "AB" + z + "CD\r\n",
       {Read("AB", 62), End(kTrue), End(kFalse), Read("CD"), End(kTrue)}},
      {"three end marks", "AB\r\n" + z + z + z, {Read("AB"), End(kTrue), End(kTrue)}},
      {"end mark first, then 300 Q",
       z + std::string(300, 'Q') + "\r\nZ\r\n",
       {Read("", 62), End(kFalse), Read(std::string(45, 'Q')), Read("Z"), End(kTrue)}},
      {"300 characters", std::string(300, 'L') + "\r\nY\r\n",
       {Read(std::string(300, 'L')), Read("Y"), End(kTrue)}},
      {"CR as the 256th byte", std::string(255, 'x') + "\r\nY\r\n",
       {Read(std::string(255, 'x')), End(kFalse), Read("Y"), End(kTrue)}},
      {"a double quote", "\"\r\n", {Read("\""), End(kTrue)}},
      {"code 0 and tab", std::string("A\0\tB\r\n", 6), {Read(std::string("A\0\tB", 4))}},
      {"line longer than a text",
       std::string(40000, 'W') + "\r\nEND\r\n",
       {Read(std::string(32766, 'W')), End(kFalse), Read(std::string(7234, 'W')),
        Read("END"), End(kTrue)}},
      {"line of exactly a text", std::string(32766, 'V') + "\r\nEND\r\n",
       {Read(std::string(32766, 'V')), Read("END"), End(kTrue)}},
      // Far into a large file, past what is read from it at once: the same
      // lines, ends and positions as near its start.
      {"CR LF split far into the file", std::string(65535, 'a') + "\r\nB\r\n",
       {Read(std::string(32766, 'a')), Read(std::string(32766, 'a')), Read("aaa"), End(kFalse),
        Read("B"), End(kTrue)}},
      {"end mark far into the file, then 300 Q",
       std::string(32766, 'c') + "\r\n" + std::string(32766, 'c') + "\r\n" + z +
           std::string(300, 'Q') + "\r\nZ\r\n",
       {Read(std::string(32766, 'c')), Read(std::string(32766, 'c')), Read("", 62), End(kFalse),
        Read(std::string(45, 'Q')), Read("Z"), End(kTrue)}},
      {"end mark and file end far into the file",
       std::string(32766, 'd') + std::string(32769, 'd') + "\r\n" + z,
       {Read(std::string(32766, 'd')), Read(std::string(32766, 'd')), Read("ddd"), End(kTrue),
        End(kTrue), Read("", 62)}},
  };
  for (const Case& c : cases) {
    tree_.File("a/FILE.TXT", c.bytes);
    dos_.OpenInput("FILE.TXT", 1);
    ASSERT_EQ(error_.value(), 0) << c.name;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      if (step.op == 'R') {
        EXPECT_EQ(dos_.ReadTextLine(1), step.line) << c.name << ", step " << i;
      } else {
        EXPECT_EQ(dos_.AtEnd(1), step.at_end) << c.name << ", step " << i;
      }
      // Checked after each step, not just at the end: a 62 from one read must be gone after the
      // next successful call.
      EXPECT_EQ(error_.value(), step.error) << c.name << ", step " << i;
    }
    // Frees number 1 for the next case; opening it while still in use would give 55.
    dos_.CloseAll();
    EXPECT_EQ(error_.value(), 0) << c.name;
  }
}

TEST_F(DosTest, OpenInputErrors) {
  tree_.File("a/ONE.TXT", "1\r\n2\r\n");
  tree_.File("a/TWO.TXT", "two\r\n");
  tree_.File("a/.secret", "hidden\r\n");
  tree_.File("outside.txt", "out\r\n");
  // The link is inside drive A but its target is not. Opening it must give 2, the same answer as
  // for a file that does not exist.
  tree_.Link(tree_ / "outside.txt", "a/OUT.TXT");
  tree_.Dir("a/DIR");
  struct Case {
    const char* name;
    const char* path;
    int number;
    int error;
  } cases[] = {
      {"no such file", "NOPE.TXT", 1, 2},
      {"directory on the way missing", "NOPE\\ONE.TXT", 1, 3},
      {"number 0", "ONE.TXT", 0, 6},
      {"number 16", "ONE.TXT", 16, 6},
      {"a directory", "DIR", 1, 5},
      {"link leading outside", "OUT.TXT", 1, 2},
      {"hidden file by short name", "SECRET~1", 1, 0},
      {"number 15, lower case", "a:one.txt", 15, 0},
  };
  for (const Case& c : cases) {
    dos_.OpenInput(c.path, c.number);
    EXPECT_EQ(error_.value(), c.error) << c.name;
    // A failed open leaves the slot free: reading it gives 6.
    if (c.number >= 1 && c.number <= 15) {
      base::Text line = dos_.ReadTextLine(c.number);
      EXPECT_EQ(error_.value(), c.error == 0 ? 0 : 6) << c.name;
      if (c.error != 0) {
        EXPECT_EQ(line, "") << c.name;
        // A number that is not open counts as being at its end, so a loop that reads until AtEnd
        // stops instead of running forever.
        EXPECT_EQ(dos_.AtEnd(c.number), kTrue) << c.name;
        EXPECT_EQ(error_.value(), 6) << c.name;
      }
    }
    dos_.CloseAll();
  }

  // A second open under a number in use changes nothing.
  dos_.OpenInput("ONE.TXT", 1);
  EXPECT_EQ(dos_.ReadTextLine(1), "1");
  dos_.OpenInput("TWO.TXT", 1);
  EXPECT_EQ(error_.value(), 55);
  // Getting "2" shows that the refused open neither replaced ONE.TXT nor moved its reading
  // position.
  EXPECT_EQ(dos_.ReadTextLine(1), "2");
  dos_.CloseAll();
  EXPECT_EQ(error_.value(), 0);
  // Closing with nothing open is no error.
  dos_.CloseAll();
  EXPECT_EQ(error_.value(), 0);
  EXPECT_EQ(dos_.ReadTextLine(1), "");
  EXPECT_EQ(error_.value(), 6);
}

TEST_F(DosTest, FindFirstSearchesNormalFilesInOrder) {
  for (const char* name : {"README.DOC", "a.com", "CHESS12.ZIP", "chess12b.lzh",
                           "GAME.ZIP", "SUB/INNER.TXT"}) {
    tree_.File(std::string("a/") + name, "x");
  }
  tree_.File("a/.chess.zip", "hidden");  // seen as CHESS~1.ZIP
  tree_.Dir("a/CHESS12D");
  // The link is made before its target, which the next line creates, so by the time of the
  // searches it leads to an existing file outside the drive.
  tree_.Link(tree_ / "outside", "a/CHESS12O.ZIP");
  tree_.File("outside", "o");
  struct Case {
    // An empty pattern continues the last search; any other starts a new one. "CHESS*.*" therefore
    // yields CHESS12.ZIP, then CHESS12B.LZH, then nothing.
    const char* pattern;
    const char* expected;
  } steps[] = {
      {"readme.doc", "README.DOC"},
      {"CHESS*.*", "CHESS12.ZIP"},
      {"", "CHESS12B.LZH"},
      {"", ""},  // the hidden file, the directory and the outside link are not found
      {"", ""},
      {"*.*", "A.COM"},
      {"", "CHESS12.ZIP"},
      {"NOPE*.*", ""},
      {"", ""},  // a failed search leaves nothing to continue
      {"SUB\\*.TXT", "INNER.TXT"},
      {"a:\\sub\\inner.txt", "INNER.TXT"},
      {"B:*.*", ""},
      {"CHESS12D", ""},
      {"NOPE\\*.*", ""},
  };
  for (const Case& c : steps) {
    // The planted 7 must become 0 even when nothing is found: an empty result is the only sign of
    // a failed search, and the code does not tell.
    error_.Overwrite(7);
    EXPECT_EQ(dos_.FindFirst(c.pattern), c.expected) << "'" << c.pattern << "'";
    EXPECT_EQ(error_.value(), 0) << "'" << c.pattern << "'";
  }
}

// Drive C is made when it is first selected; a folder that appears under
// its root before that (another program made it) is searched as it is.
TEST_F(DosTest, DriveCIsSearchedWhenItsFolderAppearsBeforeItIsSelected) {
  // The fixture has already built drives_ by now, so the folder appears behind its back.
  tree_.Dir("home/dos");
  tree_.File("home/dos/EARLY.TXT", "x");
  error_.Overwrite(7);
  EXPECT_EQ(dos_.FindFirst("C:E*.*"), "EARLY.TXT");
  EXPECT_EQ(error_.value(), 0);
  EXPECT_EQ(dos_.FindFirst("C:NONE*.*"), "");
}

// Before its first selection drive C exists but its folder may not: every
// service that looks at a path on it finds nothing there, never a volume
// that is not there yet.
TEST_F(DosTest, DriveCBeforeItsFolderIsMadeHoldsNothing) {
  // Guards the premise of the test: with the folder present, the empty results below would prove
  // nothing.
  ASSERT_FALSE(std::filesystem::exists(tree_ / "home/dos"));
  EXPECT_EQ(dos_.FindFirst("C:"), "");
  EXPECT_EQ(dos_.FindFirst("C:E*.*"), "");
  dos_.ListFiles("C:");
  EXPECT_EQ(error_.value(), base::kPathNotFound);
  dos_.OpenInput("C:README.TXT", 1);
  EXPECT_EQ(error_.value(), base::kPathNotFound);
  // Without this, the code left by OpenInput could satisfy the check after MakeDirectory.
  error_.Clear();
  dos_.MakeDirectory("C:\\GAMES");
  EXPECT_NE(error_.value(), 0);
  EXPECT_FALSE(std::filesystem::exists(tree_ / "home/dos"));
}

TEST_F(DosTest, CommandTailSkipsLeadingBlanksAndTabs) {
  struct Case {
    const char* stored;
    const char* expected;
  } cases[] = {
      {" b:", "b:"}, {"\t  A: x  ", "A: x  "}, {"", ""}, {"  \t ", ""}, {"a", "a"},
  };
  for (const Case& c : cases) {
    // The tail is handed over at construction, so each case needs its own Dos. Only leading blanks
    // and tabs go; "A: x  " keeps its trailing ones.
    Dos dos(drives_, error_, console_, c.stored);
    EXPECT_EQ(dos.CommandTail(), c.expected) << "'" << c.stored << "'";
  }
}

TEST_F(DosTest, SelectDriveTakesTheFirstLetter) {
  struct Case {
    const char* text;
    // The drive current afterwards. A text that names no drive keeps the previous one, so "Q"
    // after "b:" still expects B. '{' is the character just after 'z', which tests the upper edge
    // of the letter range, and a leading blank is not skipped.
    char current;
  } cases[] = {
      {"b:", 'B'}, {"A", 'A'}, {"b:\\sub", 'B'}, {"Q", 'B'}, {"1", 'B'}, {"", 'B'},
      {" a", 'B'}, {"{", 'B'},  {"\x81", 'B'},  {"a", 'A'}, {"c", 'C'},
  };
  // Planted once and expected after each case: selecting a drive does not touch the code, even
  // when the letter is refused.
  error_.Overwrite(9);
  for (const Case& c : cases) {
    dos_.SelectDrive(c.text);
    EXPECT_EQ(drives_.current(), c.current) << "'" << c.text << "'";
    EXPECT_EQ(error_.value(), 9) << "'" << c.text << "'";
  }
  // The last case selected C, and that selection is what made its folder.
  EXPECT_TRUE(tree_.IsDir("home/dos"));
}

TEST_F(DosTest, ChangeAndMakeDirectory) {
  tree_.File("a/README.DOC", "r");
  tree_.Dir("outside");
  tree_.Link(tree_ / "outside", "a/OUTSIDE");
  struct Case {
    const char* op;  // "MD" or "CD"
    const char* path;
    int error;
    const char* current;  // CurrentDirectory afterwards
  } steps[] = {
      {"MD", "\\GAMES", 0, "A:\\"},
      {"MD", "\\GAMES", 5, "A:\\"},
      {"CD", "\\GAMES", 0, "A:\\GAMES"},
      {"MD", "\\A\\B", 3, "A:\\GAMES"},
      {"CD", "\\A\\B", 3, "A:\\GAMES"},
      {"MD", "new", 0, "A:\\GAMES"},
      {"CD", "new", 0, "A:\\GAMES\\NEW"},
      {"CD", "..\\..\\..", 0, "A:\\"},
      {"MD", "README.DOC", 5, "A:\\"},
      {"CD", "README.DOC", 3, "A:\\"},
      {"MD", "\\", 5, "A:\\"},
      {"MD", "A*B", 3, "A:\\"},
      {"MD", "OUTSIDE\\X", 3, "A:\\"},
      {"CD", "OUTSIDE", 3, "A:\\"},
      {"MD", "b:\\sub", 0, "A:\\"},
      {"CD", "B:\\SUB", 0, "A:\\"},  // another drive's directory
      {"CD", "games\\new", 0, "A:\\GAMES\\NEW"},
      {"CD", "\\", 0, "A:\\"},
      {"CD", "", 3, "A:\\"},
  };
  for (const Case& c : steps) {
    // A successful call must turn this 7 into 0, while a failing one must replace it with its own
    // code.
    error_.Overwrite(7);
    if (std::string(c.op) == "MD") {
      dos_.MakeDirectory(c.path);
    } else {
      dos_.ChangeDirectory(c.path);
    }
    EXPECT_EQ(error_.value(), c.error) << c.op << " " << c.path;
    EXPECT_EQ(dos_.CurrentDirectory(), c.current) << c.op << " " << c.path;
  }
  EXPECT_TRUE(tree_.IsDir("a/GAMES/NEW"));  // made in upper case, as typed
  EXPECT_TRUE(tree_.IsDir("b/SUB"));
  // Each drive has its own current directory: the CD to B:\SUB moved B while A stayed the current
  // drive.
  EXPECT_EQ(drives_.CurrentDirectory('B'), "\\SUB");
  EXPECT_FALSE(tree_.IsDir("outside/X"));
  // MD \A\B fails with 3 because \A is missing, and must not make the parent on the way.
  EXPECT_FALSE(tree_.IsDir("a/A"));
}

TEST_F(DosTest, ListFilesBytes) {
  // Fills a name with zero bytes to the 16 columns of one listing field.
  auto pad = [&](const std::string& name) { return name + std::string(16 - name.size(), '\0'); };
  struct Case {
    const char* name;
    std::vector<std::string> files;
    std::string pattern;
    int error_before;
    std::string printed;
    // 18 means nothing matched and 3 that the directory is missing. A code already set on entry
    // stays as it was, and only the line end is printed.
    int error_after;
  } cases[] = {
      {"two files", {"a/README.DOC", "a/A.COM"}, "", 0,
       "\r\n" + pad("A.COM") + pad("README.DOC") + "\r\n", 0},
      {"hidden listed, directories not", {"a/.hidden", "a/X.TXT", "a/SUB/Y.TXT"}, "*.*", 0,
       "\r\n" + pad("HIDDEN~1") + pad("X.TXT") + "\r\n", 0},
      {"pattern", {"a/A.COM", "a/B.EXE", "a/C.COM"}, "*.COM", 0,
       "\r\n" + pad("A.COM") + pad("C.COM") + "\r\n", 0},
      {"error code set on entry", {"a/A.COM"}, "", 5, "\r\n", 5},
      {"empty directory", {}, "", 0, "\r\n", 18},
      {"nothing matches", {"a/A.COM"}, "*.TXT", 0, "\r\n", 18},
      {"missing directory", {"a/A.COM"}, "NOPE\\*.*", 0, "\r\n", 3},
      {"other drive", {"a/A.COM", "b/SUB/LONG NAME.TXT"}, "B:\\sub\\*.*", 0,
       "\r\n" + pad("LONGNA~1.TXT") + "\r\n", 0},
  };
  for (const Case& c : cases) {
    // A tree for each case, so files of earlier cases cannot show up in its listing.
    TempTree fresh;
    fresh.Dir("b");
    for (const std::string& f : c.files) fresh.File(f, "x");
    // Needed for the case without files; where files were made under a, the folder is there
    // already.
    fresh.Dir("a");
    Drives drives = Drives::FromEnvironment(
        {"DISKMENU_DRIVE_B=" + (fresh / "b")}, fresh / "a");
    // The listing is teletype on the screen: the screen shows what these
    // bytes would make of a cleared one.
    console::Screen shown;
    base::ErrorCode error;
    console::Console console(shown, keys_, terminal_, error);
    Dos dos(drives, error, console, "");
    error.Overwrite(c.error_before);
    dos.ListFiles(c.pattern);
    console::Screen expected;
    expected.Teletype(c.printed);
    // Three rows are enough: the leading line end leaves row 1 blank, at most two names of 16
    // columns stand on row 2, and the cursor ends on row 3.
    for (int row = 1; row <= 3; ++row) {
      for (int column = 1; column <= console::kColumns; ++column) {
        EXPECT_EQ(shown.At(row, column).ch, expected.At(row, column).ch)
            << c.name << " at " << row << "," << column;
      }
    }
    // The cursor shows a missing or extra line end, which would leave no mark in the cells
    // compared above.
    EXPECT_EQ(shown.cursor_row(), expected.cursor_row()) << c.name;
    EXPECT_EQ(shown.cursor_column(), expected.cursor_column()) << c.name;
    EXPECT_EQ(error.value(), c.error_after) << c.name;
  }
}

TEST_F(DosTest, ListFilesLeavesTheSearchOfFindFirstAlone) {
  for (const char* name : {"A.COM", "B.COM", "C.COM"}) tree_.File(std::string("a/") + name);
  EXPECT_EQ(dos_.FindFirst("*.COM"), "A.COM");
  dos_.ListFiles("");
  // The listing went through the same folder in between, yet the search continues after A.COM.
  EXPECT_EQ(dos_.FindFirst(""), "B.COM");
}

TEST_F(DosTest, ListFilesOnTheScreenWrapsFiveNamesARow) {
  Dos& dos = dos_;
  for (const char* name : {"F1", "F2", "F3", "F4", "F5", "F6"}) tree_.File(std::string("a/") + name);
  // From row 3 the leading line end moves the listing to row 4. Five fields of 16 fill the 80
  // columns exactly, F6 wraps to row 5 without a blank row between, and the final line end leaves
  // the cursor at row 6, column 1.
  screen_.SetCursor(3, 1);
  dos.ListFiles("");
  auto row_text = [&](int row) {
    std::string text;
    for (int col = 1; col <= console::kColumns; ++col) text += static_cast<char>(screen_.At(row, col).ch);
    return text;
  };
  std::string first;
  for (const char* name : {"F1", "F2", "F3", "F4", "F5"}) {
    first += name + std::string(14, '\0');
  }
  EXPECT_EQ(row_text(4), first);
  EXPECT_EQ(row_text(5).substr(0, 16), "F6" + std::string(14, '\0'));
  EXPECT_EQ(screen_.cursor_row(), 6);
  EXPECT_EQ(screen_.cursor_column(), 1);
}

TEST_F(DosTest, EndProgramRunsTheEndHandler) {
  // EXPECT_EXIT runs the statement in a child process, so the test itself goes on after
  // EndProgram.
  EXPECT_EXIT(dos_.EndProgram(), ::testing::ExitedWithCode(0), "");
  Dos dos(drives_, error_, console_, "");
  dos.set_end_handler([] { std::_Exit(0); });
  EXPECT_EXIT(dos.EndProgram(), ::testing::ExitedWithCode(0), "");
  dos.set_end_handler([] {});  // a handler that returns still ends with 0
  EXPECT_EXIT(dos.EndProgram(), ::testing::ExitedWithCode(0), "");
  // A menu that could not run ends with 1, and the handler is told.
  EXPECT_EXIT(dos_.EndProgram(1), ::testing::ExitedWithCode(1), "");
  // Status 11 is 1 + 10, which only the handler can produce. It shows that the handler runs and
  // that exit_status is already set when it does.
  dos.set_end_handler([&dos] { std::_Exit(dos.exit_status() + 10); });
  EXPECT_EXIT(dos.EndProgram(1), ::testing::ExitedWithCode(11), "");
}

}  // namespace
}  // namespace dos
