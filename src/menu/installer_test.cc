/*
 * Checks how a selected catalogue line becomes a command run in the chosen destination. Two tests
 * look at the command text alone; the others describe a disk, a catalogue and keystrokes in a
 * Scenario, let RunScenario play it, and compare what the World recorded: the commands with their
 * directories, the screens at the waits for keys, and the drives and state left behind. The key
 * batches have to follow the order in which the menu waits: page, destination question, a pause
 * after a failure, viewer's question or notice, closing prompt. One batch too many or too few
 * sends the later keys to the wrong prompt.
 */
#include "menu/installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_formats.h"
#include "cmd/interpreter.h"
#include "test_support/menu_test_fixture.h"

namespace menu {
namespace {

using testing::Call;
using testing::kDown;
using testing::kEnter;
using testing::Layout;
using testing::LineOf;
using testing::LinesOf;
using testing::RowOf;
using testing::World;

// 49 characters with the blank at the end, so an answer starts in column 50. The blank matters
// where an answer follows it; checks of the bare question row compare only the first 48
// characters, as the row is read back without it.
const std::string kQuestion =
    "To which drive and path? (example: C:\\TEST\\SUB1) ";

// What one run starts from. A list left empty makes nothing, so a test sets just the parts it
// depends on.
struct Scenario {
  Layout layout;
  std::vector<std::string> catalogue;
  std::vector<std::string> disk_files;
  // Folders and files made below the root of drive C before the run.
  std::vector<std::string> c_folders;
  // Written with a text of their own, so that a test can tell afterwards whether the installer
  // left them alone.
  std::vector<std::string> c_files;
  // Key batches, each typed when the menu waits with nothing left.
  std::vector<std::string> batches;
};

// Builds the World, plays the scenario and hands the World back for the checks. The disk, the
// folders and the keys have to be in place before Run, which returns only when the menu has
// finished with them.
std::unique_ptr<World> RunScenario(const Scenario& scenario) {
  auto world = std::make_unique<World>(scenario.layout);
  world->WriteCatalogue(scenario.catalogue);
  for (const std::string& file : scenario.disk_files) {
    World::WriteFile(world->disk() + "/" + file, "disk file");
  }
  // Folders come before files, so a file may be placed inside one of them.
  for (const std::string& folder : scenario.c_folders) {
    std::filesystem::create_directories(world->drive_c() + "/" + folder);
  }
  for (const std::string& file : scenario.c_files) {
    World::WriteFile(world->drive_c() + "/" + file, "in the way");
  }
  for (const std::string& batch : scenario.batches) world->Type(batch);
  world->Run();
  return world;
}

// Calls InstallCommand directly, with no menu and no disk; the name after "A:" is passed through
// as given.
TEST(InstallerTest, CommandForEachKindOfFile) {
  struct Case {
    std::string found_name;
    std::string command;
  };
  // Only the last five characters make a self-extractor: "SETUP@.EXE" ends in "@.EXE" and is run,
  // while "HELLO.EXE" ends in "O.EXE" and is copied. "A@.ZIP" has the "@" but an archive's ending,
  // so it is unpacked. "ZIP" has no dot and "SETUP@" no ending, which leaves both to copy.
  const Case cases[] = {
      {"SETUP@.EXE", "A:SETUP@.EXE"},     {"SETUP@.COM", "A:SETUP@.COM"},
      {"GAME.ZIP", "PKUNZIP A:GAME.ZIP"}, {"GAME.LZH", "LHA x A:GAME.LZH"},
      {"GAME.ARC", "ARCE A:GAME.ARC"},    {"GAME.ARJ", "ARJ x A:GAME.ARJ"},
      {"README.TXT", "copy A:README.TXT"}, {"A@.ARJ", "ARJ x A:A@.ARJ"},
      {"HELLO.COM", "copy A:HELLO.COM"},  {"HELLO.EXE", "copy A:HELLO.EXE"},
      {"A@.ZIP", "PKUNZIP A:A@.ZIP"},     {"ZIP", "copy A:ZIP"},
      {"SETUP@", "copy A:SETUP@"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found_name);
    EXPECT_EQ(InstallCommand(c.found_name, "A:" + c.found_name), c.command);
  }
}

// Every ending of every archive format gives a command that the
// interpreter reads as that format's extraction, a self-extractor's name
// included ("A@.ZIP" is unpacked, not run).
TEST(InstallerTest, EveryArchiveEndingGivesItsFormatsCommand) {
  // Going over the format table itself means that a format added there is checked here with no
  // change to the test.
  for (const archives::ArchiveFormat& format : archives::ArchiveFormats()) {
    for (std::string_view ending : format.extensions) {
      for (const std::string& found : {"GAME" + std::string(ending), "A@" + std::string(ending)}) {
        SCOPED_TRACE(found);
        const cmd::Command command = cmd::ParseCommandLine(InstallCommand(found, "A:" + found));
        EXPECT_EQ(command.kind, cmd::CommandKind::kExtract);
        // Compares addresses, not contents: the parser has to point at the very table entry the
        // loop is on, so two formats with equal fields could not be confused.
        EXPECT_EQ(command.format, &format);
        // The file is the only argument; the "x" of "LHA x" and "ARJ x" is part of how the command
        // is recognised and must not turn up here.
        EXPECT_EQ(command.args, std::vector<std::string>{"A:" + found});
      }
    }
  }
}

TEST(InstallerTest, CommandRunsThroughTheInterpreterInTheDestination) {
  struct Case {
    const char* name;
    std::string catalogue_line;
    std::string disk_file;
    std::string command;
  };
  // The lines "TOOLS", "NEW" and "SETUP@" give no ending, so these cases also show that the
  // command is chosen from the name found on the disk, not from the one in the catalogue.
  const Case cases[] = {
      {"zip", "GAME.ZIP A space game", "GAME.ZIP", "PKUNZIP A:GAME.ZIP"},
      {"lzh", "TOOLS A tool kit", "TOOLS.LZH", "LHA x A:TOOLS.LZH"},
      {"arc", "OLD.ARC An old one", "OLD.ARC", "ARCE A:OLD.ARC"},
      {"arj", "NEW An arj one", "NEW.ARJ", "ARJ x A:NEW.ARJ"},
      {"self-extractor", "SETUP@ Setup", "SETUP@.EXE", "A:SETUP@.EXE"},
      {"copy", "README.TXT Notes", "README.TXT", "copy A:README.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.catalogue = {c.catalogue_line};
    s.disk_files = {c.disk_file};
    // Enter on the line, the destination, an empty answer to the viewer's question, then "e" to
    // end. A copy has no viewer's question, so there the "\r" reaches the closing prompt and "e"
    // comes after it.
    s.batches = {kEnter, "C:\\GAMES\r", "\r", "e"};
    auto world = RunScenario(s);
    // Exactly one call, run in GAMES. No scenario folder was made, so the installer itself has to
    // have created it before the command started.
    EXPECT_EQ(
        world->Calls(),
        (std::vector<Call>{{"/C", c.command, world->drive_c() + "/GAMES"}}));
  }
}

// Each usable form of answer, checked by where the command ran on the host and by what DOS then
// calls that directory.
TEST(InstallerTest, DestinationAnswers) {
  struct Case {
    const char* name;
    // One for each time the question is asked: an answer that is refused is followed by the next
    // one.
    std::vector<std::string> answers;
    std::vector<std::string> c_folders;  // present before
    // Empty when the command runs in the root of C itself.
    std::string directory;               // below C's root, where it ran
    // Kept apart from the host path because the two can differ: the host folder SHAREWARE is
    // \SHAREW~1 to DOS.
    std::string dos_directory;           // C's current directory after
  };
  // A drive alone leaves targetPath empty, so EnterDestination stops after selecting the drive and
  // the root stays current. "C:D:\X" first gives the path "D:\X", from which the second prefix is
  // dropped, leaving "\X". "C:\GAMES\" has the one level "\GAMES", because a separator that
  // follows another or ends the path starts no new level.
  const Case cases[] = {
      {"drive letter alone", {"C"}, {}, "", "\\"},
      {"drive letter and colon", {"C:"}, {}, "", "\\"},
      {"lower-case drive", {"c:"}, {}, "", "\\"},
      {"root", {"C:\\"}, {}, "", "\\"},
      {"relative name is made below the root",
       {"C:GAMES"},
       {},
       "/GAMES",
       "\\GAMES"},
      {"existing directory", {"C:\\GAMES"}, {"GAMES"}, "/GAMES", "\\GAMES"},
      {"new level below an existing one",
       {"c:\\games\\new"},
       {"GAMES"},
       "/GAMES/NEW",
       "\\GAMES\\NEW"},
      {"every missing level is made",
       {"C:\\TEST\\SUB1\\DEEP"},
       {},
       "/TEST/SUB1/DEEP",
       "\\TEST\\SUB1\\DEEP"},
      {"levels typed with slashes are made too",
       {"C:/TEST/SUB1"},
       {},
       "/TEST/SUB1",
       "\\TEST\\SUB1"},
      {"second drive prefix dropped", {"C:D:\\X"}, {}, "/X", "\\X"},
      {"trailing backslash", {"C:\\GAMES\\"}, {}, "/GAMES", "\\GAMES"},
      {"a level longer than 8.3 is cut as DOS cuts it",
       {"C:\\GAMES\\SHAREWARE.FILES"},
       {},
       "/GAMES/SHAREWAR.FIL",
       "\\GAMES\\SHAREWAR.FIL"},
      {"the cut name finds the folder made before",
       {"C:\\ABCDEFGHIJKL"},
       {"ABCDEFGH"},
       "/ABCDEFGH",
       "\\ABCDEFGH"},
      {"a host folder of the full name is used as it is",
       {"C:\\SHAREWARE"},
       {"SHAREWARE"},
       "/SHAREWARE",
       "\\SHAREW~1"},
      {"answer without drive asked again",
       {"GAMES", "C:\\G2"},
       {},
       "/G2",
       "\\G2"},
      {"blanks before the drive letter are skipped", {"  C:\\SP"}, {}, "/SP", "\\SP"},
      {"blanks before a drive letter alone", {" c"}, {}, "", "\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.catalogue = {"GAME.ZIP A space game"};
    s.disk_files = {"GAME.ZIP"};
    s.c_folders = c.c_folders;
    s.batches = {kEnter};
    for (const std::string& answer : c.answers)
      s.batches.push_back(answer + "\r");
    // An empty answer to the viewer's question, then the closing prompt. The program ends with
    // "e", so the destination is still current when the drives are checked; "m" would have gone
    // back to the disk's directory.
    s.batches.push_back("\r");
    s.batches.push_back("e");
    auto world = RunScenario(s);
    EXPECT_EQ(world->Calls(),
              (std::vector<Call>{{"/C", "PKUNZIP A:GAME.ZIP",
                                  world->drive_c() + c.directory}}));
    EXPECT_EQ(world->drives().current(), 'C');
    EXPECT_EQ(world->drives().CurrentDirectory('C'), c.dos_directory);
    // The disk's drive still has the disk's directory current.
    EXPECT_EQ(world->drives().CurrentDirectory('A'), "\\");
  }
}

TEST(InstallerTest, QuestionLayoutAndCommandOutputBelowIt) {
  Scenario s;
  // Lower case on purpose: the question screen shows the name as the catalogue has it, although
  // the file found is README.TXT.
  s.catalogue = {"readme.txt Notes"};
  s.disk_files = {"README.TXT"};
  // Stands in for the copy's own message, to show on which row a command's output begins.
  s.layout.interpreter_extra = "echo '        1 file(s) copied'";
  s.batches = {kEnter, "C:\\X\r", "e"};
  auto world = RunScenario(s);
  const auto& waits = world->waits();
  // The page, the question and the closing prompt. A plain copy has no viewer's question between
  // the last two.
  ASSERT_EQ(waits.size(), 3u);
  // Asked: the name as the catalogue writes it, the question on row 2 and
  // the cursor right after it.
  EXPECT_EQ(LinesOf(waits[1]),
            (std::vector<std::string>{"readme.txt",
                                      "To which drive and path? (example: "
                                      "C:\\TEST\\SUB1)"}));
  EXPECT_EQ(waits[1].cursor_row(), 2);
  EXPECT_EQ(waits[1].cursor_column(), 50);
  // The copy's output below the answer, then the notice and the prompt.
  EXPECT_EQ(LinesOf(waits[2]),
            (std::vector<std::string>{
                "readme.txt",
                kQuestion + "C:\\X",
                "        1 file(s) copied",
                "",
                "There is no documentation file for this file or program.",
                "(Or it may be an archive of a type not supported by this "
                "program.)",
                "",
                "Install more programs or exit? (m/e)",
            }));
  EXPECT_EQ(waits[2].cursor_row(), 8);
  // The prompt's 36 visible characters and one blank put the cursor in column 38.
  EXPECT_EQ(waits[2].cursor_column(), 38);
}

TEST(InstallerTest, EmptyAnswerGoesBackWithoutInstalling) {
  Scenario s;
  // The target is the second line, so that a cursor put back on row 2 differs from one merely
  // reset to the top.
  s.catalogue = {"x", "GAME.ZIP A space game"};
  s.disk_files = {"GAME.ZIP"};
  s.batches = {kDown + kEnter, "\r"};
  auto world = RunScenario(s);
  EXPECT_TRUE(world->Calls().empty());
  // An empty answer returns before targetDrive is set, so the next selection asks again.
  EXPECT_EQ(world->state().targetDrive, "");
  // The page is back, the cursor where it was.
  EXPECT_EQ(world->Line(2), "GAME.ZIP A space game");
  EXPECT_EQ(world->screen().cursor_row(), 2);
  // EnterDestination was never reached, so no drive was selected and the disk's drive is still
  // current.
  EXPECT_EQ(world->drives().current(), 'A');
}

// StuffKeys has to put its two bytes where the child reads first, ahead of anything the user typed
// early.
TEST(InstallerTest, SelfExtractorFindsTheKeyWaitingAndNothingTypedBefore) {
  Scenario s;
  s.catalogue = {"SETUP Setup program"};
  s.disk_files = {"SETUP@.EXE"};
  // The child reads its first two bytes raw and records them in hex.
  s.layout.interpreter_extra =
      "stty raw -echo 2>/dev/null; dd bs=1 count=2 2>/dev/null | od -An -tx1 "
      "| tr -d ' \\n' > ../keys";
  // Keys typed after the answer are still waiting when the command starts.
  s.batches = {kEnter, "C:\\SX\rzz", "\r", "e"};
  auto world = RunScenario(s);
  EXPECT_EQ(
      world->Calls(),
      (std::vector<Call>{{"/C", "A:SETUP@.EXE", world->drive_c() + "/SX"}}));
  // The bytes 00 and 79, the latter being "y". Had the "zz" typed ahead come first, the file would
  // hold "7a7a". It lies in the root of C because the child writes to "../keys" from SX.
  EXPECT_EQ(World::ReadFile(world->drive_c() + "/keys"), "0079");
}

// The destination is kept in the state between members, so the question comes once and each
// command runs in the same folder.
TEST(InstallerTest, GroupMembersShareOneDestination) {
  struct Case {
    const char* name;
    // A group is followed downwards only: starting on row 2 leaves PART1.ZIP out.
    int row;  // the line Enter is pressed on
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"from the first member",
       1,
       {"PKUNZIP A:PART1.ZIP", "PKUNZIP A:PART2.ZIP", "LHA x A:PART3.LZH"}},
      {"from the second member",
       2,
       {"PKUNZIP A:PART2.ZIP", "LHA x A:PART3.LZH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    // NEXT.ZIP has no "|" in front, which ends the group after PART3 even though its file is on
    // the disk.
    s.catalogue = {"|PART1.ZIP first part", "|PART2.ZIP second part",
                   "|PART3 third part", "NEXT.ZIP Next program"};
    s.disk_files = {"PART1.ZIP", "PART2.ZIP", "PART3.LZH", "NEXT.ZIP"};
    // Row 1 needs no Down and row 2 needs one, hence row - 1.
    s.batches = {testing::Repeat(kDown, c.row - 1) + kEnter, "C:\\GAMES\r",
                 "\r", "e"};
    auto world = RunScenario(s);
    std::vector<Call> expected;
    for (const std::string& command : c.commands) {
      expected.push_back({"/C", command, world->drive_c() + "/GAMES"});
    }
    EXPECT_EQ(world->Calls(), expected);
    // Asked once; then the viewer's question, then the closing prompt.
    ASSERT_EQ(world->waits().size(), 4u);
    EXPECT_EQ(LineOf(world->waits()[1], 2), kQuestion.substr(0, 48));
    EXPECT_NE(LinesOf(world->waits()[2]).back().find("Enter name of file"),
              std::string::npos);
  }
}

// The look ahead to the line after selectedLine must stop at entry 500, or the group would run on
// to BEYOND.ZIP.
TEST(InstallerTest, GroupEndsAtTheLastTableEntry) {
  Scenario s;
  for (int i = 1; i < 500; ++i) s.catalogue.push_back("x");
  s.catalogue.push_back("|LAST.ZIP last");
  s.catalogue.push_back("|BEYOND.ZIP past the table");
  s.disk_files = {"LAST.ZIP", "BEYOND.ZIP"};
  // Line 500 on row 17 of the last page (top 484).
  s.batches = {testing::Repeat(testing::kPageDown, 21) +
                   testing::Repeat(kDown, 16) + kEnter,
               "C:\\G\r", "\r", "e"};
  // 21 pages of 23 lines take the top from 1 to 1 + 21 * 23 = 484, and 16 more lines down is 484 +
  // 16 = 500.
  auto world = RunScenario(s);
  EXPECT_EQ(world->Calls(), (std::vector<Call>{{"/C", "PKUNZIP A:LAST.ZIP",
                                                world->drive_c() + "/G"}}));
}

TEST(InstallerTest, GroupMemberWithoutFileStopsWithNoMatch) {
  Scenario s;
  s.catalogue = {"|PART1.ZIP first part", "|PART2.ZIP second part",
                 "|PART3.ZIP third part"};
  // PART2.ZIP is left out. PART3.ZIP is there, but must not be installed: the first member without
  // a file ends the whole group.
  s.disk_files = {"PART1.ZIP", "PART3.ZIP"};
  s.batches = {kEnter, "C:\\GAMES\r", "k"};
  auto world = RunScenario(s);
  EXPECT_EQ(world->Calls(), (std::vector<Call>{{"/C", "PKUNZIP A:PART1.ZIP",
                                                world->drive_c() + "/GAMES"}}));
  // The message below the question (the cursor stood on row 3), then the
  // page again with the destination forgotten.
  ASSERT_EQ(world->waits().size(), 4u);
  EXPECT_EQ(LineOf(world->waits()[2], 2),
            "This line does not match a filename on the disk. Press any key "
            "to continue.");
  EXPECT_EQ(world->Line(1), "|PART1.ZIP first part");
  // With the drive forgotten, the next selection asks for a destination instead of silently using
  // this one.
  EXPECT_EQ(world->state().targetDrive, "");
}

// The disk in C:\DISKS\DISK1 and the destination on C: as well.
TEST(InstallerTest, DestinationOnTheDisksOwnDrive) {
  Scenario s;
  // Once the destination is current on C, "C:PART1.ZIP" would mean a file in GAMES. DiskFile
  // therefore gives the full path when both are on one drive.
  s.layout.disk_on_c = true;
  s.catalogue = {"|PART1.ZIP first", "|PART2 second", "OTHER.ARC other"};
  s.disk_files = {"PART1.ZIP", "PART2.ZIP", "OTHER.ARC"};
  // The first "m" goes back to the page, and the second selection is asked for a destination of
  // its own, C:\G2.
  s.batches = {kEnter,     "C:\\GAMES\r", "\r", "m", kDown + kDown + kEnter,
               "C:\\G2\r", "\r",          "m"};
  auto world = RunScenario(s);
  const std::string games = world->drive_c() + "/GAMES";
  EXPECT_EQ(
      world->Calls(),
      (std::vector<Call>{
          {"/C", "PKUNZIP C:\\DISKS\\DISK1\\PART1.ZIP", games},
          {"/C", "PKUNZIP C:\\DISKS\\DISK1\\PART2.ZIP", games},
          {"/C", "ARCE C:\\DISKS\\DISK1\\OTHER.ARC", world->drive_c() + "/G2"},
      }));
  // "m" made the disk's directory current again.
  EXPECT_EQ(world->drives().current(), 'C');
  // The installation had left \G2 current on C; the browser needs the disk's directory back to
  // find its files by bare name.
  EXPECT_EQ(world->drives().CurrentDirectory('C'), "\\DISKS\\DISK1");
}

// Here the disk lies in the root of its drive. DiskFile adds a backslash only where the directory
// does not end in one, so the path has a single one: "A:\GAME.ZIP".
TEST(InstallerTest, DestinationOnTheDiskDriveRoot) {
  Scenario s;
  s.catalogue = {"GAME.ZIP game"};
  s.disk_files = {"GAME.ZIP"};
  s.batches = {kEnter, "A:\\GAMES\r", "\r", "e"};
  auto world = RunScenario(s);
  EXPECT_EQ(world->Calls(), (std::vector<Call>{{"/C", "PKUNZIP A:\\GAME.ZIP",
                                                world->drive_a() + "/GAMES"}}));
  // GAMES is now current on A, which is why a plain "A:GAME.ZIP" would not reach the disk's file.
  EXPECT_EQ(world->drives().CurrentDirectory('A'), "\\GAMES");
}

// Each bad answer has to give its reason, leave the drives as they were and let the user try
// again; a good second answer then installs as usual.
TEST(InstallerTest, UnusableDestinationIsRefusedAndAskedAgain) {
  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> c_files;
    std::string notice;
  };
  // The path handed to DOS, \ and 77 + 2 characters: one too many.
  const std::string long_path = "C:\\" + std::string(77, 'A');
  const std::string no_drive = "Give a drive letter and a colon first, such as C:\\GAMES";
  // The notice repeats the answer as EnterDestination left it, not always as typed: "C:FILE\SUB"
  // comes back as "C:\FILE\SUB" because the leading backslash is added first. The drive keeps its
  // typed case, so "q" gives "q:" in one sentence and "Q:" in the reason.
  const Case cases[] = {
      {"a name without a drive", "GAMES", {}, no_drive},
      {"a home folder", "~/games", {}, no_drive},
      {"a semicolon for the colon", "C;\\GAMES", {}, no_drive},
      {"drive that is not mapped",
       "Q:\\X",
       {},
       "Cannot use Q:\\X as the destination. Drive Q: is not mapped (set "
       "DISKMENU_DRIVE_Q)."},
      {"drive letter alone", "q", {},
       "Cannot use q: as the destination. Drive Q: is not mapped (set "
       "DISKMENU_DRIVE_Q)."},
      {"not a letter", "1:", {},
       "Cannot use 1: as the destination. A drive is a letter from A to Z."},
      {"a file holds the name",
       "C:\\X",
       {"X"},
       "Cannot use C:\\X as the destination. C:\\X is a file."},
      {"a file holds a level on the way",
       "C:FILE\\SUB",
       {"FILE"},
       "Cannot use C:\\FILE\\SUB as the destination. C:\\FILE is a file."},
      {"a blank in a name, below a level that is not there yet",
       "C:\\NEW\\MY GAME",
       {},
       "Cannot use C:\\NEW\\MY GAME as the destination. A DOS name cannot "
       "hold a blank."},
      {"a character DOS does not take", "C:\\GAME*", {},
       "Cannot use C:\\GAME* as the destination. A DOS name cannot hold "
       "\"*\"."},
      {"another one", "C:\\NEW\\A+B", {},
       "Cannot use C:\\NEW\\A+B as the destination. A DOS name cannot hold "
       "\"+\"."},
      {"a path over 79 characters", long_path + "\\B", {},
       "Cannot use " + long_path +
           "\\B as the destination. The path is longer than 79 characters."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.catalogue = {"GAME.ZIP A space game"};
    s.disk_files = {"GAME.ZIP"};
    s.c_files = c.c_files;
    // C:\OK is accepted, so the run goes on to its end and OK is the one folder that may appear on
    // C.
    s.batches = {kEnter, c.answer + "\r", "C:\\OK\r", "\r", "e"};
    auto world = RunScenario(s);
    EXPECT_EQ(world->Calls(), (std::vector<Call>{{"/C", "PKUNZIP A:GAME.ZIP",
                                                  world->drive_c() + "/OK"}}));
    // The question asked again: the notice from row 3 on (a long one runs
    // on into the rows below), the cursor back behind the question.
    const console::Screen* asked_again = nullptr;
    // The first asking has the same cursor position but nothing on row 3, so only the repeated
    // question matches.
    for (const console::Screen& wait : world->waits()) {
      // Asked again: the cursor behind the question, something on row 3.
      if (wait.cursor_row() == 2 && wait.cursor_column() == 50 && !LineOf(wait, 3).empty()) {
        asked_again = &wait;
        break;
      }
    }
    ASSERT_NE(asked_again, nullptr);
    // Its rows, each cut at a blank between words (joined by one blank),
    // or, in a word longer than a row, where the row is full.
    std::string notice;
    // Starts as true so that no blank is put before the first row.
    bool full = true;
    // Joins the rows back into one text. The long path shows both kinds of cut: "Cannot use" ends
    // at a blank, then "C:\" and 77 letters fill 80 columns exactly, and "\B as the ..." is joined
    // on without a blank.
    for (int row = 3; row <= console::kRows && !LineOf(*asked_again, row).empty(); ++row) {
      notice += (full ? "" : " ") + LineOf(*asked_again, row);
      full = LineOf(*asked_again, row).size() == static_cast<std::size_t>(console::kColumns);
      // Only a word longer than a row fills one: any other row ends at a
      // blank ("... (set" then "DISKMENU_DRIVE_Q)." on the next row).
      if (c.notice.size() > 80 && c.notice.find(std::string(77, 'A')) == std::string::npos) {
        EXPECT_FALSE(full) << "row " << row;
      }
    }
    EXPECT_EQ(LineOf(*asked_again, 2), kQuestion.substr(0, 48));
    EXPECT_EQ(notice, c.notice);
    EXPECT_EQ(asked_again->cursor_row(), 2);
    EXPECT_EQ(asked_again->cursor_column(), 50);
    // Nothing was made anywhere (not even the levels before the refused
    // one), and what held the name is untouched.
    EXPECT_FALSE(std::filesystem::exists(world->drive_a() + "/X"));
    // A set, since the directory's entries come in no fixed order. For "C:\NEW\MY GAME" it must
    // not hold NEW: the whole path is checked before the first level is made.
    std::set<std::string> on_c;
    for (const auto& entry : std::filesystem::directory_iterator(world->drive_c())) {
      on_c.insert(entry.path().filename().string());
    }
    std::set<std::string> expected_on_c(c.c_files.begin(), c.c_files.end());
    expected_on_c.insert("OK");
    EXPECT_EQ(on_c, expected_on_c);
    for (const std::string& file : c.c_files) {
      EXPECT_EQ(World::ReadFile(world->drive_c() + "/" + file), "in the way");
    }
  }
}

TEST(InstallerTest, BlanksAloneAreAnEmptyAnswer) {
  Scenario s;
  s.catalogue = {"GAME.ZIP A space game"};
  s.disk_files = {"GAME.ZIP"};
  // The three blanks are stripped and nothing is left, which counts as no answer, not as an
  // unusable one. Esc then leaves from the page.
  s.batches = {kEnter, "   \r", "\x1b"};
  auto world = RunScenario(s);
  EXPECT_TRUE(world->Calls().empty());
  ASSERT_EQ(world->waits().size(), 3u);
  EXPECT_EQ(LineOf(world->waits()[2], 1), "GAME.ZIP A space game");
}

// A level longer than 8.3 is made under its cut name, and the line below
// the question says so, once for a whole group.
TEST(InstallerTest, LevelCutTo83IsNamedOnceBelowTheQuestion) {
  Scenario s;
  s.catalogue = {"|PART1.ZIP first part", "|PART2.ZIP second part"};
  s.disk_files = {"PART1.ZIP", "PART2.ZIP"};
  // The last member fails, so that its pause shows the whole screen.
  s.layout.interpreter_extra =
      "echo \"unpacking $2\"; if [ \"$2\" = 'PKUNZIP A:PART2.ZIP' ]; then exit 1; fi";
  // The "x" answers the pause after PART2.ZIP; the viewer's question and the closing prompt
  // follow.
  s.batches = {kEnter, "C:\\VeryLongName\\NOTES.TEXT\r", "x", "\r", "e"};
  auto world = RunScenario(s);
  ASSERT_EQ(world->Calls().size(), 2u);
  EXPECT_EQ(world->Calls()[1].directory, world->drive_c() + "/VERYLONG/NOTES.TEX");
  std::vector<std::string> shown;
  // Finds the pause by its last line, whatever its place among the waits.
  for (const console::Screen& wait : world->waits()) {
    if (!LinesOf(wait).empty() && LinesOf(wait).back().starts_with("Command failed")) {
      shown = LinesOf(wait);
    }
  }
  // Guards the indexes up to 5 below.
  ASSERT_GE(shown.size(), 6u);
  EXPECT_EQ(shown[1], kQuestion + "C:\\VeryLongName\\NOTES.TEXT");
  EXPECT_EQ(shown[2], "VeryLongName is made as VERYLONG");
  EXPECT_EQ(shown[3], "NOTES.TEXT is made as NOTES.TEX");
  EXPECT_EQ(shown[4], "unpacking PKUNZIP A:PART1.ZIP");
  // Directly under the first member's output, so no second notice about the names came between
  // them.
  EXPECT_EQ(shown[5], "unpacking PKUNZIP A:PART2.ZIP");
}

TEST(InstallerTest, NoticeIsBlankedBeforeTheCommandWrites) {
  Scenario s;
  s.catalogue = {"NOTES.TXT Notes"};
  s.disk_files = {"NOTES.TXT"};
  s.batches = {kEnter, "Q:\r", "C:\\OK\r", "e"};
  auto world = RunScenario(s);
  // The page, the question, the question again with its notice, and the closing prompt after the
  // copy.
  ASSERT_EQ(world->waits().size(), 4u);
  // This command prints nothing, so row 3 would still show the text about drive Q had it not been
  // blanked after the second answer.
  EXPECT_EQ(LineOf(world->waits()[3], 3), "");
  EXPECT_EQ(LineOf(world->waits()[3], 4),
            "There is no documentation file for this file or program.");
}

// The viewer clears the screen, so a failed command's messages have to be held until a key comes.
// A plain copy outside a group needs no pause, as its output stays in view.
TEST(InstallerTest, FailedCommandWaitsForAKeyBeforeTheScreenIsCleared) {
  const std::string kMessage = "  Failed: BIG.DAT (disk full; not kept)";
  struct Case {
    const char* name;
    std::string catalogue_line;
    std::string disk_file;
    std::string interpreter_extra;
    std::string pause;  // the last line before the key; "" for no pause
  };
  // The self-extractor case leaves two stuffed bytes unread. Unless PauseAfterFailure drops them,
  // they would answer the pause at once and the third wait would be a later screen.
  const Case cases[] = {
      {"archive, exit status 1", "GAME.ZIP game", "GAME.ZIP",
       "echo '" + kMessage + "'; exit 1",
       "Command failed: exit status 1. Press any key to continue."},
      {"ended by a signal", "GAME.ZIP game", "GAME.ZIP",
       "echo '" + kMessage + "'; kill -SEGV $$",
       "Command failed: signal 11 (Segmentation fault). Press any key to "
       "continue."},
      // The preloaded key that the command never read does not answer the
      // pause.
      {"self-extractor leaves its key unread", "SETUP setup", "SETUP@.EXE",
       "echo '" + kMessage + "'; exit 3",
       "Command failed: exit status 3. Press any key to continue."},
      {"success: no pause", "GAME.ZIP game", "GAME.ZIP",
       "echo '" + kMessage + "'", ""},
      // A plain copy's output stays above the notice anyway.
      {"plain copy: no pause", "NOTES.TXT notes", "NOTES.TXT",
       "echo '" + kMessage + "'; exit 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    s.catalogue = {c.catalogue_line};
    s.disk_files = {c.disk_file};
    s.layout.interpreter_extra = c.interpreter_extra;
    // The "x" is meant for the pause. Where none comes it goes to the next prompt, which does no
    // harm because those cases are checked only up to the third wait.
    s.batches = {kEnter, "C:\\G\r", "x", "\r", "e"};
    auto world = RunScenario(s);
    const auto& waits = world->waits();
    ASSERT_GE(waits.size(), 3u);
    const std::vector<std::string> after = LinesOf(waits[2]);
    // After a success the viewer has cleared the message, so it is counted 0 times; after the copy
    // it still stands above the notice, once.
    if (c.pause.empty()) {
      // Straight on: the viewer's question or the copy's notice.
      EXPECT_EQ(std::count(after.begin(), after.end(), kMessage),
                c.disk_file == "NOTES.TXT" ? 1 : 0);
      continue;
    }
    // The command's message, then the pause, still on the screen.
    ASSERT_GE(after.size(), 3u);
    // Third from the end, because an empty row is printed between the command's output and the
    // pause.
    EXPECT_EQ(after[after.size() - 3], kMessage);
    EXPECT_EQ(after.back(), c.pause);
    // The page, the question, the pause, the viewer's question and the closing prompt: one key was
    // enough to leave the pause, and the installation then went on as after a success.
    ASSERT_EQ(waits.size(), 5u);
    EXPECT_NE(LinesOf(waits[3]).back().find("Enter name of file"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace menu
