// Multi-volume ARJ archives made by Debian's arj (arj a -v50K) at test
// time: unpacked, listed and tested across their volumes in one folder,
// across the disks of a set (folders and floppy images) and with a volume
// asked for; compared with what arj x unpacks; damaged copies refused or
// salvaged with a reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "base/little_endian.h"
#include "cmd/archive_volumes.h"
#include "cmd/front_end.h"
#include "test_support/cmd_test_util.h"

namespace cmd {
using archives::AnswerSource;
namespace {

namespace fs = std::filesystem;
using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::ScriptedAnswers;
using test::Shell;
using test::TreeOf;
using test::WriteFile;

// A linear congruential generator with a fixed seed, so each run gets the same bytes. The unsigned
// 32-bit product wraps by definition: 777 * 1103515245 + 12345 leaves 2732865806, whose top byte
// gives 0xA2 as the first byte.
std::string Noise(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 777;
  for (char& c : data) {
    x = x * 1103515245 + 12345;
    // The low bits of such a generator repeat after a few steps (the lowest just alternates),
    // which a packer could use; the top byte has no such short cycle.
    c = static_cast<char>(x >> 24);
  }
  return data;
}

// 73890 bytes of nearly equal lines: the counterpart of Noise, a member that packs well.
std::string Text() {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + " of the readme\r\n";
  return text;
}

// Every file below root with its bytes.
std::map<std::string, std::string> Files(const std::string& root) {
  // Keyed by the path relative to root, so two folders compare equal when they hold the same names
  // with the same bytes; a missing or an extra file shows as a difference. Folders themselves are
  // left out.
  std::map<std::string, std::string> files;
  for (const std::string& name : TreeOf(root)) {
    if (fs::is_regular_file(root + "/" + name)) files[name] = *ReadFile(root + "/" + name);
  }
  return files;
}

// Builds a fresh set for each test below disks_.temp: the sources, the volumes made from them and
// a reference unpacked by arj itself, so the expected files do not come from the code under test.
class ArjVolumesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests may take the volumes as
    // given.
    if (!test::HaveTool("arj")) GTEST_SKIP() << "arj is not installed (Debian package arj)";
    src_ = disks_.temp / "src";
    WriteFile(src_ + "/A.TXT", "first\r\n");
    // R.BIN does not pack, so it is cut at both volume ends: its parts are
    // in GAME.ARJ, GAME.A01 and GAME.A02.
    WriteFile(src_ + "/R.BIN", Noise(120000));
    WriteFile(src_ + "/T.TXT", Text());
    made_ = disks_.temp / "made";
    fs::create_directories(made_);
    // 120000 bytes that do not pack cannot fit in two volumes of 50K, so R.BIN alone forces a
    // third; the check for GAME.A02 confirms it before a test relies on it.
    ASSERT_TRUE(Shell(src_, "arj a -v50K -y '" + made_ + "/GAME.ARJ' A.TXT R.BIN T.TXT"));
    ASSERT_TRUE(fs::exists(made_ + "/GAME.A02"));
    // A complete archive of one volume, with no part of R.BIN in it; the damage test puts it where
    // GAME.A01 belongs.
    ASSERT_TRUE(Shell(src_, "arj a -y '" + made_ + "/ONE.ARJ' A.TXT"));
    reference_ = disks_.temp / "reference";
    fs::create_directories(reference_);
    ASSERT_TRUE(Shell(reference_, "arj x -v -y '" + made_ + "/GAME.ARJ'"));
    // Without this check an incomplete reference could agree with an equally incomplete result.
    ASSERT_EQ(Files(reference_).size(), 3u);
  }

  // Copies one volume under its own name. The folder may exist already, but the volume may not be
  // in it: copy_file without options throws rather than overwrite.
  void Put(const std::string& volume, const std::string& folder) {
    fs::create_directories(folder);
    fs::copy_file(made_ + "/" + volume, folder + "/" + volume);
  }

  Disks disks_;
  std::string src_, made_, reference_;
};

