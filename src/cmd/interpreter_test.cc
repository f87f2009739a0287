// The command line, COPY, programs, ARC extraction and the exit statuses of
// the real diskmenu-cmd binary.
#include "cmd/interpreter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/wait.h>

#include "test_support/arc_test_util.h"
#include "test_support/cmd_test_util.h"

namespace cmd {

using archives::ArchiveFormat;
using archives::ArchiveFormats;
namespace {

using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::ScriptedAnswers;
using test::TreeOf;
using test::WriteFile;

// Puts DOS command lines through the interpreter and checks the kind they parse to, the text they
// print, the status they return and the files they leave. The tests climb from ParseCommandLine
// alone, through runs inside the test process with RunLine, to the built diskmenu-cmd started from
// a shell with a cleared environment. Disks supplies the folders: disk is A:, the source, and dest
// is C:, where results land. The table tests that touch files make a new Disks for each case, so
// no case sees another's files. The memory test keeps one Disks and removes the extracted file
// itself.
const std::string kCorpus = DISKMENU_CORPUS_DIR;

TEST(ParseCommandLineTest, Commands) {
  struct Case {
    const char* line;
    CommandKind kind;
    std::vector<std::string> args;
    // Left empty for commands that belong to no archive format. The loop turns a null format
    // pointer into an empty name, so these rows also check that no format was set, usage errors
    // included.
    std::string_view format = {};  // the archive format's name, for its commands
  };
  const Case cases[] = {
      {"PKUNZIP A:GAME.ZIP", CommandKind::kExtract, {"A:GAME.ZIP"}, "ZIP"},
      {"  pkunzip\ta:game.zip ", CommandKind::kExtract, {"a:game.zip"}, "ZIP"},
      {"LHA x A:CHESS12.LZH", CommandKind::kExtract, {"A:CHESS12.LZH"}, "LZH"},
      {"lha X a:chess12.lzh", CommandKind::kExtract, {"a:chess12.lzh"}, "LZH"},
      {"ARCE A:TOOLS.ARC", CommandKind::kExtract, {"A:TOOLS.ARC"}, "ARC"},
      {"copy A:README.TXT", CommandKind::kCopy, {"A:README.TXT"}},
      {"COPY A:README.TXT C:\\DOCS", CommandKind::kCopy, {"A:README.TXT", "C:\\DOCS"}},
      {"A:SETUP@.EXE", CommandKind::kProgram, {"A:SETUP@.EXE"}},
      // A program's arguments are kept as typed, as one.
      {"a:install.com /q", CommandKind::kProgram, {"a:install.com", "/q"}},
      {"HELLO  a   b ", CommandKind::kProgram, {"HELLO", "a   b"}},
      {"arj x A:GAME.ARJ", CommandKind::kExtract, {"A:GAME.ARJ"}, "ARJ"},
      {"dosbox", CommandKind::kDosbox, {}},
      {"GO.BAT", CommandKind::kProgram, {"GO.BAT"}},
      {"SETUP", CommandKind::kProgram, {"SETUP"}},
      {"", CommandKind::kEmpty, {}},
      {"   ", CommandKind::kEmpty, {}},
      {"README.TXT", CommandKind::kBad, {}},
      {"DEL *.*", CommandKind::kProgram, {"DEL", "*.*"}},  // looked up when run
      {"PKUNZIP", CommandKind::kUsage, {}},
      {"PKUNZIP A:X.ZIP C:\\GAMES\\", CommandKind::kExtract, {"A:X.ZIP", "C:\\GAMES\\"}, "ZIP"},
      {"ARCE A:T.ARC C:\\GAMES", CommandKind::kExtract, {"A:T.ARC", "C:\\GAMES"}, "ARC"},
      {"lha x A:C.LZH GAMES", CommandKind::kExtract, {"A:C.LZH", "GAMES"}, "LZH"},
      {"PKUNZIP -v A:X.ZIP", CommandKind::kList, {"A:X.ZIP"}, "ZIP"},
      {"pkunzip -T a:x", CommandKind::kTest, {"a:x"}, "ZIP"},
      {"LHA l A:C.LZH", CommandKind::kList, {"A:C.LZH"}, "LZH"},
      {"LHA t A:C.LZH", CommandKind::kTest, {"A:C.LZH"}, "LZH"},
      {"ARC v A:T.ARC", CommandKind::kList, {"A:T.ARC"}, "ARC"},
      {"arc T A:T.ARC", CommandKind::kTest, {"A:T.ARC"}, "ARC"},
      {"ARJ l A:G.ARJ", CommandKind::kList, {"A:G.ARJ"}, "ARJ"},
      {"ARJ t A:G.ARJ", CommandKind::kTest, {"A:G.ARJ"}, "ARJ"},
      {"ARJ x A:G.ARJ C:\\", CommandKind::kExtract, {"A:G.ARJ", "C:\\"}, "ARJ"},
      {"PKUNZIP A:X.ZIP C:\\ D:\\", CommandKind::kUsage, {}},
      {"PKUNZIP -v A:X.ZIP C:\\", CommandKind::kUsage, {}},
      // Name patterns after the archive (and a destination).
      {"PKUNZIP A:X.ZIP C:\\G\\ *.DOC R.TXT", CommandKind::kExtract,
       {"A:X.ZIP", "C:\\G\\", "*.DOC", "R.TXT"}, "ZIP"},
      {"LHA x A:C.LZH *.TXT", CommandKind::kExtract, {"A:C.LZH", "*.TXT"}, "LZH"},
      {"PKUNZIP -v A:X.ZIP *.DOC", CommandKind::kList, {"A:X.ZIP", "*.DOC"}, "ZIP"},
      {"ARJ t A:G.ARJ DOCS\\*.*", CommandKind::kTest, {"A:G.ARJ", "DOCS\\*.*"}, "ARJ"},
      {"PKUNZIP A:X.ZIP *.DOC C:\\", CommandKind::kUsage, {}},
      {"LHA l", CommandKind::kUsage, {}},
      {"ARC x A:T.ARC", CommandKind::kUsage, {}},
      {"LHA e A:CHESS12.LZH", CommandKind::kUsage, {}},
      {"LHA A:CHESS12.LZH", CommandKind::kUsage, {}},
      {"ARCE", CommandKind::kUsage, {}},
      {"COPY", CommandKind::kUsage, {}},
      {"COPY A B C", CommandKind::kUsage, {}},
  };
  for (const Case& c : cases) {
    Command command = ParseCommandLine(c.line);
    EXPECT_EQ(command.kind, c.kind) << c.line;
    // A null format must not be dereferenced for its name, and the empty view stands in for it on
    // both sides of the comparison.
    EXPECT_EQ(command.format == nullptr ? std::string_view() : command.format->name, c.format)
        << c.line;
    // For a usage error the arguments are left unchecked and the message only has to be there; its
    // exact wording is compared for one command in MessagesAndStatuses.
    if (c.kind != CommandKind::kUsage) {
      EXPECT_EQ(command.args, c.args) << c.line;
    } else {
      EXPECT_FALSE(command.message.empty()) << c.line;
    }
  }
}

// The words shell completion offers are the commands the interpreter
// knows, each once, every format's programs among them: typed alone, each
// is a command (its usage, or DOSBox's prompt), never a program looked up.
TEST(InterpreterTest, CommandNamesAreTheCommandsKnown) {
  // The names are checked in both directions: each one offered must be recognised by the parser,
  // and each program and built-in command must be offered. A command added to only one of the two
  // sides fails here, unless it is a new built-in word missing from CommandNames, which also has
  // to be added to the list at the end.
  const std::vector<std::string> names = CommandNames();
  for (const std::string& name : names) {
    const Command command = ParseCommandLine(name);
    EXPECT_TRUE(command.kind == CommandKind::kUsage || command.kind == CommandKind::kDosbox)
        << name;
    EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
  }
  for (const ArchiveFormat& format : ArchiveFormats()) {
    // A format may use different programs for its three actions: the ARC format extracts with ARCE
    // but lists and tests with ARC. All three are looked up, and a program shared by several
    // actions still has to appear only once in the names.
    for (std::string_view program : {format.extract.program, format.list.program, format.test.program}) {
      EXPECT_NE(std::find(names.begin(), names.end(), program), names.end()) << program;
    }
  }
  for (const char* own : {"COPY", "DOSBOX"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), own), names.end()) << own;
  }
}

