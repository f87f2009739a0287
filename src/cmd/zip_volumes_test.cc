// Split ZIP archives (zip -s 64k: GAME.Z01 ..., GAME.ZIP last with the
// directory) and archives spanned over the disks of a set (the same name
// on each disk) made by Debian's zip at test time: unpacked, listed and
// tested across their disks, compared with what unzip unpacks from the
// joined archive (zip -s 0); a missing disk asked for; a damaged disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "cmd/front_end.h"
#include "test_support/cmd_test_util.h"

namespace cmd {
namespace {

namespace fs = std::filesystem;
using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::ScriptedAnswers;
using test::Shell;
using test::TreeOf;
using test::WriteFile;

// Keys are paths relative to root, so two trees compare equal when names and bytes match, wherever
// they lie. Folders are left out, so an empty one makes no difference.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const std::string& name : TreeOf(root)) {
    if (fs::is_regular_file(root + "/" + name)) files[name] = *ReadFile(root + "/" + name);
  }
  return files;
}

// Bytes that deflate can't shrink, so a member made of them keeps its size in the archive. The
// seed is fixed, which makes each run build the same data.
std::string Noise(std::size_t size) {
  std::string data(size, '\0');
  std::uint32_t x = 4242;
  for (char& c : data) {
    // The product wraps modulo 2^32. The top byte is taken because the low bits of such a
    // generator repeat after short periods. From 4242 the first step gives 3892296291, whose top
    // byte is 231.
    x = x * 1103515245 + 12345;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

// Builds the split archive afresh for each test and leaves it in made_. The tests copy its volumes
// into the folders that play the disks, so damage or renaming never touches the originals.
class ZipVolumesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("zip") || !test::HaveTool("unzip")) GTEST_SKIP() << "zip, unzip";
    const std::string src = disks_.temp / "src";
    WriteFile(src + "/A.TXT", "first\r\n");
    WriteFile(src + "/R.BIN", Noise(100000));  // crosses from GAME.z01 into GAME.ZIP
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i) + "\r\n";
    WriteFile(src + "/DOCS/T.TXT", text);
    made_ = disks_.temp / "made";
    fs::create_directories(made_);
    // The order of the names matters: the few bytes of A.TXT come first, so R.BIN starts in the
    // first 65536-byte volume and its 100000 bytes run over into the second. The text under DOCS
    // follows it.
    ASSERT_TRUE(Shell(src, "zip -q -r -s 64k '" + made_ + "/GAME.ZIP' A.TXT R.BIN DOCS"));
    ASSERT_TRUE(fs::exists(made_ + "/GAME.z01"));
    // unzip can't read a split archive, so the volumes are joined into one file before the
    // reference is unpacked.
    ASSERT_TRUE(Shell(made_, "zip -q -s 0 GAME.ZIP --out JOINED.ZIP"));
    reference_ = disks_.temp / "reference";
    fs::create_directories(reference_);
    ASSERT_TRUE(Shell(reference_, "unzip -q '" + made_ + "/JOINED.ZIP'"));
    // PKUNZIP keeps no folders: the reference as it unpacks it.
    for (auto& [name, bytes] : Files(reference_)) flat_[fs::path(name).filename()] = bytes;
    // Keys are bare file names, DOCS/T.TXT becoming T.TXT, so two members with the same name would
    // merge into one entry. A count of three shows that none was lost.
    ASSERT_EQ(flat_.size(), 3u);
  }

  // Copies one volume out of made_, under another name if wanted. The target must not exist yet,
  // since copy_file fails rather than overwrite.
  void Put(const std::string& from, const std::string& folder, const std::string& as) {
    fs::create_directories(folder);
    fs::copy_file(made_ + "/" + from, folder + "/" + as);
  }

  Disks disks_;
  // made_ holds the volumes and JOINED.ZIP; reference_ holds the unpacked tree with its folders,
  // which the front end's output is compared with.
  std::string made_, reference_;
  // The expected result of a PKUNZIP run: bytes by file name, without folders.
  std::map<std::string, std::string> flat_;
};

