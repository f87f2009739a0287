#include "menu/made_catalogue.h"

#include <gtest/gtest.h>

#include <regex>

#include "test_support/archivers.h"
#include "test_support/files.h"
#include "test_support/temp_tree.h"

namespace menu {
namespace {

// Runs an archiver in a folder of the tree.
void Make(const dos::TempTree& tree, const std::string& folder, const std::string& command) {
  ASSERT_TRUE(test_support::RunQuietlyIn(tree / folder, command)) << command;
}

class MadeCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "jlha", "arc", "arj"}) {
      if (!test_support::HaveProgram(tool)) GTEST_SKIP() << tool << " not installed";
    }
  }
  std::vector<std::string> Made(const std::string& folder) {
    std::unique_ptr<volume::Volume> v = volume::OpenHostFolder(tree_ / folder);
    return MakeCatalogue(*v, "", "DISK07");
  }
  dos::TempTree tree_;
};

TEST_F(MadeCatalogueTest, DescriptionsFromEverySource) {
  tree_.File("disk/GAME.ZIP", "listed in FILES.BBS");
  // One source per file, each archive kind with its DIZ inside.
  tree_.File("src/FILE_ID.DIZ", "\r\n  Utility pack 2.0\r\nline two\r\n\r\n  line three\r\n");
  Make(tree_, "src", "zip -q ../disk/UTILS.ZIP FILE_ID.DIZ");
  Make(tree_, "src", "jlha aq ../disk/CHESS.LZH FILE_ID.DIZ");
  Make(tree_, "src", "arj a -y ../disk/WORDS.ARJ FILE_ID.DIZ");
  tree_.File("src/DESC.SDI", "Tools in ARC\r\n");
  Make(tree_, "src", "arc aq ../disk/TOOLS.ARC DESC.SDI");
  // CP437 and control bytes in a DIZ: kept as bytes, lines cut at CR and
  // LF, Ctrl-Z ends the text.
  tree_.File("ctl/FILE_ID.DIZ", "Caf\x82 \x1b[2J\x01 ok\rsecond\x1a hidden\r\n");
  Make(tree_, "ctl", "zip -q ../disk/CTRL.ZIP FILE_ID.DIZ");
  tree_.File("src/PLAIN.TXT", "no description inside");
  Make(tree_, "src", "zip -q ../disk/NOTE.ZIP PLAIN.TXT && echo 'A zip comment' | zip -qz ../disk/NOTE.ZIP");
  Make(tree_, "src", "zip -q ../disk/BARE.ZIP PLAIN.TXT");
  tree_.File("disk/BROKEN.ZIP", "PK\x03\x04 this is no archive at all");
  tree_.File("disk/FILES.BBS", "GAME.ZIP   A space game\r\n  (continued)\r\n");
  tree_.File("disk/DESCRIPT.ION", "\"readme.txt\" Read me first\r\n");
  tree_.File("disk/README.TXT", "hello");
  tree_.File("disk/HELLO.COM", std::string(1234, '\x90'));
  tree_.File("disk/SUB/INNER.ZIP", "x");
  tree_.File("disk/EMPTY/.hidden", "");
  // Noon UTC of 1994-03-09: that date in every zone of up to 11 hours.
  for (const char* dated : {"BARE.ZIP", "DESCRIPT.ION", "FILES.BBS", "HELLO.COM"}) {
    ASSERT_TRUE(test_support::SetModificationTime(tree_ / (std::string("disk/") + dated), 763214400));
  }
  std::vector<std::string> lines = Made("disk");
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> expected = {
      " Files on DISK07 (no -DIRLIST; descriptions from FILES.BBS, DESCRIPT.ION, FILE_ID.DIZ,"
      " the ZIP comment, DESC.SDI)",
      "SUB\\",
      "BARE.ZIP     [0-9]+ bytes  1994-03-09",  // size and date
      "BROKEN.ZIP   (damaged archive)",
      "CHESS.LZH    Utility pack 2.0",
      "             line two",
      "             ",
      "               line three",
      "CTRL.ZIP     Caf\x82 \x1b[2J\x01 ok",
      "             second",
      "DESCRIPT.ION 28 bytes  1994-03-09",
      "FILES.BBS    40 bytes  1994-03-09",
      "GAME.ZIP     A space game",
      "HELLO.COM    1234 bytes  1994-03-09",
      "NOTE.ZIP     A zip comment",
      "README.TXT   Read me first",
      "TOOLS.ARC    Tools in ARC",
      "UTILS.ZIP    Utility pack 2.0",
      "             line two",
      "             ",
      "               line three",
      "WORDS.ARJ    Utility pack 2.0",
      "             line two",
      "             ",
      "               line three",
  };
  ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i == 2) {
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(expected[i]))) << lines[i];
      continue;
    }
    EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  }
}