TEST(InterpreterTest, MessagesAndStatuses) {
  struct Case {
    const char* line;
    int status;
    std::string output;
  };
  // A failed COPY prints its reason and then the count line, while a failed extraction prints the
  // reason alone. The whole output is compared, so an extra or missing line fails the case.
  const Case cases[] = {
      {"", 0, ""},
      {"DEL *.*", 1, "Bad command or file name\n"},
      {"NOSUCH", 1, "Bad command or file name\n"},
      {"LHA e A:GAME.LZH", 1,
       "Usage: LHA x <archive> [<destination>\\] [<file>...]\n       LHA l <archive> [<file>...]\n"
       "       LHA t <archive> [<file>...]\n"},
      {"PKUNZIP B:GAME.ZIP", 1, "Drive B: is not mapped (set DISKMENU_DRIVE_B)\n"},
      {"lha l b:game", 1, "Drive B: is not mapped (set DISKMENU_DRIVE_B)\n"},
      {"COPY B:README.TXT", 1,
       "Drive B: is not mapped (set DISKMENU_DRIVE_B)\n        0 file(s) copied\n"},
      {"COPY A:README.TXT B:\\", 1,
       "Drive B: is not mapped (set DISKMENU_DRIVE_B)\n        0 file(s) copied\n"},
      {"B:SETUP.EXE", 1, "Drive B: is not mapped (set DISKMENU_DRIVE_B)\n"},
      {"PKUNZIP A:MISSING.ZIP", 1, "File not found - A:MISSING.ZIP\n"},
      {"PKUNZIP A:\\NODIR\\GAME.ZIP", 1, "Path not found - A:\\NODIR\\GAME.ZIP\n"},
      {"PKUNZIP A:README.TXT", 1, "Archive: A:README.TXT\n"
                                  "Cannot read the archive: not a ZIP archive (no central directory).\n"},
      // Without DOSBox on the (here empty) PATH.
      {"A:TOOL.EXE", 1,
       "TOOL.EXE is a DOS program; install DOSBox (the dosbox package) to run it here.\n"},
      {"A:TOOL", 1,
       "TOOL.EXE is a DOS program; install DOSBox (the dosbox package) to run it here.\n"},
      {"A:GO.BAT", 1,
       "GO.BAT is a DOS program; install DOSBox (the dosbox package) to run it here.\n"},
      {"copy A:MISSING.TXT", 1, "File not found - A:MISSING.TXT\n        0 file(s) copied\n"},
  };
  for (const Case& c : cases) {
    Disks disks;
    WriteFile(disks.disk + "/README.TXT", "read me\r\n");
    // The file starts with the MZ signature of a DOS program, but the filler after it holds no
    // archive, so the interpreter takes the DOSBox path instead of extracting it. The case
    // "A:TOOL" finds the same file without its extension being typed.
    WriteFile(disks.disk + "/TOOL.EXE", "MZ" + std::string(5000, '\x1a'));
    WriteFile(disks.disk + "/GO.BAT", "@echo off\r\n");
    std::string output;
    EXPECT_EQ(RunLine(disks, c.line, &output), c.status) << c.line;
    EXPECT_EQ(output, c.output) << c.line;
    // Every case here, including the empty line that succeeds, must leave the destination empty,
    // so a command that fails late may not leave a partial file behind.
    EXPECT_EQ(TreeOf(disks.dest), std::set<std::string>{}) << c.line;
  }
}