TEST_F(ZipVolumesTest, ASplitArchiveInOneFolderUnpacksListsAndTests) {
  Put("GAME.z01", disks_.disk, "GAME.z01");
  Put("GAME.ZIP", disks_.disk, "GAME.ZIP");
  std::string output;
  ScriptedAnswers answers;
  EXPECT_EQ(RunLine(disks_, "PKUNZIP A:GAME.ZIP", &output, &answers), 0) << output;
  EXPECT_EQ(Files(disks_.dest), flat_) << output;
  // No question was put to the user, so the other volume was found by itself.
  EXPECT_EQ(answers.asked(), 0);
  EXPECT_EQ(RunLine(disks_, "PKUNZIP -v A:GAME.ZIP", &output), 0) << output;
  EXPECT_NE(output.find("R.BIN"), std::string::npos) << output;
  EXPECT_EQ(RunLine(disks_, "PKUNZIP -t A:GAME.ZIP", &output), 0) << output;

  // The front end, with host paths.
  const std::string out = disks_.temp / "front";
  std::ostringstream o, e;
  ScriptedAnswers none;
  EXPECT_EQ(RunFrontEnd({"x", disks_.disk + "/GAME.ZIP", "-d", out}, o, e, none), 0)
      << o.str() << e.str();
  // The front end keeps the folders, so here the comparison is with the full tree and not with
  // flat_.
  EXPECT_EQ(Files(out), Files(reference_)) << o.str() << e.str();
  EXPECT_EQ(RunFrontEnd({"t", disks_.disk + "/GAME.ZIP"}, o, e, none), 0) << o.str() << e.str();
}

TEST_F(ZipVolumesTest, AnArchiveSpannedOverTheDisksOfASetIsReadFromItsLastOrFirstDisk) {
  // Both volumes get the same name, so only the folder tells them apart: the first volume is
  // GAME.ZIP on DISK1, the last is GAME.ZIP on DISK2.
  Put("GAME.z01", disks_.temp / "DISK1", "GAME.ZIP");
  Put("GAME.ZIP", disks_.temp / "DISK2", "GAME.ZIP");
  disks_.disk = disks_.temp / "DISK2";
  std::string output;
  ScriptedAnswers answers;
  EXPECT_EQ(RunLine(disks_, "PKUNZIP A:GAME.ZIP", &output, &answers), 0) << output;
  EXPECT_EQ(Files(disks_.dest), flat_) << output;
  EXPECT_EQ(answers.asked(), 0);

  // From its first disk, as a set is installed: the same.
  disks_.disk = disks_.temp / "DISK1";
  // Emptied so that files left by the first run can't satisfy the comparison after the second.
  fs::remove_all(disks_.dest);
  fs::create_directories(disks_.dest);
  EXPECT_EQ(RunLine(disks_, "PKUNZIP A:GAME.ZIP", &output, &answers), 0) << output;
  EXPECT_EQ(Files(disks_.dest), flat_) << output;
  EXPECT_EQ(RunLine(disks_, "PKUNZIP -t A:GAME.ZIP", &output, &answers), 0) << output;
  EXPECT_EQ(answers.asked(), 0);
}

