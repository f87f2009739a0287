// The front end on host paths: every archive kind and every volume kind
// listed, tested and unpacked with -d, an existing file asked about, kept
// with -n and replaced with -o, and the files and command lines it refuses.
#include "cmd/front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "test_support/cd_image_util.h"
#include "test_support/cmd_test_util.h"
#include "test_support/volume_test_util.h"

namespace cmd {
namespace {

using test::ReadFile;
using test::ScriptedAnswers;
using test::Shell;
using test::TempDir;
using test::TreeOf;
using test::WriteFile;

const std::string kCorpus = DISKMENU_CORPUS_DIR;
const std::string kSampleArchive = DISKMENU_BINARY_DIR "/src/test_support/sample_archive";

struct Outcome {
  int status;
  std::string out, err;
};

Outcome FrontEnd(const std::vector<std::string>& args, std::vector<std::string> answers = {}) {
  std::ostringstream out, err;
  ScriptedAnswers scripted(std::move(answers));
  const int status = RunFrontEnd(args, out, err, scripted);
  return {status, out.str(), err.str()};
}

// The same files packed by each archiver and put in each volume kind.
class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(src_ + "/README.TXT", "Read me.\r\n");
    WriteFile(src_ + "/DOCS/GUIDE.TXT", std::string(4000, 'g'));
  }
  std::string Make(const std::string& name, const std::string& command) {
    EXPECT_TRUE(Shell(src_, command)) << command;
    return temp_ / name;
  }
  // Every kind of file the front end reads, with the tree it unpacks to.
  struct Kind {
    std::string file;
    std::set<std::string> tree;
  };
  std::vector<Kind> Kinds() {
    const std::set<std::string> both = {"README.TXT", "DOCS", "DOCS/GUIDE.TXT"};
    std::vector<Kind> kinds = {
        {Make("G.ZIP", "zip -q -r ../G.ZIP README.TXT DOCS"), both},
        {Make("G.LZH", "jlha ao5q ../G.LZH README.TXT DOCS/GUIDE.TXT"), both},
        {Make("G.ARJ", "arj a -r ../G.ARJ README.TXT DOCS >/dev/null"), both},
        {Make("G.ARC", "arc a ../G.ARC README.TXT >/dev/null"), {"README.TXT"}},
        {Make("D.IMG", "mformat -C -i ../D.IMG -f 1440 :: && mmd -i ../D.IMG ::DOCS && "
                       "mcopy -i ../D.IMG README.TXT :: && mcopy -i ../D.IMG DOCS/GUIDE.TXT ::DOCS"),
         both},
        {Make("C.ISO", "xorriso -as mkisofs -quiet -o ../C.ISO . 2>/dev/null"), both},
        {Make("G.ZOO", kSampleArchive + " zoo ../G.ZOO README.TXT DOCS/GUIDE.TXT"), both},
        {Make("G.7Z", "7zz a -bd -bso0 ../G.7Z README.TXT DOCS"), both},
        {Make("G.TGZ", "tar czf ../G.TGZ README.TXT DOCS"), both},
        {Make("F32.IMG", "truncate -s 40M ../F32.IMG && mkfs.fat -F 32 -s 1 ../F32.IMG >/dev/null"
                         " && mmd -i ../F32.IMG ::DOCS && mcopy -i ../F32.IMG README.TXT :: && "
                         "mcopy -i ../F32.IMG DOCS/GUIDE.TXT ::DOCS"),
         both},
    };
    // The CD in raw sectors with its CUE sheet, and as a Nero image.
    const std::string iso = ReadFile(temp_ / "C.ISO").value_or("");
    WriteFile(temp_ / "Raw CD.bin", test_support::RawSectors(iso, test_support::RawForm{2, 0, 0}));
    WriteFile(temp_ / "RAW.CUE", "FILE \"Raw CD.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    kinds.push_back({temp_ / "RAW.CUE", both});
    WriteFile(temp_ / "N.NRG", test_support::NeroImage(iso));
    kinds.push_back({temp_ / "N.NRG", both});
    // A zipped disk: the ZIP of a whole disk image is read as that disk.
    Make("Z.ZIP", "cd .. && zip -q Z.ZIP D.IMG");
    kinds.push_back({temp_ / "Z.ZIP", both});
    return kinds;
  }

  TempDir temp_;
  std::string src_ = temp_ / "src";
};

// A ZIP cut short before its directory is still a ZIP by its name: the
// front end salvages the members whose data is whole, as PKUNZIP does, and
// says what is damaged (exit 1), rather than taking it for no archive.
TEST_F(FrontEndTest, ADamagedArchiveIsSalvagedNotUnknown) {
  WriteFile(src_ + "/X1.TXT", "one\r\n");
  WriteFile(src_ + "/X2.TXT", "two two\r\n");
  WriteFile(src_ + "/X3.TXT", std::string(3000, 'x'));
  const std::string whole = Make("W.ZIP", "zip -q ../W.ZIP X1.TXT X2.TXT X3.TXT");
  const std::string bytes = *ReadFile(whole);
  // Cut inside the last member's data, before the directory.
  const std::string broken = temp_ / "BROKEN.ZIP";
  WriteFile(broken, bytes.substr(0, bytes.find("PK\x01\x02") - 20));
  const Outcome tested = FrontEnd({"t", broken});
  EXPECT_EQ(tested.status, 1) << tested.out << tested.err;
  EXPECT_NE(tested.out.find("X2.TXT  OK"), std::string::npos) << tested.out;
  EXPECT_NE(tested.out.find("damaged"), std::string::npos) << tested.out;
  const Outcome unpacked = FrontEnd({"x", broken, "-d", temp_ / "out"});
  EXPECT_EQ(unpacked.status, 1) << unpacked.out << unpacked.err;
  EXPECT_EQ(TreeOf(temp_ / "out"), (std::set<std::string>{"X1.TXT", "X2.TXT"})) << unpacked.out;
  // A file of no format, named as none, is still no archive.
  WriteFile(temp_ / "NOTES.DAT", bytes.substr(0, 100));
  EXPECT_NE(FrontEnd({"t", temp_ / "NOTES.DAT"}).err.find("is not an archive"), std::string::npos);
}

TEST_F(FrontEndTest, EveryKindListsTestsAndUnpacksIntoTheFolderNamed) {
  for (const Kind& kind : Kinds()) {
    Outcome listed = FrontEnd({"l", kind.file});
    EXPECT_EQ(listed.status, 0) << kind.file << listed.out << listed.err;
    EXPECT_NE(listed.out.find("README.TXT"), std::string::npos) << kind.file << listed.out;
    // One form for every kind: host paths with '/', dates as YYYY-MM-DD HH:MM.
    EXPECT_EQ(listed.out.find('\\'), std::string::npos) << kind.file << listed.out;
    EXPECT_NE(listed.out.find("      Size  Date              Name"), std::string::npos) << listed.out;
    if (kind.tree.count("DOCS/GUIDE.TXT") != 0) {
      EXPECT_NE(listed.out.find("DOCS/GUIDE.TXT"), std::string::npos) << kind.file << listed.out;
    }
    Outcome tested = FrontEnd({"t", kind.file});
    EXPECT_EQ(tested.status, 0) << kind.file << tested.out << tested.err;
    EXPECT_NE(tested.out.find("No errors detected in "), std::string::npos) << tested.out;

    const std::string out = temp_ / ("out/" + std::filesystem::path(kind.file).filename().string() + "/new");
    Outcome unpacked = FrontEnd({"x", kind.file, "-d", out});
    EXPECT_EQ(unpacked.status, 0) << kind.file << unpacked.out << unpacked.err;
    EXPECT_EQ(TreeOf(out), kind.tree) << kind.file << unpacked.out;
    EXPECT_EQ(ReadFile(out + "/README.TXT"), "Read me.\r\n") << kind.file;
    EXPECT_EQ(unpacked.out.find('\\'), std::string::npos) << kind.file << unpacked.out;
    // A bare name picks the member in any folder, of every kind.
    const std::string picked = out + "-picked";
    unpacked = FrontEnd({"x", kind.file, "-d", picked, "guide.txt"});
    if (kind.tree.count("DOCS/GUIDE.TXT") != 0) {
      EXPECT_EQ(unpacked.status, 0) << kind.file << unpacked.out;
      EXPECT_EQ(TreeOf(picked), (std::set<std::string>{"DOCS", "DOCS/GUIDE.TXT"})) << kind.file << unpacked.out;
    } else {
      EXPECT_EQ(unpacked.status, 1) << kind.file << unpacked.out;
    }
  }
  if (std::filesystem::is_directory(kCorpus)) {
    // A self-extractor made by a DOS archiver.
    Outcome unpacked = FrontEnd({"x", kCorpus + "/lzh/lha213/sfx.exe", "-d", temp_ / "sfx"});
    EXPECT_EQ(unpacked.status, 0) << unpacked.out << unpacked.err;
    EXPECT_FALSE(TreeOf(temp_ / "sfx").empty());
  }
}

// The front end's options and member names, on one ZIP: -dDIR glued, -q,
// -p, --, names and wildcards (case-blind, a bare name in any folder), a
// name that matches nothing.
TEST_F(FrontEndTest, OptionsAndMemberNames) {
  WriteFile(src_ + "/PLAN.DOC", "plan\r\n");
  const std::string zip = Make("G.ZIP", "zip -q -r ../G.ZIP README.TXT DOCS PLAN.DOC");
  const std::string out = temp_ / "out";
  const std::string guide(4000, 'g');
  struct Case {
    std::vector<std::string> args;
    int status;
    std::set<std::string> tree;  // what lands in `out`
    std::string stdout_is;       // "*": anything; otherwise exactly
    std::string says;            // in stdout (or stderr with -p)
  };
  const std::set<std::string> all = {"README.TXT", "DOCS", "DOCS/GUIDE.TXT", "PLAN.DOC"};
  const Case cases[] = {
      {{"x", "-d" + out, zip}, 0, all, "*", "  Inflating: DOCS/GUIDE.TXT"},
      {{"x", zip, "-d", out, "*.TXT"}, 0, {"README.TXT", "DOCS", "DOCS/GUIDE.TXT"}, "*", "2 file(s)"},
      {{"x", zip, "-d", out, "readme.txt"}, 0, {"README.TXT"}, "*", "1 file(s)"},
      {{"x", zip, "-d", out, "docs/guide.txt"}, 0, {"DOCS", "DOCS/GUIDE.TXT"}, "*", ""},
      {{"x", zip, "-d", out, "DOCS\\*.*"}, 0, {"DOCS", "DOCS/GUIDE.TXT"}, "*", ""},
      {{"x", zip, "-d", out, "*.*"}, 0, all, "*", "3 file(s)"},
      {{"x", zip, "-d", out, "README.DOC"}, 1, {}, "*", "No member matches README.DOC."},
      {{"x", zip, "-d", out, "?.DOC", "PLAN.DOC"}, 1, {"PLAN.DOC"}, "*", "No member matches ?.DOC."},
      {{"x", "-q", zip, "-d", out}, 0, all, "", ""},
      {{"x", "-q", zip, "-d", out, "*.DOC", "NOPE"}, 1, {"PLAN.DOC"}, "No member matches NOPE.\n", ""},
      {{"x", "-d", out, zip, "--", "-o"}, 1, {}, "*", "No member matches -o."},
      {{"x", "-p", zip, "readme.txt"}, 0, {}, "Read me.\r\n", ""},
      {{"x", "-p", zip, "*.TXT"}, 0, {}, "Read me.\r\n" + guide, ""},
      {{"x", "-p", zip, "NOPE"}, 1, {}, "", "No member matches NOPE."},
      {{"l", zip, "*.txt"}, 0, {}, "*", "DOCS/GUIDE.TXT"},
      {{"l", zip, "NOPE"}, 1, {}, "*", "No member matches NOPE."},
      {{"t", zip, "plan.doc"}, 0, {}, "*", " Testing: PLAN.DOC  OK"},
      {{"t", "-q", zip}, 0, {}, "", ""},
      {{"t", "-q", zip, "NOPE"}, 1, {}, "*", "No member matches NOPE."},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(out);
    const Outcome run = FrontEnd(c.args);
    const std::string name = c.args[0] + " " + c.args.back();
    EXPECT_EQ(run.status, c.status) << name << run.out << run.err;
    EXPECT_EQ(std::filesystem::exists(out) ? TreeOf(out) : std::set<std::string>(), c.tree)
        << name << run.out;
    if (c.stdout_is != "*") {
      EXPECT_EQ(run.out, c.stdout_is) << name << run.err;
    }
    const bool print = std::find(c.args.begin(), c.args.end(), "-p") != c.args.end();
    EXPECT_NE((print ? run.err : run.out).find(c.says), std::string::npos) << name << run.out << run.err;
    if (c.args[0] == "l" && c.status == 0) {
      EXPECT_EQ(run.out.find("PLAN.DOC"), std::string::npos) << run.out;
      EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(\n +4000  \d{4}-\d\d-\d\d \d\d:\d\d  DOCS/GUIDE\.TXT\n)")))
          << run.out;
    }
  }
}

// A ZIP of one disk image and its readme is read as the image's disk; the
// readme beside the image is listed after the image's files, tested and
// unpacked into the same folder, an existing one asked about as any other.
TEST_F(FrontEndTest, TheReadmeBesideAZippedImageIsKept) {
  Make("D.IMG", "mformat -C -i ../D.IMG -f 1440 :: && mcopy -i ../D.IMG README.TXT ::");
  WriteFile(temp_ / "info.txt", "About the disk.\n");
  ASSERT_TRUE(Shell(temp_.path(), "zip -q Z.ZIP D.IMG info.txt"));
  const std::string zip = temp_ / "Z.ZIP";
  const Outcome listed = FrontEnd({"l", zip});
  EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
  const std::size_t image_file = listed.out.find("README.TXT");
  const std::size_t beside = listed.out.find("info.txt");
  EXPECT_NE(image_file, std::string::npos) << listed.out;
  EXPECT_NE(beside, std::string::npos) << listed.out;
  EXPECT_LT(image_file, beside) << listed.out;
  EXPECT_NE(listed.out.find("2 file(s)"), std::string::npos) << listed.out;
  const Outcome tested = FrontEnd({"t", zip});
  EXPECT_NE(tested.out.find(" Testing: info.txt  OK"), std::string::npos) << tested.out;

  const std::string out = temp_ / "out";
  Outcome unpacked = FrontEnd({"x", zip, "-d", out});
  EXPECT_EQ(unpacked.status, 0) << unpacked.out << unpacked.err;
  EXPECT_EQ(TreeOf(out), (std::set<std::string>{"README.TXT", "info.txt"})) << unpacked.out;
  EXPECT_EQ(ReadFile(out + "/info.txt"), "About the disk.\n");
  // Unpacked again: the clash is asked about, and kept on "n".
  WriteFile(out + "/info.txt", "mine");
  unpacked = FrontEnd({"x", zip, "-d", out, "info.txt"}, {"n"});
  EXPECT_NE(unpacked.out.find("Overwrite"), std::string::npos) << unpacked.out;
  EXPECT_EQ(ReadFile(out + "/info.txt"), "mine");
}

TEST_F(FrontEndTest, AnExistingFileIsAskedAboutKeptWithNAndReplacedWithO) {
  const std::string zip = Make("G.ZIP", "zip -q ../G.ZIP README.TXT");
  const std::string out = temp_ / "out";
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> answers;
    std::string left;     // what README.TXT holds afterwards
    bool asked;
  };
  const Case cases[] = {
      {{}, {"n"}, "mine", true},
      {{}, {"y"}, "Read me.\r\n", true},
      {{}, {}, "mine", true},  // no answer: kept
      {{"-n"}, {"y"}, "mine", false},
      {{"-o"}, {"n"}, "Read me.\r\n", false},
  };
  for (const Case& c : cases) {
    WriteFile(out + "/README.TXT", "mine");
    std::vector<std::string> args = {"x", zip, "-d", out};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome run = FrontEnd(args, c.answers);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadFile(out + "/README.TXT"), c.left) << run.out;
    EXPECT_EQ(run.out.find("Overwrite (y/n/a)?") != std::string::npos, c.asked) << run.out;
  }
}

