// The list, test and destination forms of the archive commands through the
// interpreter, on archives made by the Debian archivers: every format's
// columns and totals, a damaged member per format found by its test with
// nothing written, destinations made level by level or refused, and
// self-extractors listed and tested.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>

#include "test_support/cmd_test_util.h"

namespace cmd {
namespace {

using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::Shell;
using test::TreeOf;
using test::WriteFile;

const std::string kCorpus = DISKMENU_CORPUS_DIR;

// Bytes that do not pack: every format stores or barely packs them, so a
// byte changed at offset 400 lies inside this member's data.
std::string Noise(std::size_t n) {
  std::string bytes;
  std::uint32_t x = 2463534242u;
  for (std::size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes += static_cast<char>(x & 0xFF);
  }
  return bytes;
}

// One archive per format on drive A, made from the same files:
// DATA.BIN (noise) first, then GOOD.TXT, then DOCS/GUIDE.TXT where the
// format keeps folders.
struct Formats {
  Disks disks;
  std::string src = disks.temp / "src";
  struct Made {
    std::string name;  // on A:
    std::string list, test, extract;
    bool folders;
  };
  std::vector<Made> made;
  Formats() {
    WriteFile(src + "/DATA.BIN", Noise(6000));
    WriteFile(src + "/GOOD.TXT", "good\r\n");
    WriteFile(src + "/DOCS/GUIDE.TXT", std::string(3000, 'g'));
    const std::string a = "'" + disks.disk + "/";
    Make("G.ZIP", "zip -q " + a + "G.ZIP' DATA.BIN GOOD.TXT DOCS/GUIDE.TXT", "PKUNZIP -v",
         "PKUNZIP -t", "PKUNZIP", false);
    Make("G.LZH", "jlha ao5q " + a + "G.LZH' DATA.BIN GOOD.TXT DOCS/GUIDE.TXT", "LHA l", "LHA t",
         "LHA x", true);
    Make("G.ARJ", "arj a -m1 " + a + "G.ARJ' DATA.BIN GOOD.TXT DOCS/GUIDE.TXT", "ARJ l",
         "ARJ t", "ARJ x", true);
    Make("G.ARC", "arc a " + a + "G.ARC' DATA.BIN GOOD.TXT", "ARC v", "ARC t", "ARCE", false);
  }
  void Make(const std::string& name, const std::string& command, const char* list,
            const char* test, const char* extract, bool folders) {
    EXPECT_TRUE(Shell(src, command + " >/dev/null")) << command;
    made.push_back({name, list, test, extract, folders});
  }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLineWith(const std::string& text, const std::vector<std::string>& parts) {
  for (const std::string& line : Lines(text)) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) return true;
  }
  return false;
}

TEST(ArchiveCommandsTest, EachFormatListsInItsProgramsColumnsWithATotal) {
  Formats f;
  struct Case {
    std::string name;
    std::string heading;  // the first line after "Archive:"
    std::string total;    // on the total line: the file count and the sizes
  };
  const Case cases[] = {
      {"G.ZIP", " Length  Method    Size  Ratio   Date    Time    CRC-32  Name", "9006"},
      {"G.LZH", " Name          Original    Packed  Ratio   Date     Time    Type  CRC",
       "3 files      9006"},
      {"G.ARJ", "Filename       Original Compressed Ratio DateTime modified CRC-32   Method",
       "3 files       9006"},
      {"G.ARC", "Name          Length    Stowage    SF   Size now  Date       Time    CRC",
       "Total      2      6006"},
  };
  for (const Case& c : cases) {
    const Formats::Made& m =
        *std::find_if(f.made.begin(), f.made.end(), [&](auto& x) { return x.name == c.name; });
    std::string output;
    EXPECT_EQ(RunLine(f.disks, m.list + " A:" + c.name, &output), 0) << c.name << output;
    std::vector<std::string> lines = Lines(output);
    ASSERT_GE(lines.size(), 3u) << output;
    EXPECT_EQ(lines[0], "Archive: A:" + c.name);
    EXPECT_EQ(lines[1], c.heading) << c.name;
    EXPECT_TRUE(HasLineWith(output, {"DATA.BIN", "6000"})) << c.name << output;
    EXPECT_TRUE(HasLineWith(output, {"GOOD.TXT", " 6 "})) << c.name << output;
    if (m.folders || c.name == "G.ZIP") {
      EXPECT_TRUE(HasLineWith(output, {"DOCS", "GUIDE.TXT"})) << c.name << output;
    }
    EXPECT_TRUE(HasLineWith(output, {c.total})) << c.name << output;
    EXPECT_EQ(TreeOf(f.disks.dest), std::set<std::string>{}) << c.name;
  }
}

TEST(ArchiveCommandsTest, TestingFindsTheDamagedMemberOfEveryFormatAndWritesNothing) {
  Formats f;
  for (const Formats::Made& m : f.made) {
    std::string output;
    EXPECT_EQ(RunLine(f.disks, m.test + " A:" + m.name, &output), 0) << m.name << output;
    EXPECT_NE(output.find(" Testing: DATA.BIN  OK\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" Testing: GOOD.TXT  OK\n"), std::string::npos) << output;
    EXPECT_NE(output.find("No errors detected in " + m.name + ".\n"), std::string::npos)
        << output;

    const std::string path = f.disks.disk + "/" + m.name;
    std::string bytes = *ReadFile(path);
    bytes[400] = static_cast<char>(bytes[400] ^ 0x5A);
    WriteFile(path, bytes);
    EXPECT_EQ(RunLine(f.disks, m.test + " A:" + m.name, &output), 1) << m.name << output;
    EXPECT_EQ(output.find(" Testing: DATA.BIN  OK\n"), std::string::npos) << m.name << output;
    EXPECT_NE(output.find(" Testing: DATA.BIN  "), std::string::npos) << m.name << output;
    EXPECT_NE(output.find(" Testing: GOOD.TXT  OK\n"), std::string::npos) << m.name << output;
    EXPECT_NE(output.find("1 of " + std::string(m.folders || m.name == "G.ZIP" ? "3" : "2") +
                          " member(s) failed in " + m.name + ".\n"),
              std::string::npos)
        << m.name << output;
    EXPECT_EQ(TreeOf(f.disks.dest), std::set<std::string>{}) << m.name;
  }
}

TEST(ArchiveCommandsTest, TestingFailsAFolderEntryThatHoldsData) {
  Disks disks;
  ASSERT_TRUE(Shell(disks.disk, "python3 -c \"import zipfile; z = zipfile.ZipFile('F.ZIP', 'w'); "
                                "z.writestr('GOOD.TXT', 'good'); z.writestr('DIR/', 'hidden data')\""));
  std::string output;
  EXPECT_EQ(RunLine(disks, "PKUNZIP -t A:F.ZIP", &output), 1) << output;
  EXPECT_NE(output.find(" Testing: DIR\\  a folder entry that holds data\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("1 of 2 member(s) failed in F.ZIP."), std::string::npos) << output;
}

TEST(ArchiveCommandsTest, TestingFailsAMemberThatExtractionWouldRefuse) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no corpus";
  Disks disks;
  std::filesystem::copy_file(kCorpus + "/hostile/dotdot.lzh", disks.disk + "/DOTDOT.LZH");
  std::string output;
  EXPECT_EQ(RunLine(disks, "LHA t A:DOTDOT.LZH", &output), 1) << output;
  EXPECT_NE(output.find(".."), std::string::npos) << output;
  EXPECT_NE(output.find("member(s) failed in DOTDOT.LZH."), std::string::npos) << output;
  EXPECT_EQ(TreeOf(disks.temp.path()), (std::set<std::string>{"c", "disk", "disk/DOTDOT.LZH"}));
}

TEST(ArchiveCommandsTest, EachFormatUnpacksIntoADestinationMadeLevelByLevel) {
  Formats f;
  struct Case {
    std::string name;
    std::string destination;  // as typed after the archive
    std::string folder;       // where the files land, below C:
  };
  const Case cases[] = {
      {"G.ZIP", "C:\\GAMES\\NEW\\", "GAMES/NEW"},
      {"G.LZH", "C:\\GAMES\\", "GAMES"},
      {"G.ARJ", "C:GAMES\\ARJ", "GAMES/ARJ"},  // relative to C:'s current directory
      {"G.ARC", "\\ARC", "ARC"},                // the current drive
  };
  for (const Case& c : cases) {
    const Formats::Made& m =
        *std::find_if(f.made.begin(), f.made.end(), [&](auto& x) { return x.name == c.name; });
    std::string output;
    EXPECT_EQ(RunLine(f.disks, m.extract + " A:" + c.name + " " + c.destination, &output), 0)
        << c.name << output;
    const std::string there = f.disks.dest + "/" + c.folder;
    EXPECT_EQ(ReadFile(there + "/DATA.BIN"), Noise(6000)) << c.name << output;
    EXPECT_EQ(ReadFile(there + "/GOOD.TXT"), "good\r\n") << c.name;
    if (m.folders) {
      EXPECT_TRUE(std::filesystem::exists(there + "/DOCS/GUIDE.TXT")) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(f.disks.dest + "/GOOD.TXT")) << c.name;
  }
}

TEST(ArchiveCommandsTest, ADestinationThatCannotBeUsedMakesNothing) {
  Formats f;
  WriteFile(f.disks.dest + "/README", "a file\r\n");
  struct Case {
    std::string line;
    std::string message;
  };
  const Case cases[] = {
      {"PKUNZIP A:G.ZIP C:\\README\\SUB", "C:\\README is a file"},
      {"LHA x A:G.LZH C:\\NEW\\A*B", "A DOS name cannot hold \"*\""},
      {"ARJ x A:G.ARJ B:\\GAMES", "Drive B: is not mapped (set DISKMENU_DRIVE_B)"},
      {"ARCE A:G.ARC C:\\README", "C:\\README is a file"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(RunLine(f.disks, c.line, &output), 1) << c.line << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.line << output;
    EXPECT_EQ(TreeOf(f.disks.dest), std::set<std::string>{"README"}) << c.line;
  }
}

// Name patterns after the archive, as the DOS programs took them:
// DOS wildcards, case-blind, a bare name in any folder; a word ending in
// '\\', with a drive or naming a folder that is there is the destination.
// Folders are kept or flattened as the format's command does.
TEST(ArchiveCommandsTest, MemberPatternsPickTheMembers) {
  Formats f;
  struct Case {
    const char* rest;  // after the command and the archive
    std::set<std::string> flat, kept;  // the destination's tree: PKUNZIP / ARCE, LHA x / ARJ x
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"*.TXT", {"GOOD.TXT", "GUIDE.TXT"}, {"GOOD.TXT", "DOCS", "DOCS/GUIDE.TXT"}, 0, ""},
      {"guide.txt data.bin", {"GUIDE.TXT", "DATA.BIN"}, {"DATA.BIN", "DOCS", "DOCS/GUIDE.TXT"}, 0, ""},
      {"DOCS\\G*.*", {"GUIDE.TXT"}, {"DOCS", "DOCS/GUIDE.TXT"}, 0, ""},
      {"C:\\OUT\\ GOOD.TXT", {"OUT", "OUT/GOOD.TXT"}, {"OUT", "OUT/GOOD.TXT"}, 0, ""},
      {"HERE GOOD.TXT", {"HERE", "HERE/GOOD.TXT"}, {"HERE", "HERE/GOOD.TXT"}, 0, ""},  // a folder there
      {"GOOD.TXT README.DOC", {"GOOD.TXT"}, {"GOOD.TXT"}, 1, "No member matches README.DOC."},
      {"?.TXT", {}, {}, 1, "No member matches ?.TXT."},
  };
  for (const Formats::Made& m : f.made) {
    // ARC holds no folders: its cases would be other ones.
    for (const Case& c : m.name == "G.ARC" ? std::span<const Case>() : std::span<const Case>(cases)) {
      std::filesystem::remove_all(f.disks.dest);
      std::filesystem::create_directories(f.disks.dest + "/HERE");
      std::string output;
      const std::string line = m.extract + " A:" + m.name + " " + c.rest;
      EXPECT_EQ(RunLine(f.disks, line, &output), c.status) << line << output;
      std::set<std::string> want = m.folders ? c.kept : c.flat;
      want.insert("HERE");
      EXPECT_EQ(TreeOf(f.disks.dest), want) << line << output;
      EXPECT_NE(output.find(c.says), std::string::npos) << line << output;
    }
    // Listing and testing take them too.
    std::string listed, tested;
    EXPECT_EQ(RunLine(f.disks, m.list + " A:" + m.name + " *.bin", &listed), 0) << listed;
    EXPECT_NE(listed.find("DATA.BIN"), std::string::npos) << m.name << listed;
    EXPECT_EQ(listed.find("GOOD.TXT"), std::string::npos) << m.name << listed;
    EXPECT_EQ(RunLine(f.disks, m.test + " A:" + m.name + " GOOD.TXT NONE.TXT", &tested), 1) << tested;
    EXPECT_NE(tested.find("GOOD.TXT"), std::string::npos) << m.name << tested;
    EXPECT_EQ(tested.find("DATA.BIN"), std::string::npos) << m.name << tested;
    EXPECT_NE(tested.find("No member matches NONE.TXT."), std::string::npos) << m.name << tested;
  }
}

TEST(ArchiveCommandsTest, SelfExtractorsListAndTestByTheirFormatsCommands) {
  Disks disks;
  WriteFile(disks.temp / "src/GOOD.TXT", "good\r\n");
  ASSERT_TRUE(Shell(disks.temp / "src", "zip -q ../G.ZIP GOOD.TXT"));
  WriteFile(disks.disk + "/SFX.EXE", "MZ" + std::string(4000, '\x90') + *ReadFile(disks.temp / "G.ZIP"));
  ASSERT_TRUE(Shell(disks.disk, "zip -qA SFX.EXE"));
  std::string output;
  EXPECT_EQ(RunLine(disks, "PKUNZIP -v A:SFX.EXE", &output), 0) << output;
  EXPECT_TRUE(HasLineWith(output, {"GOOD.TXT", "Stored"})) << output;
  EXPECT_EQ(RunLine(disks, "PKUNZIP -t A:SFX.EXE", &output), 0) << output;
  EXPECT_NE(output.find(" Testing: GOOD.TXT  OK"), std::string::npos) << output;
  if (std::filesystem::is_directory(kCorpus)) {
    std::filesystem::copy_file(kCorpus + "/lzh/lha213/sfx.exe", disks.disk + "/LHSFX.EXE");
    EXPECT_EQ(RunLine(disks, "LHA l A:LHSFX.EXE", &output), 0) << output;
    EXPECT_TRUE(HasLineWith(output, {"-lh5-"})) << output;
    EXPECT_EQ(RunLine(disks, "LHA t A:LHSFX.EXE", &output), 0) << output;
    EXPECT_NE(output.find("No errors detected in LHSFX.EXE."), std::string::npos) << output;
  }
  EXPECT_EQ(TreeOf(disks.dest), std::set<std::string>{});
}

}  // namespace
}  // namespace cmd