TEST_F(ArjVolumesTest, VolumesBesideEachOtherUnpackListAndTestAsOne) {
  for (const char* v : {"GAME.ARJ", "GAME.A01", "GAME.A02"}) Put(v, disks_.disk);
  std::string output;
  ScriptedAnswers answers;
  EXPECT_EQ(RunLine(disks_, "ARJ x A:GAME.ARJ", &output, &answers), 0) << output;
  EXPECT_EQ(Files(disks_.dest), Files(reference_)) << output;
  EXPECT_EQ(answers.asked(), 0);

  EXPECT_EQ(RunLine(disks_, "ARJ l A:GAME.ARJ", &output), 0) << output;
  // R.BIN is listed once with the sizes of its parts added up. Both numbers are 120000 because
  // noise gains nothing from packing. The count below is 3 files for the same reason, though R.BIN
  // has a part in each volume.
  EXPECT_NE(output.find("R.BIN            120000     120000"), std::string::npos) << output;
  EXPECT_NE(output.find("     3 files"), std::string::npos) << output;
  EXPECT_EQ(RunLine(disks_, "ARJ t A:GAME.ARJ", &output), 0) << output;
}

TEST_F(ArjVolumesTest, TheNextVolumeIsFoundOnTheNextDiskOfTheSet) {
  // Drive A: now stands for the first folder of the set; the other two are siblings that can be
  // found just by counting up from the name DISK1.
  disks_.disk = disks_.temp / "DISK1";
  Put("GAME.ARJ", disks_.disk);
  Put("GAME.A01", disks_.temp / "DISK2");
  Put("GAME.A02", disks_.temp / "DISK3");
  std::string output;
  ScriptedAnswers answers;
  EXPECT_EQ(RunLine(disks_, "ARJ x A:GAME.ARJ", &output, &answers), 0) << output;
  EXPECT_EQ(Files(disks_.dest), Files(reference_)) << output;
  EXPECT_EQ(answers.asked(), 0) << output;

  // The front end, given the archive by a path relative to its disk's
  // folder: the set is found from the folder's own name.
  const std::string out = disks_.temp / "front";
  // The current folder belongs to the whole process, so it is put back right after the call,
  // before the results are checked and later tests run.
  const fs::path was = fs::current_path();
  fs::current_path(disks_.disk);
  std::ostringstream o, e;
  const int status = RunFrontEnd({"x", "GAME.ARJ", "-d", out}, o, e, answers);
  fs::current_path(was);
  EXPECT_EQ(status, 0) << o.str() << e.str();
  EXPECT_EQ(Files(out), Files(reference_)) << o.str() << e.str();
  // The same answers object served both runs, so zero here covers the command line and the front
  // end together.
  EXPECT_EQ(answers.asked(), 0) << e.str();
}

TEST_F(ArjVolumesTest, AcrossASetOfFloppyImages) {
  if (!test::HaveTool("mcopy")) GTEST_SKIP() << "mtools is not installed";
  const char* volumes[] = {"GAME.ARJ", "GAME.A01", "GAME.A02"};
  for (int i = 0; i < 3; ++i) {
    // The number in the middle of the name is what ties the set together: i = 0 gives "Game (Disk
    // 1 of 3).img". The spaces and parentheses are why the shell commands quote the path.
    const std::string image =
        disks_.temp / ("Game (Disk " + std::to_string(i + 1) + " of 3).img");
    ASSERT_TRUE(Shell(made_, "mformat -C -f 1440 -i '" + image + "' :: && mcopy -i '" + image +
                                 "' " + volumes[i] + " ::"));
  }
  disks_.disk = disks_.temp / "Game (Disk 1 of 3).img";
  std::string output;
  ScriptedAnswers answers;
  EXPECT_EQ(RunLine(disks_, "ARJ x A:GAME.ARJ", &output, &answers), 0) << output;
  EXPECT_EQ(Files(disks_.dest), Files(reference_)) << output;
  EXPECT_EQ(answers.asked(), 0) << output;
}