TEST_F(FrontEndTest, WhatItRefuses) {
  const std::string zip = Make("G.ZIP", "zip -q ../G.ZIP README.TXT");
  WriteFile(temp_ / "PLAIN.TXT", "no archive at all\n");
  WriteFile(temp_ / "LOST.CUE", "FILE LOST.BIN BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"x", temp_ / "NONE.ZIP"}, 1, "NONE.ZIP: file not found"},
      {{"l", temp_.path()}, 1, "is a folder, not an archive or a disk image"},
      {{"t", temp_ / "PLAIN.TXT"}, 1, "is not an archive or a disk image"},
      {{"l", temp_ / "LOST.CUE"}, 1, "LOST.BIN, which the CUE sheet names, is not beside it"},
      {{"x"}, 2, "no FILE given"},
      {{"x", zip, "-d"}, 2, "-d needs a folder"},
      {{"x", zip, "-o", "-n"}, 2, "-o and -n cannot go together"},
      {{"l", zip, "-o"}, 2, "unknown option -o"},
      {{"x", zip, temp_.path()}, 2, "use -d " + temp_.path() + " to unpack into a folder"},
      {{"x", zip, "-o", temp_.path()}, 2, "to unpack into a folder"},
      {{"x", "-p", zip, "-d", temp_ / "OUT"}, 2, "-p writes to standard output"},
      {{"l", zip, "-q"}, 2, "unknown option -q"},
  };
  for (const Case& c : cases) {
    Outcome run = FrontEnd(c.args);
    EXPECT_EQ(run.status, c.status) << c.err << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.err << run.err;
  }
  EXPECT_EQ(TreeOf(temp_.path()), (std::set<std::string>{"G.ZIP", "LOST.CUE", "PLAIN.TXT", "src",
                                                         "src/DOCS", "src/DOCS/GUIDE.TXT",
                                                         "src/README.TXT"}));
}

