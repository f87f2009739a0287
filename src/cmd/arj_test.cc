// ARJ x through the interpreter: archives made by Debian's arj at test time
// in every method, compared byte for byte with what arj itself unpacks;
// damaged, encrypted, split and linked members; a self-extractor.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "cmd/arj.h"
#include "cmd/cmd_test_util.h"
#include "cmd/interpreter.h"

namespace cmd {
namespace {

using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::Shell;
using test::TreeOf;
using test::WriteFile;

class ArjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("arj")) GTEST_SKIP() << "arj is not installed (Debian package arj)";
  }

  // Text that packs well, so that the methods have matches to find.
  static std::string Manual() {
    std::string text;
    for (int i = 0; i < 4000; ++i) {
      text += "line " + std::to_string(i * 7919 % 1000) + " of the manual\r\n";
    }
    return text;
  }

  // Bytes that do not pack at all, the same on every run.
  static std::string Noise(std::size_t size) {
    std::string data(size, '\0');
    std::uint32_t x = 12345;
    for (char& c : data) {
      x = x * 1103515245 + 12345;
      c = static_cast<char>(x >> 24);
    }
    return data;
  }

  // The files of `src` (relative paths) into disk/NAME with arj.
  static void MakeArj(const std::string& src, const std::string& archive,
                      const std::string& options, const std::string& files) {
    ASSERT_TRUE(Shell(src, "arj a " + options + " -y '" + archive + "' " + files))
        << archive;
  }
};

TEST_F(ArjTest, EveryMethodUnpacksAsArjUnpacksIt) {
  const char* methods[] = {"-m0", "-m1", "-m2", "-m3", "-m4"};
  for (const char* method : methods) {
    Disks disks;
    std::string src = disks.temp / "src";
    WriteFile(src + "/MANUAL.TXT", Manual());
    WriteFile(src + "/DATA/SUB/NOISE.BIN", Noise(70000));
    WriteFile(src + "/DATA/EMPTY.DAT", "");
    WriteFile(src + "/ZEROS.BIN", std::string(100000, '\0'));
    MakeArj(src, disks.disk + "/GAME.ARJ", method,
            "MANUAL.TXT DATA/SUB/NOISE.BIN DATA/EMPTY.DAT ZEROS.BIN");
    std::string reference = disks.temp / "reference";
    std::filesystem::create_directories(reference);
    ASSERT_TRUE(Shell(reference, "arj x -y '" + disks.disk + "/GAME.ARJ'"));

    std::string output;
    EXPECT_EQ(RunLine(disks, "ARJ x A:GAME.ARJ", &output), 0) << method << output;
    EXPECT_NE(output.find("4 file(s) extracted."), std::string::npos) << method << output;
    ASSERT_EQ(TreeOf(disks.dest), TreeOf(reference)) << method << output;
    for (const char* file : {"MANUAL.TXT", "DATA/SUB/NOISE.BIN", "DATA/EMPTY.DAT",
                                    "ZEROS.BIN"}) {
      EXPECT_EQ(ReadFile(disks.dest + "/" + file), ReadFile(reference + "/" + file))
          << method << " " << file;
    }
  }
}