TEST(InterpreterTest, Copy) {
  struct Case {
    const char* name;
    std::string line;
    // A name ending in "/" is made as a folder; any other becomes a file holding "old", which lets
    // the checks tell an untouched file from a replaced one.
    std::vector<std::string> existing;  // in the destination beforehand
    std::vector<std::string> answers;
    int status;
    std::string output_end;
    std::set<std::string> tree;  // of C:\ afterwards
    std::string copied_to;      // which file holds the copy, "" for none
  };
  const std::string notes = "notes\r\n";
  // Not replacing an existing file is no failure: without an answer the status is 0 and the count
  // is 0. Copying a file onto itself is a failure with status 1, even though a "y" is at hand.
  const Case cases[] = {
      {"into the current directory", "copy A:README.TXT", {}, {}, 0,
       "        1 file(s) copied\n", {"README.TXT"}, "README.TXT"},
      {"lower case, into a folder", "copy a:readme.txt c:\\docs", {"DOCS/"}, {}, 0,
       "        1 file(s) copied\n", {"DOCS", "DOCS/README.TXT"}, "DOCS/README.TXT"},
      {"to a new name", "COPY A:README.TXT C:\\NOTES.TXT", {}, {}, 0,
       "        1 file(s) copied\n", {"NOTES.TXT"}, "NOTES.TXT"},
      {"existing, answered yes", "copy A:README.TXT", {"README.TXT"}, {"y"}, 0,
       "        1 file(s) copied\n", {"README.TXT"}, "README.TXT"},
      {"existing, no answer", "copy A:README.TXT", {"README.TXT"}, {}, 0,
       "        0 file(s) copied\n", {"README.TXT"}, ""},
      {"onto itself", "copy C:README.TXT", {"README.TXT"}, {"y"}, 1,
       "File cannot be copied onto itself\n        0 file(s) copied\n", {"README.TXT"}, ""},
  };
  for (const Case& c : cases) {
    Disks disks;
    WriteFile(disks.disk + "/README.TXT", notes);
    for (const std::string& name : c.existing) {
      if (name.ends_with("/")) {
        std::filesystem::create_directories(disks.dest + "/" + name);
      } else {
        WriteFile(disks.dest + "/" + name, "old");
      }
    }
    ScriptedAnswers answers(c.answers);
    std::string output;
    EXPECT_EQ(RunLine(disks, c.line, &output, &answers), c.status) << c.name << output;
    // Only the end of the output is compared, so text printed before the count line is not pinned
    // down here.
    EXPECT_TRUE(output.ends_with(c.output_end)) << c.name << output;
    EXPECT_EQ(TreeOf(disks.dest), c.tree) << c.name;
    for (const std::string& file : c.tree) {
      // The expected tree lists folders as entries of their own, such as DOCS beside
      // DOCS/README.TXT, and a folder has no contents to read.
      if (std::filesystem::is_directory(disks.dest + "/" + file)) continue;
      // The file named by copied_to must hold the new text and every other file "old". For the
      // refused copies copied_to is empty and matches no file, so the existing README.TXT has to
      // be unchanged.
      EXPECT_EQ(ReadFile(disks.dest + "/" + file), file == c.copied_to ? notes : "old")
          << c.name << " " << file;
    }
  }
}