TEST_F(FrontEndTest, NamesThatClimbOutAreRefusedAndNothingLandsOutside) {
  // A ZIP whose member names climb out of the folder.
  WriteFile(temp_ / "evil/a/b/x.txt", "x");
  ASSERT_TRUE(Shell(temp_ / "evil/a/b", "zip -q ../../../EVIL.ZIP ../../../evil/a/b/x.txt x.txt"));
  std::string bytes = *ReadFile(temp_ / "EVIL.ZIP");
  for (std::size_t at = bytes.find("../../../evil/a/b/"); at != std::string::npos;
       at = bytes.find("../../../evil/a/b/", at)) {
    bytes.replace(at, 18, "../../../../../../");
  }
  WriteFile(temp_ / "EVIL.ZIP", bytes);
  const std::string out = temp_ / "out/deep";
  Outcome run = FrontEnd({"x", temp_ / "EVIL.ZIP", "-d", out});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("Skipped: "), std::string::npos) << run.out;
  EXPECT_EQ(TreeOf(out), std::set<std::string>{"x.txt"}) << run.out;
  EXPECT_FALSE(std::filesystem::exists(temp_ / "x.txt"));
  if (std::filesystem::is_directory(kCorpus)) {
    Outcome lzh = FrontEnd({"x", kCorpus + "/hostile/dotdot.lzh", "-d", temp_ / "lzh/in"});
    EXPECT_EQ(lzh.status, 1) << lzh.out;
    EXPECT_EQ(TreeOf(temp_ / "lzh"), std::set<std::string>{"in"}) << lzh.out;
  }
}