TEST_F(ZipVolumesTest, ASetOpenedFromAnEarlierDiskIsReadFromItsLast) {
  struct Case {
    const char* name;
    const char* zip_folder;  // where GAME.ZIP is, below the temporary folder
    const char* opened;      // the name the user gives
  };
  const Case cases[] = {
      {"beside it", "disk", "GAME.Z01"},
      {"beside it, named in lower case", "disk", "game.z01"},
      {"on the set's next disk", "DISK2", "GAME.Z01"},
  };
  for (const Case& c : cases) {
    Disks disks;
    // "disk" stands for the drive's own folder, which puts both volumes side by side. With any
    // other value the first volume goes to DISK1 and GAME.ZIP to the folder named.
    const std::string z01_folder =
        std::string(c.zip_folder) == "disk" ? disks.disk : disks.temp / "DISK1";
    fs::create_directories(z01_folder);
    fs::copy_file(made_ + "/GAME.z01", z01_folder + "/GAME.z01");
    fs::create_directories(disks.temp / c.zip_folder);
    fs::copy_file(made_ + "/GAME.ZIP", (disks.temp / c.zip_folder) + "/GAME.ZIP");
    disks.disk = z01_folder;
    std::string output;
    ScriptedAnswers answers;
    EXPECT_EQ(RunLine(disks, std::string("PKUNZIP A:") + c.opened, &output, &answers), 0)
        << c.name << output;
    EXPECT_EQ(Files(disks.dest), flat_) << c.name << output;
    EXPECT_EQ(RunLine(disks, std::string("PKUNZIP -v A:") + c.opened, &output, &answers), 0)
        << c.name << output;
    EXPECT_NE(output.find("R.BIN"), std::string::npos) << c.name << output;
    // The listing shows the stored folder with a DOS backslash, though unpacking drops it. The
    // front end's listing below shows the same member with a forward slash.
    EXPECT_NE(output.find("DOCS\\T.TXT"), std::string::npos) << c.name << output;
    EXPECT_EQ(RunLine(disks, std::string("PKUNZIP -t A:") + c.opened, &output, &answers), 0)
        << c.name << output;
    EXPECT_EQ(answers.asked(), 0) << c.name << output;

    // The front end, given the host path of the same file.
    const std::string out = disks.temp / "front";
    std::ostringstream o, e;
    const std::string file = z01_folder + "/" + c.opened;
    // The volume was copied as GAME.z01, while the front end gets a host path whose case may
    // matter. Where the host tells case apart, the file is renamed to the spelling under test.
    if (!fs::exists(file)) fs::rename(z01_folder + "/GAME.z01", file);
    EXPECT_EQ(RunFrontEnd({"x", file, "-d", out}, o, e, answers), 0) << c.name << o.str() << e.str();
    EXPECT_EQ(Files(out), Files(reference_)) << c.name << o.str() << e.str();
    // Fresh streams, so the name looked for can only come from the listing and not from the
    // unpacking before it.
    std::ostringstream lo, le;
    EXPECT_EQ(RunFrontEnd({"l", file}, lo, le, answers), 0) << c.name << lo.str() << le.str();
    EXPECT_NE(lo.str().find("DOCS/T.TXT"), std::string::npos) << c.name << lo.str();
    std::ostringstream to, te;
    EXPECT_EQ(RunFrontEnd({"t", file}, to, te, answers), 0) << c.name << to.str() << te.str();
    EXPECT_EQ(answers.asked(), 0) << c.name << e.str();
  }
}