TEST_F(ArjTest, CommandNameAndExtensionAsTheMenuAndAUserTypeThem) {
  Disks disks;
  std::string src = disks.temp / "src";
  WriteFile(src + "/HELLO.TXT", "hello\n");
  MakeArj(src, disks.disk + "/GAME.ARJ", "", "HELLO.TXT");
  struct Case {
    const char* name;
    const char* line;
    int status;
    const char* shown;
  };
  const Case cases[] = {
      {"as the menu sends it", "ARJ x A:GAME.ARJ", 0, "  Extracting: HELLO.TXT"},
      {"lower case, no extension", "arj X a:game", 0, "  Extracting: HELLO.TXT"},
      {"without x", "ARJ A:GAME.ARJ", 1, "Usage: ARJ x <archive>"},
      {"no such archive", "ARJ x A:NONE.ARJ", 1, "File not found - A:NONE.ARJ"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(disks.dest);
    std::filesystem::create_directories(disks.dest);
    std::string output;
    EXPECT_EQ(RunLine(disks, c.line, &output), c.status) << c.name << output;
    EXPECT_NE(output.find(c.shown), std::string::npos) << c.name << output;
  }
}

TEST_F(ArjTest, ADamagedMemberIsNotKeptAndTheOthersAre) {
  Disks disks;
  std::string src = disks.temp / "src";
  WriteFile(src + "/A.TXT", "first\n");
  WriteFile(src + "/MANUAL.TXT", Manual());
  WriteFile(src + "/Z.TXT", "last\n");
  MakeArj(src, disks.disk + "/GAME.ARJ", "-m1", "A.TXT MANUAL.TXT Z.TXT");
  std::string image = *ReadFile(disks.disk + "/GAME.ARJ");
  // The middle of the archive lies in MANUAL.TXT's packed data.
  image[image.size() / 2] = static_cast<char>(image[image.size() / 2] ^ 0x55);
  WriteFile(disks.disk + "/GAME.ARJ", image);
  std::string output;
  EXPECT_EQ(RunLine(disks, "ARJ x A:GAME.ARJ", &output), 1) << output;
  EXPECT_NE(output.find("  Failed: MANUAL.TXT ("), std::string::npos) << output;
  EXPECT_NE(output.find("not kept)"), std::string::npos) << output;
  EXPECT_EQ(TreeOf(disks.dest), (std::set<std::string>{"A.TXT", "Z.TXT"})) << output;
  EXPECT_EQ(ReadFile(disks.dest + "/Z.TXT"), "last\n");
}

TEST_F(ArjTest, DamagedArchivesSayWhereAndKeepOnlyWholeMembers) {
  Disks disks;
  std::string src = disks.temp / "src";
  WriteFile(src + "/A.TXT", "first\n");
  WriteFile(src + "/B.TXT", Manual());
  MakeArj(src, disks.disk + "/GOOD.ARJ", "", "A.TXT B.TXT");
  const std::string image = *ReadFile(disks.disk + "/GOOD.ARJ");
  struct Case {
    const char* name;
    std::string image;
    std::string message;
    std::set<std::string> kept;
  };
  std::string bad_crc = image;
  bad_crc[10] = static_cast<char>(bad_crc[10] ^ 1);  // inside the main header
  const Case cases[] = {
      {"not an archive", "MZ just a program", "Cannot read the archive: not an ARJ archive.", {}},
      {"main header fails its CRC", bad_crc, "Cannot read the archive: not an ARJ archive.", {}},
      {"cut inside the data of the last member", image.substr(0, image.size() - 100),
       "damaged after its last member listed: a member's data runs past the end", {"A.TXT"}},
      {"no end marker", image.substr(0, image.size() - 4),
       "damaged after its last member listed: the archive ends inside a header",
       {"A.TXT", "B.TXT"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(disks.dest);
    std::filesystem::create_directories(disks.dest);
    WriteFile(disks.disk + "/BAD.ARJ", c.image);
    std::string output;
    EXPECT_EQ(RunLine(disks, "ARJ x A:BAD.ARJ", &output), 1) << c.name << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.name << output;
    EXPECT_EQ(TreeOf(disks.dest), c.kept) << c.name << output;
  }
}

TEST_F(ArjTest, MembersThatCannotBeUnpackedAreRefusedWithAReason) {
  struct Case {
    const char* name;
    std::string options;
    std::string refusal;
  };
  const Case cases[] = {
      {"garbled with a password", "-gsecret", "  Skipped: BIG.BIN (encrypted with a password)"},
      {"split over volumes", "-v60k",
       "  Skipped: BIG.BIN (split across the volumes of a multi-volume archive)"},
  };
  for (const Case& c : cases) {
    Disks disks;
    std::string src = disks.temp / "src";
    WriteFile(src + "/BIG.BIN", Noise(100000));
    MakeArj(src, disks.disk + "/GAME.ARJ", c.options, "BIG.BIN");
    std::string output;
    EXPECT_EQ(RunLine(disks, "ARJ x A:GAME.ARJ", &output), 1) << c.name << output;
    EXPECT_NE(output.find(c.refusal), std::string::npos) << c.name << output;
    EXPECT_TRUE(TreeOf(disks.dest).empty()) << c.name << output;
  }
}

TEST_F(ArjTest, FoldersAreMadeAndLinksAreRefused) {
  Disks disks;
  std::string src = disks.temp / "src";
  WriteFile(src + "/D/FILE.TXT", "in d\n");
  std::filesystem::create_directories(src + "/D/EMPTYDIR");
  std::filesystem::create_symlink("/etc/passwd", src + "/D/LINK");
  // -a1 stores folders and links as entries of their own.
  MakeArj(src, disks.disk + "/GAME.ARJ", "-a1 -r", "D");
  std::string output;
  EXPECT_EQ(RunLine(disks, "ARJ x A:GAME.ARJ", &output), 1) << output;
  EXPECT_NE(output.find("  Skipped: D/LINK (a symbolic link or device)"), std::string::npos)
      << output;
  EXPECT_EQ(TreeOf(disks.dest), (std::set<std::string>{"D", "D/FILE.TXT", "D/EMPTYDIR"}))
      << output;
}

TEST_F(ArjTest, ASelfExtractorIsUnpackedWhenRun) {
  if (!test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  struct Case {
    const char* name;
    const char* method;
    std::string files;
    std::set<std::string> unpacked;
  };
  // The second carries a ZIP stored whole, whose directory ends near the
  // end of the file: the ARJ archive starts first and is the one unpacked.
  const Case cases[] = {
      {"an archive behind a stub", "-m1", "README.TXT", {"README.TXT"}},
      {"an archive holding a ZIP", "-m0", "README.TXT INNER.ZIP", {"README.TXT", "INNER.ZIP"}},
  };
  for (const Case& c : cases) {
    Disks disks;
    std::string src = disks.temp / "src";
    WriteFile(src + "/README.TXT", "read me\n");
    WriteFile(src + "/NOTE.TXT", "inner\n");
    ASSERT_TRUE(Shell(src, "zip -q -0 INNER.ZIP NOTE.TXT"));
    MakeArj(src, disks.temp / "PART.ARJ", c.method, c.files);
    // A DOS program in front: "MZ", a header and code, then the archive.
    std::string stub = "MZ" + std::string(510, '\x90');
    WriteFile(disks.disk + "/SETUP@.EXE", stub + *ReadFile(disks.temp / "PART.ARJ"));
    std::string output;
    EXPECT_EQ(RunLine(disks, "A:SETUP@.EXE", &output), 0) << c.name << output;
    EXPECT_EQ(TreeOf(disks.dest), c.unpacked) << c.name << output;
    EXPECT_EQ(ReadFile(disks.dest + "/README.TXT"), "read me\n") << c.name << output;
  }
}

TEST_F(ArjTest, AnArchiveInsideADiskImageIsReadInPlace) {
  if (!test::HaveTool("mformat")) GTEST_SKIP() << "mtools is not installed";
  test::TempDir dir;
  WriteFile(dir / "src/MANUAL.TXT", Manual());
  WriteFile(dir / "src/DATA/LEVEL1.DAT", Noise(20000));
  MakeArj(dir / "src", dir / "GAME.ARJ", "-m2", "MANUAL.TXT DATA/LEVEL1.DAT");
  ASSERT_TRUE(Shell(dir.path(), "mformat -C -i DISK1.IMG -f 1440 :: && mmd -i DISK1.IMG ::GAMES && "
                                "mcopy -i DISK1.IMG GAME.ARJ ::GAMES/GAME.ARJ"));
  const std::string before = *ReadFile(dir / "DISK1.IMG");
  std::filesystem::create_directories(dir / "c");
  dos::Drives drives = dos::Drives::FromEnvironment(
      {"DISKMENU_DRIVE_A=" + (dir / "DISK1.IMG"), "DISKMENU_DRIVE_C=" + (dir / "c"),
       "DISKMENU_CURRENT=C"},
      dir.path());
  test::ScriptedAnswers answers;
  std::ostringstream out;
  EXPECT_EQ(RunCommandLine("ARJ x A:\\GAMES\\GAME.ARJ", drives, out, answers), 0) << out.str();
  EXPECT_EQ(ReadFile(dir / "c/MANUAL.TXT"), Manual());
  EXPECT_EQ(ReadFile(dir / "c/DATA/LEVEL1.DAT"), Noise(20000));
  EXPECT_TRUE(*ReadFile(dir / "DISK1.IMG") == before) << "the image changed";
}

// Headers written out by hand the way DOS arj wrote them: the 30-byte
// fixed part, host system 0, '\' between folders, an extended header.
std::string Le(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}

std::string Header(int file_type, const std::string& name, const std::string& data,
                   const std::string& extended = "") {
  std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  std::string basic = std::string("\x1e\x06\x01\x00\x00\x00", 6) +
                      static_cast<char>(file_type) + '\0' + Le(0x1E2A6C00, 4) +
                      Le(static_cast<std::uint32_t>(data.size()), 4) +
                      Le(static_cast<std::uint32_t>(data.size()), 4) + Le(crc, 4) + Le(0, 2) +
                      Le(0x20, 2) + Le(0, 2) + name + '\0' + '\0';
  std::uint32_t header_crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(basic.data()), static_cast<uInt>(basic.size())));
  std::string out = "\x60\xEA" + Le(static_cast<std::uint32_t>(basic.size()), 2) + basic +
                    Le(header_crc, 4);
  if (!extended.empty()) {
    std::uint32_t extended_crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(extended.data()), static_cast<uInt>(extended.size())));
    out += Le(static_cast<std::uint32_t>(extended.size()), 2) + extended + Le(extended_crc, 4);
  }
  return out + Le(0, 2) + data;
}

TEST(ArjHeadersTest, AnArchiveAsDosArjWroteItIsRead) {
  Disks disks;
  const std::string image = Header(kArjComment, "GAMES.ARJ", "") +
                            Header(kArjLabel, "DISK1", "") +
                            Header(kArjDirectory, "GAMES\\SAVE", "") +
                            Header(kArjBinary, "GAMES\\README.TXT", "read me\r\n", "extra") +
                            Header(kArjText, "GAMES\\EMPTY.TXT", "") + "\x60\xEA" + Le(0, 2);
  WriteFile(disks.disk + "/GAMES.ARJ", image);
  std::string output;
  EXPECT_EQ(RunLine(disks, "ARJ x A:GAMES.ARJ", &output), 0) << output;
  EXPECT_EQ(TreeOf(disks.dest), (std::set<std::string>{"GAMES", "GAMES/SAVE", "GAMES/README.TXT",
                                                       "GAMES/EMPTY.TXT"}))
      << output;
  EXPECT_EQ(ReadFile(disks.dest + "/GAMES/README.TXT"), "read me\r\n");
  EXPECT_NE(output.find("2 file(s) extracted."), std::string::npos) << output;
}

}  // namespace
}  // namespace cmd