// A CD whose Rock Ridge CL entry names a file's data as a folder: that one
// entry fails with its reason, the files beside it list, test and unpack.
TEST_F(FrontEndTest, OneBadFolderRecordCostsOnlyThatFolder) {
  using volume::HandIso;
  HandIso iso(24);
  iso.Put(23, "good");
  const std::string child_link = std::string("CL\x0C\x01", 4) + std::string("\x17\0\0\0\0\0\0\x17", 8);
  iso.PutFolder(20, 20,
                {{"DEEP", 22, 0, false, child_link}, {"GOOD.TXT;1", 23, 4, false, ""}},
                HandIso::SharingProtocol());
  iso.SetRoot(20, HandIso::kSector);
  const std::string cd = temp_ / "BAD.ISO";
  WriteFile(cd, iso.bytes());

  Outcome listed = FrontEnd({"l", cd});
  EXPECT_EQ(listed.status, 1) << listed.err;
  EXPECT_NE(listed.out.find("DEEP/ (the disk image is damaged)"), std::string::npos) << listed.out;
  // The size, then the date column (the hand-built records keep none).
  EXPECT_NE(listed.out.find("4" + std::string(20, ' ') + "GOOD.TXT"), std::string::npos) << listed.out;
  Outcome tested = FrontEnd({"t", cd});
  EXPECT_EQ(tested.status, 1) << tested.err;
  EXPECT_NE(tested.out.find("DEEP/  the disk image is damaged"), std::string::npos) << tested.out;
  EXPECT_NE(tested.out.find("GOOD.TXT  OK"), std::string::npos) << tested.out;
  const std::string out = temp_ / "out";
  Outcome unpacked = FrontEnd({"x", cd, "-d", out});
  EXPECT_EQ(unpacked.status, 1) << unpacked.out << unpacked.err;
  EXPECT_NE(unpacked.out.find("DEEP"), std::string::npos) << unpacked.out;
  EXPECT_EQ(TreeOf(out), (std::set<std::string>{"GOOD.TXT"})) << unpacked.out;
  EXPECT_EQ(ReadFile(out + "/GOOD.TXT"), "good");
}

}  // namespace
}  // namespace cmd