TEST_F(ZipVolumesTest, OpenedFromAnEarlierDiskTheLastIsAskedFor) {
  Put("GAME.z01", disks_.disk, "GAME.z01");
  // A single Esc as the answer: the run must stop after one question, with exit code 1 and nothing
  // unpacked.
  ScriptedAnswers answers({"\x1b"});
  std::string output;
  EXPECT_EQ(RunLine(disks_, "PKUNZIP A:GAME.Z01", &output, &answers), 1) << output;
  EXPECT_EQ(answers.asked(), 1);
  EXPECT_NE(output.find("Insert the disk with GAME.ZIP and press Enter (Esc to stop)"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("GAME.Z01 is a disk of a split archive whose directory is on its last "
                        "disk, GAME.ZIP, which is not there."),
            std::string::npos)
      << output;
  EXPECT_TRUE(TreeOf(disks_.dest).empty()) << output;

  // Put in when asked: read whole.
  class InsertsTheLastDisk : public archives::AnswerSource {
   public:
    InsertsTheLastDisk(std::string from, std::string to) : from_(from), to_(to) {}
    std::optional<std::string> ReadLine() override {
      ++asked;
      fs::copy_file(from_, to_);
      return "";
    }
    int asked = 0;

   private:
    std::string from_, to_;
  };
  InsertsTheLastDisk inserts(made_ + "/GAME.ZIP", disks_.disk + "/GAME.ZIP");
  EXPECT_EQ(RunLine(disks_, "PKUNZIP A:GAME.Z01", &output, &inserts), 0) << output;
  EXPECT_EQ(inserts.asked, 1);
  EXPECT_EQ(Files(disks_.dest), flat_) << output;

  // Beside an archive of that name that is not split: not read for it.
  Disks other;
  Put("GAME.z01", other.disk, "GAME.z01");
  // A complete archive of its own with just A.TXT in it. It has the name of the missing last
  // volume but doesn't belong to the set, so it must be refused and its member not unpacked
  // either.
  ASSERT_TRUE(Shell(disks_.temp / "src", "zip -q '" + other.disk + "/GAME.ZIP' A.TXT"));
  EXPECT_EQ(RunLine(other, "PKUNZIP A:GAME.Z01", &output), 1) << output;
  EXPECT_NE(output.find("GAME.Z01 is a disk of a split archive, and GAME.ZIP beside it is not its "
                        "last disk."),
            std::string::npos)
      << output;
  EXPECT_TRUE(TreeOf(other.dest).empty()) << output;
}

TEST_F(ZipVolumesTest, AMissingDiskIsAskedForAndEscLeavesTheArchiveUnread) {
  // Only the last volume is present. It holds the directory and all of T.TXT's data, yet after Esc
  // not even that member may be written.
  Put("GAME.ZIP", disks_.disk, "GAME.ZIP");
  ScriptedAnswers answers({"\x1b"});
  std::string output;
  EXPECT_EQ(RunLine(disks_, "PKUNZIP A:GAME.ZIP", &output, &answers), 1) << output;
  EXPECT_EQ(answers.asked(), 1);
  EXPECT_NE(output.find("Insert the disk with GAME.Z01 and press Enter (Esc to stop)"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("GAME.ZIP spans several disks."), std::string::npos) << output;
  EXPECT_TRUE(TreeOf(disks_.dest).empty());
}

TEST_F(ZipVolumesTest, ADamagedDiskCostsOnlyTheMembersOnIt) {
  struct Case {
    const char* name;
    // Gets the folder with the copied volumes and changes one of them in place.
    std::function<void(const std::string& disk)> damage;
    std::string message;
  };
  const Case cases[] = {
      {"a byte of a member's data flipped",
       [](const std::string& disk) {
         std::string bytes = *ReadFile(disk + "/GAME.z01");
         // A.TXT and the headers take up far less than 30000 bytes and R.BIN fills the rest of
         // this volume, so the offset falls in its data. One flipped bit leaves all sizes alone
         // but breaks the match with the stored CRC-32.
         bytes[30000] = static_cast<char>(bytes[30000] ^ 0x01);  // inside R.BIN's data
         WriteFile(disk + "/GAME.z01", bytes);
       },
       "R.BIN"},
      {"a directory entry naming a disk past the last",
       [](const std::string& disk) {
         std::string bytes = *ReadFile(disk + "/GAME.ZIP");
         const std::size_t entry = bytes.find(std::string("PK\x01\x02", 4));
         // The search starts at the first directory entry, so it finds the name in the directory.
         // Searching backwards from there gives the signature of R.BIN's own entry and not that of
         // A.TXT.
         const std::size_t r = bytes.find("R.BIN", entry);
         ASSERT_NE(r, std::string::npos);
         // R.BIN's entry: the one whose name is at offset 46 of it.
         std::size_t at = bytes.rfind(std::string("PK\x01\x02", 4), r);
         // Offset 34 is the low byte of the number of the disk where the member starts. Disks
         // count from 0, so this set of two has 0 and 1, and 9 lies past the end.
         bytes[at + 34] = 9;
         WriteFile(disk + "/GAME.ZIP", bytes);
       },
       "R.BIN"},
  };
  for (const Case& c : cases) {
    Disks disks;
    fs::copy_file(made_ + "/GAME.z01", disks.disk + "/GAME.z01");
    fs::copy_file(made_ + "/GAME.ZIP", disks.disk + "/GAME.ZIP");
    c.damage(disks.disk);
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:GAME.ZIP", &output), 1) << c.name << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.name << output;
    // T.TXT comes after R.BIN in the archive, so its presence shows that unpacking went on past
    // the failure. R.BIN itself must not be left behind, not even in part.
    EXPECT_EQ(TreeOf(disks.dest), (std::set<std::string>{"A.TXT", "T.TXT"})) << c.name << output;
    for (const char* name : {"A.TXT", "T.TXT"}) {
      EXPECT_EQ(*ReadFile(disks.dest + "/" + name), flat_[name]) << c.name;
    }
    EXPECT_EQ(RunLine(disks, "PKUNZIP -t A:GAME.ZIP", &output), 1) << c.name << output;
  }
}

}  // namespace
}  // namespace cmd
