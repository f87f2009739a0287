// Self-extracting programs: a stub, then one archive, which may itself hold
// a stored archive of another kind. The archives are made at test time by
// zip, jlha and arc, each storing its members unpacked so that the inner
// archive lies in the file byte for byte.
#include <gtest/gtest.h>

#include "test_support/cmd_test_util.h"
#include "cmd/interpreter.h"

namespace cmd {
namespace {

using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::TreeOf;
using test::WriteFile;

const std::string kReadme = "Read me first.\r\nThen run the game.\r\n";
const std::string kGame = std::string(3000, 'g') + "\r\n";

// An archiver that makes one kind of archive, storing members unpacked.
struct Archiver {
  const char* ext;
  const char* tool;    // the command that stores files unpacked
  const char* needs;
};

const Archiver kZip = {".ZIP", "zip -q -0 -X", "zip"};
const Archiver kLzh = {".LZH", "jlha az", "jlha"};
const Archiver kArc = {".ARC", "arc as", "arc"};
const Archiver kArj = {".ARJ", "arj a -m0 -y", "arj"};  // optional: rows skipped without it

class SelfExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Archiver* kind : {&kZip, &kLzh, &kArc}) {
      if (!test::HaveTool(kind->needs)) GTEST_SKIP() << kind->needs << " is not installed";
    }
  }
};

// Makes `archive` in `dir` from the files named; false when the tool failed.
bool Make(const Archiver& kind, const std::string& dir, const std::string& archive,
          const std::string& files) {
  return test::Shell(dir, std::string(kind.tool) + " " + archive + " " + files);
}

// A DOS program's beginning: "MZ", code-like bytes, some text.
std::string Stub(std::size_t size, const std::string& text = "") {
  std::string stub = "MZ" + text;
  for (std::size_t i = stub.size(); i < size; ++i) {
    stub += static_cast<char>((i * 7 + 3) % 251);
  }
  return stub;
}

TEST_F(SelfExtractorTest, TheArchiveThatStartsFirstIsUnpacked) {
  std::vector<const Archiver*> kinds = {&kZip, &kLzh, &kArc};
  if (test::HaveTool(kArj.needs)) kinds.push_back(&kArj);
  for (const Archiver* outer : kinds) {
    for (const Archiver* inner : kinds) {
      const std::string name = std::string(outer->ext) + " holding a stored " + inner->ext;
      Disks disks;
      const std::string src = disks.temp / "src";
      WriteFile(src + "/GAME.DAT", kGame);
      WriteFile(src + "/README.TXT", kReadme);
      const std::string data = std::string("DATA") + inner->ext;
      ASSERT_TRUE(Make(*inner, src, data, "GAME.DAT")) << name;
      ASSERT_TRUE(Make(*outer, src, std::string("OUTER") + outer->ext, data + " README.TXT"))
          << name;
      const std::string inner_bytes = *ReadFile(src + "/" + data);
      WriteFile(disks.disk + "/SETUP.EXE",
                Stub(2000) + *ReadFile(src + "/OUTER" + outer->ext));
      std::string output;
      EXPECT_EQ(RunLine(disks, "A:SETUP.EXE", &output), 0) << name << "\n" << output;
      // The self-extractor's own members, not the ones of the archive it holds.
      EXPECT_EQ(TreeOf(disks.dest), (std::set<std::string>{data, "README.TXT"}))
          << name << "\n" << output;
      EXPECT_TRUE(ReadFile(disks.dest + "/" + data) == inner_bytes) << name;
      EXPECT_EQ(ReadFile(disks.dest + "/README.TXT"), kReadme) << name;
      EXPECT_NE(output.find("2 file(s) extracted."), std::string::npos) << name << "\n" << output;
    }
  }
}

TEST_F(SelfExtractorTest, StubsThatHideTheArchive) {
  struct Case {
    const char* name;
    const Archiver* kind;
    std::string stub;
  };
  const Case cases[] = {
      {"LZH behind a stub over 64 KiB", &kLzh, Stub(70000)},
      {"LZH behind a stub whose text names -lh5-", &kLzh,
       Stub(3000, "Packed with -lh5- by the archiver; run to unpack.\r\n$")},
      {"ARC behind a stub over 64 KiB", &kArc, Stub(70000)},
      {"ZIP behind a stub whose text names -lh5-", &kZip, Stub(3000, "uses -lh5- too")},
  };
  for (const Case& c : cases) {
    Disks disks;
    const std::string src = disks.temp / "src";
    WriteFile(src + "/README.TXT", kReadme);
    WriteFile(src + "/GAME.DAT", kGame);
    const std::string archive = std::string("OUT") + c.kind->ext;
    ASSERT_TRUE(Make(*c.kind, src, archive, "README.TXT GAME.DAT")) << c.name;
    WriteFile(disks.disk + "/INSTALL.EXE", c.stub + *ReadFile(src + "/" + archive));
    std::string output;
    EXPECT_EQ(RunLine(disks, "A:INSTALL.EXE", &output), 0) << c.name << "\n" << output;
    EXPECT_EQ(ReadFile(disks.dest + "/README.TXT"), kReadme) << c.name;
    EXPECT_TRUE(ReadFile(disks.dest + "/GAME.DAT") == kGame) << c.name;
  }
}

TEST_F(SelfExtractorTest, AProgramWithoutAnArchiveIsNotUnpacked) {
  Disks disks;
  // Text and bytes that look like the start of each kind, with nothing
  // behind them that checks out.
  WriteFile(disks.disk + "/TOOL.EXE",
            Stub(5000, "PK\x03\x04 -lh5- \x1a\x08NAME.TXT") + "PK\x05\x06");
  std::string output;
  EXPECT_EQ(RunLine(disks, "A:TOOL.EXE", &output), 1) << output;
  EXPECT_NE(output.find("TOOL.EXE is a DOS program"), std::string::npos) << output;
  EXPECT_TRUE(TreeOf(disks.dest).empty());
}

}  // namespace
}  // namespace cmd
