// ARJ x through the interpreter: archives made by Debian's arj at test time
// in every method, compared byte for byte with what arj itself unpacks;
// damaged, encrypted, split and linked members; a self-extractor.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "base/little_endian.h"
#include "archive/arj.h"
#include "test_support/cmd_test_util.h"
#include "cmd/interpreter.h"
#include "archive/zip/inflater.h"

namespace cmd {

using archives::kArjBinary;
using archives::kArjComment;
using archives::kArjDirectory;
using archives::kArjLabel;
using archives::kArjText;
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
      {"split over volumes, the next one nowhere", "-v60k",
       "  Skipped: BIG.BIN (its continuation is missing: the archive continues in GAME.A01, "
       "which is not there)"},
  };
  for (const Case& c : cases) {
    Disks disks;
    std::string src = disks.temp / "src";
    WriteFile(src + "/BIG.BIN", Noise(100000));
    MakeArj(src, disks.disk + "/GAME.ARJ", c.options, "BIG.BIN");
    std::filesystem::remove(disks.disk + "/GAME.A01");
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
  EXPECT_NE(output.find("  Skipped: D\\LINK (a symbolic link or device)"), std::string::npos)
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
                   const std::string& extended = "", std::uint32_t chapters = 0) {
  std::uint32_t crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  std::string basic = std::string("\x1e\x06\x01\x00\x00\x00", 6) +
                      static_cast<char>(file_type) + '\0' + Le(0x1E2A6C00, 4) +
                      Le(static_cast<std::uint32_t>(data.size()), 4) +
                      Le(static_cast<std::uint32_t>(data.size()), 4) + Le(crc, 4) + Le(0, 2) +
                      Le(0x20, 2) + Le(chapters, 2) + name + '\0' + '\0';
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

// Bytes 28 and 29 of a member (its chapters) count only when the main
// header names a last chapter: in an archive without chapters every
// member is unpacked, whatever an old archiver left there.
TEST(ArjHeadersTest, ChapterBytesCountOnlyInAnArchiveWithChapters) {
  for (std::uint32_t archive_chapter : {0u, 2u}) {
    Disks disks;
    const std::string image = Header(kArjComment, "OLD.ARJ", "", "", archive_chapter << 8) +
                              Header(kArjBinary, "ONE.TXT", "1\r\n", "", 0x0101) +
                              Header(kArjBinary, "TWO.TXT", "2\r\n", "", 0x0201) +
                              "\x60\xEA" + Le(0, 2);
    WriteFile(disks.disk + "/OLD.ARJ", image);
    std::string output;
    EXPECT_EQ(RunLine(disks, "ARJ x A:OLD.ARJ", &output), 0) << output;
    const std::set<std::string> want = archive_chapter == 0
                                           ? std::set<std::string>{"ONE.TXT", "TWO.TXT"}
                                           : std::set<std::string>{"TWO.TXT"};
    EXPECT_EQ(TreeOf(disks.dest), want) << archive_chapter << "\n" << output;
  }
}

// The archive with every header's host system set to `host` (and its CRC
// made right again), as arj on that system would have stored it.
std::string WithHost(std::string image, int host) {
  std::size_t at = image.find("\x60\xEA");
  for (bool main = true;; main = false) {
    const std::size_t size = static_cast<unsigned char>(image[at + 2]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(image[at + 3])) << 8;
    if (size == 0) return image;
    image[at + 4 + 3] = static_cast<char>(host);
    const std::uint32_t crc = zip::Crc32(0, std::string_view(image).substr(at + 4, size));
    image.replace(at + 4 + size, 4, Le(crc, 4));
    const std::uint32_t packed = static_cast<std::uint32_t>(
        base::LoadLe32(std::string_view(image).substr(at + 4), 12));
    std::size_t pos = at + 4 + size + 4;
    for (std::size_t extended; (extended = base::LoadLe16(image, pos)) != 0;) pos += 2 + extended + 4;
    at = pos + 2 + (main ? 0 : packed);
  }
}

// Archives with 1, 2 and 3 chapters (arj ac), files changed, added and
// deleted between them: what arj x unpacks, the last chapter, with its
// names, bytes and times.
TEST_F(ArjTest, ChaptersUnpackAsArjUnpacksThem) {
  struct Step {
    std::map<std::string, std::string> write;  // file: contents, written before the step
    std::vector<std::string> remove;
    std::string files;  // given to arj ac
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int extracted;
  };
  const Case cases[] = {
      {"one chapter", {{{{"A.TXT", "one\n"}, {"DOCS/B.TXT", Manual()}}, {}, "A.TXT DOCS/B.TXT"}}, 2},
      {"two chapters: a file changed, one added",
       {{{{"A.TXT", "one\n"}, {"B.TXT", "bee\n"}}, {}, "A.TXT B.TXT"},
        {{{"A.TXT", "changed\n"}, {"C.TXT", Manual()}}, {}, "A.TXT B.TXT C.TXT"}},
       3},
      {"three chapters: changed twice, added, then deleted",
       {{{{"A.TXT", "one\n"}, {"B.TXT", "bee\n"}, {"DOCS/D.TXT", "dee\n"}}, {},
         "A.TXT B.TXT DOCS/D.TXT"},
        {{{"A.TXT", "changed\n"}, {"C.TXT", "sea\n"}}, {}, "A.TXT B.TXT C.TXT DOCS/D.TXT"},
        {{{"A.TXT", "again\n" + Manual()}}, {"C.TXT", "DOCS/D.TXT"}, "A.TXT B.TXT"}},
       2},
  };
  for (const Case& c : cases) {
    Disks disks;
    const std::string src = disks.temp / "src";
    const std::string archive = disks.disk + "/CHAPTERS.ARJ";
    int step_number = 0;
    for (const Step& step : c.steps) {
      ++step_number;
      for (const auto& [file, data] : step.write) {
        WriteFile(src + "/" + file, data);
        // A time of its own for each version (odd seconds: Unix time).
        ASSERT_TRUE(Shell(src, "touch -d '200" + std::to_string(step_number) +
                                   "-02-03 04:05:07' " + file));
      }
      for (const std::string& file : step.remove) std::filesystem::remove(src + "/" + file);
      ASSERT_TRUE(Shell(src, "arj ac -y '" + archive + "' " + step.files)) << c.name;
    }
    const std::string reference = disks.temp / "reference";
    std::filesystem::create_directories(reference);
    ASSERT_TRUE(Shell(reference, "arj x -y '" + archive + "'")) << c.name;
    std::string output;
    EXPECT_EQ(RunLine(disks, "ARJ x A:CHAPTERS.ARJ", &output), 0) << c.name << "\n" << output;
    EXPECT_EQ(TreeOf(disks.dest), TreeOf(reference)) << c.name << "\n" << output;
    EXPECT_TRUE(test::FilesAndTimes(disks.dest) == test::FilesAndTimes(reference))
        << c.name << "\n" << output;
    EXPECT_NE(output.find(std::to_string(c.extracted) + " file(s) extracted."), std::string::npos)
        << c.name << "\n" << output;
  }
}

// One archive made here (Unix), its host system byte set to each value:
// the date field is Unix time from Unix and NeXT, a DOS date and time from
// the others, as arj x reads it; a name that is UTF-8 is read as UTF-8
// from Unix only, as CP437 from DOS, where C3h BCh is "├╝".
TEST_F(ArjTest, TimesAndNamesAsArjSetsThemForEachHost) {
  Disks disks;
  const std::string src = disks.temp / "src";
  WriteFile(src + "/\xC3\xBC" "ber.txt", "uber\n");
  WriteFile(src + "/d\xC3\xAFr/na\xC3\xAFve.txt", Manual());
  WriteFile(src + "/PLAIN.TXT", "plain\n");
  ASSERT_TRUE(Shell(src, "touch -d '2001-02-03 04:05:07' * */*"));
  MakeArj(src, disks.temp / "MADE.ARJ", "-m1", "-r *");
  const std::string made = *ReadFile(disks.temp / "MADE.ARJ");
  const std::set<std::string> unix_names = {"\xC3\xBC" "ber.txt", "d\xC3\xAFr",
                                            "d\xC3\xAFr/na\xC3\xAFve.txt", "PLAIN.TXT"};
  const std::set<std::string> dos_names = {"\xE2\x94\x9C\xE2\x95\x9D" "ber.txt",
                                           "d\xE2\x94\x9C\xC2\xBBr",
                                           "d\xE2\x94\x9C\xC2\xBBr/na\xE2\x94\x9C\xC2\xBBve.txt",
                                           "PLAIN.TXT"};
  struct Case {
    int host;
    const std::set<std::string>& names;
  };
  const Case cases[] = {{0, dos_names}, {2, unix_names}, {8, unix_names}, {11, dos_names}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(disks.dest);
    std::filesystem::create_directories(disks.dest);
    WriteFile(disks.disk + "/HOST.ARJ", WithHost(made, c.host));
    const std::string reference = disks.temp / ("reference" + std::to_string(c.host));
    std::filesystem::create_directories(reference);
    ASSERT_TRUE(Shell(reference, "arj x -y '" + disks.disk + "/HOST.ARJ'")) << c.host;
    std::string output;
    EXPECT_EQ(RunLine(disks, "ARJ x A:HOST.ARJ", &output), 0) << c.host << "\n" << output;
    EXPECT_EQ(TreeOf(disks.dest), c.names) << c.host << "\n" << output;
    // The same bytes at the same times, whatever the names became.
    std::multiset<std::pair<std::string, std::int64_t>> ours, theirs;
    for (const auto& [name, file] : test::FilesAndTimes(disks.dest)) ours.insert(file);
    for (const auto& [name, file] : test::FilesAndTimes(reference)) theirs.insert(file);
    EXPECT_EQ(ours.size(), 3u) << c.host;
    EXPECT_TRUE(ours == theirs) << c.host << "\n" << output;
  }
}

}  // namespace
}  // namespace cmd