// A self-extractor as the first volume: arj's own (arj a -je -v makes
// GAME.EXE, GAME.E01 ...), and a stub put before the first volume of a
// plain set (GAME.EXE, GAME.A01 ...). Run as a program (as the menu
// installs a self-extractor) and through the front end, its volumes follow
// beside it and on the set's next disks.
TEST_F(ArjVolumesTest, ASelfExtractorAsTheFirstVolumeFollowsItsVolumes) {
  const std::string sfx = disks_.temp / "sfx";
  fs::create_directories(sfx);
  ASSERT_TRUE(Shell(src_, "arj a -je -v50K -y '" + sfx + "/GAME.EXE' A.TXT R.BIN T.TXT"));
  ASSERT_TRUE(fs::exists(sfx + "/GAME.E02")) << "arj names an SFX's volumes .E01 ...";
  // The volumes in order: GAME.EXE, then the numbered ones.
  auto volumes_in = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const std::string& name : TreeOf(folder)) {
      // GAME.EXE is held back and put in front afterwards, since sorting would place it last: '0'
      // comes before 'X', so GAME.E01 sorts before GAME.EXE, as does GAME.A01.
      if (name != "GAME.EXE") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    names.insert(names.begin(), "GAME.EXE");
    return names;
  };
  std::string stub = "MZ";
  // Filler up to 9000 bytes, so the archive begins at offset 9000 and has to be found behind the
  // stub. Neighbouring bytes differ by 7 modulo 251, so the ARJ header mark 60 EA cannot turn up
  // in it by chance: 60 is followed by 67.
  for (std::size_t i = stub.size(); i < 9000; ++i) stub += static_cast<char>((i * 7 + 3) % 251);
  const std::string stubbed = disks_.temp / "stubbed";
  fs::create_directories(stubbed);
  WriteFile(stubbed + "/GAME.EXE", stub + *ReadFile(made_ + "/GAME.ARJ"));
  for (const char* v : {"GAME.A01", "GAME.A02"}) fs::copy_file(made_ + "/" + v, stubbed + "/" + v);

  struct Case {
    const char* name;
    std::string from;
    bool across_disks;  // one volume on each disk of a set
  };
  const Case cases[] = {
      {"arj's self-extractor", sfx, false},
      {"arj's self-extractor across disks", sfx, true},
      {"a stub before the first volume", stubbed, false},
      {"a stub before the first volume across disks", stubbed, true},
  };
  for (const Case& c : cases) {
    Disks disks;
    const std::vector<std::string> volumes = volumes_in(c.from);
    for (std::size_t i = 0; i < volumes.size(); ++i) {
      // Across disks, volume i goes alone into its own folder: GAME.EXE into DISK1, the next into
      // DISK2 and so on. Otherwise they share the folder of drive A:.
      const std::string folder =
          c.across_disks ? disks.temp / ("DISK" + std::to_string(i + 1)) : disks.disk;
      fs::create_directories(folder);
      fs::copy_file(c.from + "/" + volumes[i], folder + "/" + volumes[i]);
    }
    if (c.across_disks) disks.disk = disks.temp / "DISK1";
    std::string output;
    ScriptedAnswers answers;
    EXPECT_EQ(RunLine(disks, "A:GAME.EXE", &output, &answers), 0) << c.name << output;
    EXPECT_TRUE(Files(disks.dest) == Files(reference_)) << c.name << output;
    EXPECT_EQ(answers.asked(), 0) << c.name << output;

    const std::string out = disks.temp / "front";
    std::ostringstream o, e;
    EXPECT_EQ(RunFrontEnd({"x", disks.disk + "/GAME.EXE", "-d", out}, o, e, answers), 0)
        << c.name << o.str() << e.str();
    EXPECT_TRUE(Files(out) == Files(reference_)) << c.name << o.str() << e.str();
    std::ostringstream to, te;
    EXPECT_EQ(RunFrontEnd({"t", disks.disk + "/GAME.EXE"}, to, te, answers), 0)
        << c.name << to.str() << te.str();
    EXPECT_EQ(answers.asked(), 0) << c.name << e.str();
  }
}

// Answers the question for a volume by putting it where it is looked for.
class InsertsTheDisk : public AnswerSource {
 public:
  InsertsTheDisk(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}
  // The second call copies the volume into place and then presses Enter. A third would throw,
  // because the target exists by then, so the caller must look again after each answer.
  std::optional<std::string> ReadLine() override {
    ++asked;
    if (asked == 1) return "";  // Enter before the disk is in: asked again
    fs::copy_file(from_, to_);
    return "";
  }
  int asked = 0;