// The member methods of an ARC image, read straight from its headers.
std::set<int> ArcMethods(const std::string& image) {
  std::set<int> methods;
  std::size_t at = 0;
  // A member starts with the byte 0x1a followed by its method, and a method of 0 marks the end of
  // the archive. The length test comes first, so that neither the marker bytes nor the size field
  // is read past the end of a short image.
  while (at + 29 <= image.size() && image[at] == 0x1a && image[at + 1] != 0) {
    methods.insert(static_cast<unsigned char>(image[at + 1]));
    std::uint32_t packed = 0;
    // The packed size is four bytes at offset 15, lowest first, so the loop reads from the highest
    // down: 34 12 00 00 gives 0, 0, 0x12 and then 0x1234. Without the cast to unsigned char, a
    // byte of 0x80 or more could be sign-extended and set all the higher bits.
    for (int i = 3; i >= 0; --i) packed = packed << 8 | static_cast<unsigned char>(image[at + 15 + i]);
    // The data follows the 29-byte header directly, so a packed size of 4660 puts the next header
    // 4689 bytes further on.
    at += 29 + packed;
  }
  return methods;
}

TEST(ArceTest, ArchivesMadeByArcInEveryMethod) {
  if (!test::HaveTool("arc")) GTEST_SKIP() << "arc is not installed";
  std::map<std::string, std::string> files;
  std::string text, skew, random;
  for (int i = 0; i < 3000; ++i) text += "disk menu install " + std::to_string(i % 37) + " ";
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same bytes on every
  // run. The methods arc picks depend on the data, so the expected sets rely on this.
  unsigned seed = 12345;
  for (int i = 0; i < 5000; ++i) {
    seed = seed * 1103515245 + 12345;
    random += static_cast<char>(seed >> 16);
    // The literal has nine bytes, four of them zero and two of them one, so the index modulo 9
    // yields an uneven mix with zero about four times in nine. Its length and the 9 must change
    // together.
    skew += "\0\0\0\0\1\1\2\3\xff"[(seed >> 20) % 9];
  }
  files = {{"TEXT.TXT", text}, {"SKEW.BIN", skew}, {"RANDOM.BIN", random.substr(0, 3000)},
           {"RUNS.BIN", std::string(100, 'a') + std::string(100, 'b')}};
  struct Case {
    const char* command;
    std::set<int> methods;
  };
  // There are four files and four expected methods in each set, so each file has to end up with a
  // method of its own. Changing the contents or sizes of the files can make two of them share one,
  // and the test would then no longer cover every method listed.
  const Case cases[] = {{"arc a", {2, 3, 4, 8}}, {"arc aq", {2, 3, 4, 9}}};
  for (const Case& c : cases) {
    Disks disks;
    std::string src = disks.temp / "src";
    for (const auto& [name, data] : files) WriteFile(src + "/" + name, data);
    // Asserted rather than expected, because the next step dereferences the result of reading the
    // archive and needs the file to exist.
    ASSERT_TRUE(test::Shell(src, std::string(c.command) + " '" + disks.disk +
                                     "/TOOLS.ARC' TEXT.TXT SKEW.BIN RANDOM.BIN RUNS.BIN"));
    EXPECT_EQ(ArcMethods(*ReadFile(disks.disk + "/TOOLS.ARC")), c.methods) << c.command;
    std::string output;
    EXPECT_EQ(RunLine(disks, "ARCE A:TOOLS.ARC", &output), 0) << c.command << output;
    for (const auto& [name, data] : files) {
      // ReadFile gives an optional, so a member that was never extracted compares unequal to its
      // data and fails as well.
      EXPECT_EQ(ReadFile(disks.dest + "/" + name), data) << c.command << " " << name;
    }
  }
}