// A FILE_ID.DIZ holds ten lines at most: the lines after the tenth are
// not shown. A board list may name a file by its long host name, which the
// catalogue shows under its DOS name.
TEST_F(MadeCatalogueTest, LongDescriptionsAndLongNames) {
  std::string diz;
  for (int i = 1; i <= 12; ++i) diz += "line " + std::to_string(i) + "\r\n";
  tree_.File("src/FILE_ID.DIZ", diz);
  tree_.File("disk/spacegame.zip", "listed by its long name");
  tree_.File("disk/FILES.BBS", "SpaceGame.zip  A space game\r\n");
  Make(tree_, "src", "zip -q ../disk/LONG.ZIP FILE_ID.DIZ");
  Make(tree_, "disk", "touch -d '1994-05-06 07:08' FILES.BBS");
  std::vector<std::string> expected = {
      " Files on DISK07 (no -DIRLIST; descriptions from FILES.BBS, FILE_ID.DIZ)",
      "FILES.BBS    29 bytes  1994-05-06",
      "LONG.ZIP     line 1",
  };
  for (int i = 2; i <= 10; ++i) expected.push_back("             line " + std::to_string(i));
  expected.push_back("SPACEG~1.ZIP A space game");
  EXPECT_EQ(Made("disk"), expected);
}

TEST_F(MadeCatalogueTest, OnlyADiskWithSomethingToInstall) {
  tree_.File("texts/README.TXT", "hello");
  tree_.File("texts/SUB/GAME.ZIP", "below the root only");
  EXPECT_TRUE(Made("texts").empty());
  for (const char* name : {"GO.BAT", "RUN.EXE", "X.COM", "A.ARJ", "B.LZH", "C.ARC", "D.ZIP"}) {
    SCOPED_TRACE(name);
    tree_.File(std::string("one-") + name + "/" + name, "x");
    std::vector<std::string> lines = Made(std::string("one-") + name);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0][0], ' ');  // Enter on the title finds no file
  }
}

// A ZIP of many members is described from the first members of its
// directory: a DIZ among them is found and read, one past them is not
// looked for (the size and date stand); and a table's worth of lines is
// the most made, the files after them not read at all.
TEST_F(MadeCatalogueTest, ALargeZipIsReadOnlyInPartAndTheTableBoundsTheLines) {
  tree_.File("src/FILE_ID.DIZ", "Early DIZ\r\n");
  for (int i = 0; i < 1500; ++i) tree_.File("src/many/F" + std::to_string(10000 + i) + ".TXT", "x");
  for (int i = 0; i < 5; ++i) tree_.File("disk/PROG" + std::to_string(i) + ".EXE", "MZ");
  Make(tree_, "src", "zip -q -0 -r ../disk/EARLY.ZIP FILE_ID.DIZ many");
  Make(tree_, "src", "zip -q -0 -r ../disk/LATE.ZIP many FILE_ID.DIZ");
  std::unique_ptr<volume::Volume> v = volume::OpenHostFolder(tree_ / "disk");
  std::vector<std::string> lines = MakeCatalogue(*v, "", "DISK07", 4);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "EARLY.ZIP    Early DIZ");
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(LATE\.ZIP     \d+ bytes  \d{4}-\d\d-\d\d)")))
      << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(PROG0\.EXE    2 bytes  \d{4}-\d\d-\d\d)")))
      << lines[3];
}

}  // namespace
}  // namespace menu