 private:
  std::string from_, to_;
};

TEST_F(ArjVolumesTest, AVolumeFoundNowhereIsAskedForByName) {
  Put("GAME.ARJ", disks_.disk);
  // The last volume is there while the middle one is not: the question must name GAME.A01 and not
  // go on with GAME.A02.
  Put("GAME.A02", disks_.disk);
  InsertsTheDisk answers(made_ + "/GAME.A01", disks_.disk + "/GAME.A01");
  std::string output;
  EXPECT_EQ(RunLine(disks_, "ARJ x A:GAME.ARJ", &output, &answers), 0) << output;
  EXPECT_EQ(answers.asked, 2) << output;
  EXPECT_NE(output.find("Insert the disk with GAME.A01 and press Enter (Esc to stop)"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("GAME.A01 is not there."), std::string::npos) << output;
  EXPECT_EQ(Files(disks_.dest), Files(reference_)) << output;
}

TEST_F(ArjVolumesTest, StoppingAtAMissingVolumeKeepsWhatWasWhole) {
  Put("GAME.ARJ", disks_.disk);
  struct Case {
    const char* name;
    std::vector<std::string> answers;
  };
  const Case cases[] = {{"Esc", {"\x1b"}}, {"no terminal", {}}};
  for (const Case& c : cases) {
    // Both cases share disks_, so the A.TXT kept by the first must go, or the second would find it
    // already there and its file and question counts would prove nothing.
    fs::remove_all(disks_.dest);
    fs::create_directories(disks_.dest);
    ScriptedAnswers answers(c.answers);
    std::string output;
    EXPECT_EQ(RunLine(disks_, "ARJ x A:GAME.ARJ", &output, &answers), 1) << c.name << output;
    // The question counts as asked even when the script holds no answer, so both cases give 1.
    EXPECT_EQ(answers.asked(), 1) << c.name;
    // A.TXT lies whole in the first volume. The part of R.BIN read so far leaves no file behind,
    // and T.TXT comes after the gap.
    EXPECT_EQ(TreeOf(disks_.dest), std::set<std::string>{"A.TXT"}) << c.name << output;
    EXPECT_NE(output.find("Skipped: R.BIN (its continuation is missing: the archive continues "
                          "in GAME.A01, which is not there)"),
              std::string::npos)
        << c.name << output;
    EXPECT_NE(output.find("The archive is incomplete"), std::string::npos) << c.name << output;
  }
}

// Rewrites byte `at` of the main header of `path` and its header CRC.
void SetMainHeaderByte(const std::string& path, std::size_t at, unsigned char value) {
  std::string bytes = *ReadFile(path);
  // The header's length is at offset 2, its bytes start at offset 4 and its CRC follows them at 4
  // + size. The file must begin with the header, and `at` must be below size, or the CRC field
  // itself would be hit.
  const std::size_t size = base::LoadLe16(bytes, 2);
  bytes[4 + at] = static_cast<char>(value);
  // Taken after the change, so the header still passes its CRC check and the reader gets as far as
  // judging the new value.
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 4), static_cast<uInt>(size)));
  // Stored low byte first: a CRC of 0x11223344 is written as 44 33 22 11.
  for (int i = 0; i < 4; ++i) bytes[4 + size + i] = static_cast<char>(crc >> (8 * i));
  WriteFile(path, bytes);
}