TEST(ArceTest, CorpusArchiveAndDamagedCopy) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no corpus";
  std::string image = *ReadFile(kCorpus + "/arc/ARC601.ARC");
  Disks disks;
  WriteFile(disks.disk + "/ARC601.ARC", image);
  std::string output;
  EXPECT_EQ(RunLine(disks, "ARCE A:ARC601.ARC", &output), 0) << output;
  for (const char* name : {"TESTDAT1.TXT", "TESTDAT2.TXT", "TESTDAT3.TXT"}) {
    EXPECT_EQ(ReadFile(disks.dest + "/" + name), ReadFile(kCorpus + "/originals/" + name)) << name;
  }
  // One flipped byte in the last member's data: that member is not kept.
  Disks damaged;
  // An exclusive or with a nonzero value always changes the byte, whatever it held before.
  image[image.size() - 100] ^= 0x55;
  WriteFile(damaged.disk + "/BAD.ARC", image);
  // The status is 1 although two members came out whole: one failed member fails the command, but
  // the good ones before it are kept.
  EXPECT_EQ(RunLine(damaged, "ARCE A:BAD.ARC", &output), 1);
  EXPECT_NE(output.find("Failed: TESTDAT3.TXT"), std::string::npos) << output;
  EXPECT_EQ(TreeOf(damaged.dest), (std::set<std::string>{"TESTDAT1.TXT", "TESTDAT2.TXT"})) << output;
}

TEST(ZipCorpusTest, DosArchivesMatchInfoZip) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no corpus";
  if (!test::HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct Case {
    const char* file;
    // Null means that the archive holds the corpus's own original files, which are then compared
    // directly.
    const char* reference;  // an archive of the same files, unpacked by Info-ZIP
  };
  const Case cases[] = {
      {"PKZ80A1.ZIP", "PKZ204EX.ZIP"}, {"PKZ110EI.ZIP", "PKZ204EX.ZIP"},
      {"PKZ204EX.ZIP", "PKZ204EX.ZIP"}, {"HWSHRINK.ZIP", nullptr},
      {"HWREDUCE.ZIP", nullptr}, {"HWIMPODE.ZIP", nullptr},
  };
  for (const Case& c : cases) {
    Disks disks;
    std::filesystem::copy_file(kCorpus + "/zip/" + c.file, disks.disk + "/" + c.file);
    std::string output;
    EXPECT_EQ(RunLine(disks, std::string("PKUNZIP A:") + c.file, &output), 0) << c.file << output;
    std::string ref = disks.temp / "ref";
    if (c.reference != nullptr) {
      // The -j switch drops stored folders and -d unpacks into ref below the temporary folder,
      // which is the path held in the variable ref.
      ASSERT_TRUE(test::Shell(disks.temp.path(), "unzip -q -j -d ref '" + kCorpus + "/zip/" +
                                                     c.reference + "'"));
    } else {
      // Copying a folder without the recursive option takes the files directly inside it and does
      // not descend further.
      std::filesystem::copy(kCorpus + "/originals", ref);
    }
    std::set<std::string> names = TreeOf(ref);
    // With no reference files the loop over the names would check nothing, and an extraction that
    // wrote nothing would match.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(TreeOf(disks.dest), names) << c.file;
    for (const std::string& name : names) {
      EXPECT_EQ(ReadFile(disks.dest + "/" + name), ReadFile(ref + "/" + name)) << c.file << " " << name;
    }
  }
}