TEST_F(ArjVolumesTest, DamagedVolumesAreRefusedOrSalvagedWithAReason) {
  struct Case {
    const char* name;
    // Gets the folder of this case's own copies, so the volumes in made_ stay whole for the next
    // case.
    std::function<void(const std::string& disk)> damage;
    std::string message;
    std::set<std::string> kept;
  };
  const Case cases[] = {
      {"a volume cut short",
       [](const std::string& disk) { fs::resize_file(disk + "/GAME.A01", 30000); },
       "(in GAME.A01)", {"A.TXT"}},
      {"a byte of a part flipped",
       [](const std::string& disk) {
         std::string bytes = *ReadFile(disk + "/GAME.A01");
         // Flips one bit inside the data of R.BIN and leaves the headers alone. The volumes can
         // still be followed to the end, which is why T.TXT is kept here and not in the other
         // cases.
         bytes[20000] = static_cast<char>(bytes[20000] ^ 0x40);
         WriteFile(disk + "/GAME.A01", bytes);
       },
       "Failed: R.BIN (CRC error (the part in GAME.A01); not kept)", {"A.TXT", "T.TXT"}},
      {"a volume of another archive",
       [](const std::string& disk) {
         // The part of R.BIN in GAME.A02 starts further into the file than where GAME.ARJ stopped,
         // so the name matches but the position does not.
         fs::copy_file(disk + "/GAME.A02", disk + "/GAME.A01", fs::copy_options::overwrite_existing);
       },
       "GAME.A01 begins with a part of R.BIN that does not follow the volume before it",
       {"A.TXT"}},
      {"an archive of one volume in the place of the next",
       [made = made_](const std::string& disk) {
         fs::copy_file(made + "/ONE.ARJ", disk + "/GAME.A01", fs::copy_options::overwrite_existing);
       },
       "GAME.A01 does not continue R.BIN", {"A.TXT"}},
  };
  for (const Case& c : cases) {
    Disks disks;
    for (const char* v : {"GAME.ARJ", "GAME.A01", "GAME.A02"}) {
      fs::copy_file(made_ + "/" + v, disks.disk + "/" + v);
    }
    c.damage(disks.disk);
    std::string output;
    EXPECT_EQ(RunLine(disks, "ARJ x A:GAME.ARJ", &output), 1) << c.name << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.name << output;
    EXPECT_EQ(TreeOf(disks.dest), c.kept) << c.name << output;
    for (const std::string& name : c.kept) {
      // What is salvaged must equal arj's own result byte for byte, not just be present.
      EXPECT_EQ(ReadFile(disks.dest + "/" + name), ReadFile(reference_ + "/" + name)) << c.name;
    }
    EXPECT_EQ(RunLine(disks, "ARJ t A:GAME.ARJ", &output), 1) << c.name << output;
  }
}

TEST(ArjChapterTest, AMainHeaderWhoseLastChapterHoldsNoMemberIsAnError) {
  if (!test::HaveTool("arj")) GTEST_SKIP() << "arj is not installed (Debian package arj)";
  Disks disks;
  WriteFile(disks.temp / "src/A.TXT", "a\r\n");
  WriteFile(disks.temp / "src/B.TXT", "b\r\n");
  ASSERT_TRUE(Shell(disks.temp / "src", "arj a -y '" + disks.disk + "/GAME.ARJ' A.TXT B.TXT"));
  // Offset 29 counts from the start of the header's bytes, so it is byte 33 of the file. The 3
  // written here is the number the message repeats.
  SetMainHeaderByte(disks.disk + "/GAME.ARJ", 29, 3);
  for (const char* line : {"ARJ x A:GAME.ARJ", "ARJ l A:GAME.ARJ", "ARJ t A:GAME.ARJ"}) {
    std::string output;
    EXPECT_EQ(RunLine(disks, line, &output), 1) << line << output;
    EXPECT_NE(output.find("the main header's last chapter (3) holds none of its members"),
              std::string::npos)
        << line << output;
  }
  // The error comes before any member is written, although both members are intact.
  EXPECT_TRUE(TreeOf(disks.dest).empty());
}

TEST(ArjVolumeNameTest, TheVolumesAfterTheFirstAreNumbered) {
  EXPECT_EQ(ArjVolumeName("GAME.ARJ", 1), "GAME.A01");
  EXPECT_EQ(ArjVolumeName("GAME.ARJ", 12), "GAME.A12");
  // A name with no extension gets one added instead of replaced.
  EXPECT_EQ(ArjVolumeName("GAME", 2), "GAME.A02");
  // The last argument replaces the default letter A, as for the volumes of arj's own
  // self-extractors.
  EXPECT_EQ(ArjVolumeName("A:\\GAMES\\GAME.EXE", 3, 'E'), "A:\\GAMES\\GAME.E03");
  // The dot in the folder's name is not taken for the start of an extension.
  EXPECT_EQ(ArjVolumeName("DISK.1\\GAME", 1), "DISK.1\\GAME.A01");
}

}  // namespace
}  // namespace cmd