// The built program, with the drive table in its environment.
TEST(DiskmenuCmdBinaryTest, ExitStatuses) {
  std::string binary = std::string(DISKMENU_BINARY_DIR) + "/src/app/diskmenu-cmd";
  if (!std::filesystem::exists(binary)) GTEST_SKIP() << "diskmenu-cmd is not built";
  if (!test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  struct Case {
    const char* name;
    std::string args;
    int status;
    // A part of the output is enough, since the version line goes on with text that depends on the
    // build.
    std::string output_has;
    bool extracted;
  };
  // Status 1 is for a command line that was run and failed, status 2 for a call without /C, where
  // no command is run. In the second row the single quotes keep the shell from removing the
  // backslash of the DOS path.
  const Case cases[] = {
      {"one argument as the menu sends it", "/C 'PKUNZIP A:GAME.ZIP'", 0, "1 file(s) extracted.", true},
      {"words typed at a shell", "/c pkunzip 'a:\\game.zip'", 0, "  Inflating: HELLO.TXT", true},
      {"bad command", "/C 'FORMAT C:'", 1, "Bad command or file name", false},
      {"missing archive", "/C 'PKUNZIP A:NONE.ZIP'", 1, "File not found - A:NONE.ZIP", false},
      {"no switch", "PKUNZIP A:GAME.ZIP", 2, "expected /C", false},
      {"version and deflate back end", "--version", 0, "diskmenu-cmd " DISKMENU_VERSION " (deflate: ", false},
      {"help", "--help", 0, "Usage: diskmenu-cmd /C <command line>", false},
  };
  for (const Case& c : cases) {
    Disks disks;
    WriteFile(disks.temp / "src/HELLO.TXT", std::string(3000, 'h'));
    ASSERT_TRUE(test::Shell(disks.temp / "src", "zip -9 '" + disks.disk + "/GAME.ZIP' HELLO.TXT"));
    std::string out = disks.temp / "out.txt";
    // With env -i only the variables named here reach the program, so the tester's own drive
    // settings cannot change the result. Standard input is /dev/null, so a question meets the end
    // of input instead of waiting. Errors are redirected after the output, which puts both into
    // the same file.
    std::string line = "cd '" + disks.disk + "' && env -i DISKMENU_DRIVE_A='" + disks.disk +
                       "' DISKMENU_DRIVE_C='" + disks.dest + "' DISKMENU_CURRENT=C HOME='" +
                       disks.temp.path() + "' '" + binary + "' " + c.args + " >'" + out +
                       "' 2>&1 </dev/null";
    // The result is a wait status, not an exit code: on Linux an exit with 1 arrives as 256. It
    // therefore has to go through the macros below.
    int raw = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << c.name;
    EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.name;
    std::string output = ReadFile(out).value_or("");
    EXPECT_NE(output.find(c.output_has), std::string::npos) << c.name << "\n" << output;
    EXPECT_EQ(ReadFile(disks.dest + "/HELLO.TXT").has_value(), c.extracted) << c.name;
  }
}

// Memory running out at any point of a run (the data limit raised step by
// step, from too little to start to enough for the whole run): never an
// abort, only a finished run or the one line and status 1, and no pending
// file left behind. A limit at which the program cannot even start (its
// --version fails: the loader's own mappings) says nothing about it.
TEST(DiskmenuCmdBinaryTest, RunningOutOfMemoryIsOneLineAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's own memory does not fit the limits here";
#else
  std::string binary = std::string(DISKMENU_BINARY_DIR) + "/src/app/diskmenu-cmd";
  if (!std::filesystem::exists(binary)) GTEST_SKIP() << "diskmenu-cmd is not built";
  if (!test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  Disks disks;
  WriteFile(disks.temp / "src/HELLO.TXT", archives::arc_test::RandomBytes(300000, 5));
  ASSERT_TRUE(test::Shell(disks.temp / "src", "zip -q -9 '" + disks.disk + "/GAME.ZIP' HELLO.TXT"));
  const std::string out = disks.temp / "out.txt";
  // The limit is set in an inner shell, so it binds neither the test nor the outer shell, and exec
  // then turns that shell into the program, whose status comes back unchanged. The arguments land
  // inside a double-quoted string, so they may hold single quotes but no double quotes or dollar
  // signs. Every run overwrites the same output file.
  const auto run = [&](int kib, const std::string& args) {
    const std::string line = "cd '" + disks.disk + "' && env -i DISKMENU_DRIVE_A='" +
                             disks.disk + "' DISKMENU_DRIVE_C='" + disks.dest +
                             "' DISKMENU_CURRENT=C HOME='" + disks.temp.path() +
                             "' /bin/sh -c \"ulimit -d " + std::to_string(kib) + "; exec '" +
                             binary + "' " + args + "\" >'" + out + "' 2>&1 </dev/null";
    return std::system(line.c_str());
  };
  int out_of_memory = 0, finished = 0;
  // The steps go from 0 to 4096 KiB by 32, which makes 129 limits.
  for (int kib = 0; kib <= 4096; kib += 32) {
    const int starts = run(kib, "--version");
    if (!WIFEXITED(starts) || WEXITSTATUS(starts) != 0) continue;
    // A file left by an earlier step that finished would make this run meet an existing file, and
    // would count as a leftover if the run failed. Removing a file that is not there is no error.
    std::filesystem::remove(disks.dest + "/HELLO.TXT");
    const int raw = run(kib, "/C 'PKUNZIP A:GAME.ZIP'");
    const std::string output = ReadFile(out).value_or("");
    ASSERT_TRUE(WIFEXITED(raw)) << kib << " KiB:\n" << output;
    const int status = WEXITSTATUS(raw);
    // The outer shell can report a child killed by a signal as 128 plus the signal's number, so an
    // abort may appear as an ordinary exit with 134 and pass the check above. This one catches it.
    ASSERT_TRUE(status == 0 || status == 1) << kib << " KiB: status " << status << "\n" << output;
    // A status of 1 with any other message is allowed but counted on neither side.
    if (output.find("diskmenu-cmd: not enough memory; stopped\n") != std::string::npos) {
      ++out_of_memory;
      EXPECT_EQ(status, 1) << kib << " KiB";
    } else if (status == 0) {
      ++finished;
    }
    // The whole destination is counted, not just HELLO.TXT, so a pending file under any other name
    // also fails the step.
    EXPECT_EQ(TreeOf(disks.dest).size(), status == 0 ? 1u : 0u) << kib << " KiB: " << output;
  }
  // Both outcomes must occur, or the limits never crossed the point where memory suffices and the
  // loop has shown nothing about running out. If the program's memory use grows much, the upper
  // limit has to grow with it.
  EXPECT_GT(out_of_memory, 0);
  EXPECT_GT(finished, 0);
#endif
}

// Names from a disk or an archive, printed at a shell prompt: no byte a
// terminal acts on gets through (ESC shows as a left arrow, BEL as a bullet).
TEST(DiskmenuCmdBinaryTest, EscapeSequencesNeverReachTheTerminal) {
  std::string binary = std::string(DISKMENU_BINARY_DIR) + "/src/app/diskmenu-cmd";
  if (!std::filesystem::exists(binary)) GTEST_SKIP() << "diskmenu-cmd is not built";
  // An escape sequence that sets the window title on many terminals: ESC opens it and BEL closes
  // it.
  const std::string title = "\x1b]2;PWNED\x07";
  const std::string member = archives::arc_test::Member(title, 2, "data", "data");
  struct Case {
    const char* name;
    std::string archive;  // A:EVIL.ARC
    std::string command;  // printf format of the command line
    std::string shown;
  };
  // The second archive loses its last two bytes and has no end marker, so its data is shorter than
  // its header states. Its name then appears in an error message instead of the line for a skipped
  // member. The last two cases need no archive, since the name comes from the command line itself.
  const Case cases[] = {
      {"member name", member + archives::arc_test::kEndMarker, "ARCE A:EVIL.ARC",
       "Skipped: \u2190]2;PWNED\u2022 (control characters in the name)"},
      {"member that runs past the end", member.substr(0, member.size() - 2),
       "ARCE A:EVIL.ARC", "\u2190]2;PWNED\u2022 runs past the end"},
      {"archive name typed", "", "PKUNZIP A:\\033]2;X\\007.ZIP",
       "File not found - A:\u2190]2;X\u2022.ZIP"},
      {"file name typed to COPY", "", "COPY A:\\033[2J.TXT",
       "File not found - A:\u2190[2J.TXT"},
  };
  for (const Case& c : cases) {
    Disks disks;
    if (!c.archive.empty()) WriteFile(disks.disk + "/EVIL.ARC", c.archive);
    std::string out = disks.temp / "out.txt";
    // The shell's printf turns \033 and \007 into the real control bytes, and the double quotes
    // around the substitution keep the result one argument, spaces included. As the command is
    // used as a format, a percent sign in it would be interpreted.
    std::string line = "cd '" + disks.dest + "' && env -i DISKMENU_DRIVE_A='" + disks.disk +
                       "' DISKMENU_DRIVE_C='" + disks.dest + "' DISKMENU_CURRENT=C '" +
                       binary + "' /C \"$(printf '" + c.command + "')\" >'" + out +
                       "' 2>&1 </dev/null";
    std::system(line.c_str());
    std::string output = ReadFile(out).value_or("");
    // Empty output would pass this check too, so the next one requires the name to have been
    // printed with its visible substitutes.
    EXPECT_EQ(output.find_first_of("\x1b\x07"), std::string::npos) << c.name << "\n" << output;
    EXPECT_NE(output.find(c.shown), std::string::npos) << c.name << "\n" << output;
  }
}

}  // namespace
}  // namespace cmd
