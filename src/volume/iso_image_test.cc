#include "volume/iso_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "base/ascii.h"
#include "volume/image_tree.h"
#include "test_support/volume_test_util.h"

namespace volume {
namespace {

const std::string kReadme = "On the CD.\r\n";
const std::string kGame(70000, 'z');  // several sectors

class IsoImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("xorriso")) GTEST_SKIP() << "xorriso not installed";
    WriteFile(dir_ / "cd/README.TXT", kReadme);
    WriteFile(dir_ / "cd/NOEXT", "plain");
    WriteFile(dir_ / "cd/DISKS/DISK01/GAME.EXE", kGame);
    WriteFile(dir_ / "cd/DISKS/DISK01/-DIRLIST", "GAME.EXE  a game\r\n");
  }
  std::string Make() {
    std::string iso = dir_ / "cd.iso";
    EXPECT_TRUE(RunQuietly("xorriso -as mkisofs -iso-level 1 -o " + Quote(iso) + " " +
                           Quote(dir_ / "cd")));
    return iso;
  }
  Scratch dir_;
};

TEST_F(IsoImageTest, NamesFoldersAndFiles) {
  int error = 0;
  std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(Make()), &error);
  ASSERT_NE(v, nullptr) << error;
  EXPECT_EQ(v->kind(), VolumeKind::kCdImage);
  // ";1" and the "." of a name without extension are dropped.
  EXPECT_EQ(Names(*v, ""), (std::vector<std::string>{"DISKS/", "NOEXT", "README.TXT"}));
  // xorriso adds Rock Ridge names: "-DIRLIST" as given, not the stored "_DIRLIST".
  EXPECT_EQ(Names(*v, "DISKS/DISK01"), (std::vector<std::string>{"-DIRLIST", "GAME.EXE"}));
  std::string bytes;
  EXPECT_EQ(ReadWhole(*v, "README.TXT", bytes), 0);
  EXPECT_EQ(bytes, kReadme);
  EXPECT_EQ(ReadWhole(*v, "NOEXT", bytes), 0);
  EXPECT_EQ(bytes, "plain");
  EXPECT_EQ(ReadWhole(*v, "DISKS/DISK01/GAME.EXE", bytes), 0);
  EXPECT_EQ(bytes, kGame);
  EXPECT_EQ(v->MakeDirectory("NEW").error(), kWriteProtected);
  EXPECT_EQ(v->Stat("DISKS/NOPE").error(), 2);
}

// Only the descriptors, the folders on the way and the file are read.
TEST_F(IsoImageTest, OpeningOneFileReadsLittleOfTheImage) {
  WriteFile(dir_ / "cd/FILLER.DAT", std::string(8 << 20, 'f'));
  std::string iso = Make();
  base::Result<std::shared_ptr<File>> opened_host = OpenHostFile(iso);
  ASSERT_TRUE(opened_host.ok());
  std::shared_ptr<File> host_file = *opened_host;
  auto counting = std::make_shared<CountingFile>(host_file);
  int error = 0;
  std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(counting), &error);
  ASSERT_NE(v, nullptr);
  std::string bytes;
  ASSERT_EQ(ReadWhole(*v, "README.TXT", bytes), 0);
  EXPECT_LT(counting->read(), 64u * 1024) << "of " << counting->size();
}

// "name" for an entry without a short name, "name=SHORT" with one; folders
// end in "/".
std::vector<std::string> NamesAndShortNames(const Volume& v, const std::string& relative) {
  std::vector<host::DirEntry> entries;
  std::vector<std::string> names;
  if (!v.List(relative, entries).ok()) return {"(error)"};
  for (const host::DirEntry& e : entries) {
    names.push_back(e.name + (e.kind == host::EntryKind::kDirectory ? "/" : "") +
                    (e.short_name.empty() ? "" : "=" + e.short_name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A CD as mastered today: long names in every folder, read as a Linux
// mount shows them (Rock Ridge, else Joliet), each with its primary name.
class MasteredCdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("xorriso") || !HaveProgram("genisoimage")) {
      GTEST_SKIP() << "xorriso or genisoimage not installed";
    }
    WriteFile(dir_ / "cd/readme.txt", "r");
    WriteFile(dir_ / "cd/Some Long Name.txt", "long");
    WriteFile(dir_ / "cd/DISK01/-dirlist", "GAME.EXE  a game\r\n");
    WriteFile(dir_ / "cd/DISK01/GAME.EXE", "MZ");
    WriteFile(dir_ / "cd/Shareware Games/ZAP.ZIP", "PK");
    WriteFile(dir_ / "cd/Arcade Classics/PONG.ZIP", "PK");
  }
  Scratch dir_;
};

TEST_F(MasteredCdTest, NamesAsMountedWithPrimaryNamesBeside) {
  const std::vector<std::string> rock_ridge = {
      "Arcade Classics/=ARCADE_C", "DISK01/", "Shareware Games/=SHAREWAR",
      "Some Long Name.txt=SOME_LON.TXT", "readme.txt=README.TXT"};
  const std::vector<std::string> rock_ridge_31 = {
      "Arcade Classics/=ARCADE_CLASSICS", "DISK01/", "Shareware Games/=SHAREWARE_GAMES",
      "Some Long Name.txt=SOME_LONG_NAME.TXT", "readme.txt=README.TXT"};
  const std::vector<std::string> primary = {"ARCADE_C/", "DISK01/", "README.TXT", "SHAREWAR/",
                                            "SOME_LON.TXT"};
  struct Case {
    const char* command;
    std::vector<std::string> root;
    const char* catalogue;  // the name of DISK01's catalogue
  } cases[] = {
      // xorriso writes Rock Ridge whether asked or not.
      {"xorriso -as mkisofs", rock_ridge, "-dirlist=_DIRLIST"},
      {"xorriso -as mkisofs -R", rock_ridge, "-dirlist=_DIRLIST"},
      {"xorriso -as mkisofs -J", rock_ridge, "-dirlist=_DIRLIST"},
      {"xorriso -as mkisofs -R -J", rock_ridge, "-dirlist=_DIRLIST"},
      {"xorriso -as mkisofs -iso-level 1", rock_ridge, "-dirlist=_DIRLIST"},
      {"xorriso -as mkisofs -iso-level 2", rock_ridge_31, "-dirlist=_DIRLIST"},
      {"xorriso -as mkisofs -iso-level 3", rock_ridge_31, "-dirlist=_DIRLIST"},
      {"xorriso -as mkisofs -relaxed-filenames",
       {"Arcade Classics/=ARCADE C", "DISK01/", "Shareware Games/=SHAREWAR",
        "Some Long Name.txt=SOME LON.TXT", "readme.txt=README.TXT"},
       "-dirlist=-DIRLIST"},
      // Plain ISO 9660 names only.
      {"genisoimage -quiet", primary, "_DIRLIST"},
      // Joliet without Rock Ridge: names paired with the primary records.
      {"genisoimage -quiet -J", rock_ridge, "-dirlist=_DIRLIST"},
      {"genisoimage -quiet -R -J", rock_ridge, "-dirlist=_DIRLIST"},
      {"genisoimage -quiet -R", rock_ridge, "-dirlist=_DIRLIST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string iso = dir_ / "cd.iso";
    ASSERT_TRUE(RunQuietly(std::string(c.command) + " -o " + Quote(iso) + " " + Quote(dir_ / "cd")));
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(iso), &error);
    ASSERT_NE(v, nullptr) << error;
    EXPECT_EQ(NamesAndShortNames(*v, ""), c.root);
    std::vector<std::string> disk = {c.catalogue, "GAME.EXE"};
    std::sort(disk.begin(), disk.end());
    EXPECT_EQ(NamesAndShortNames(*v, "DISK01"), disk);
    // Paths use the names the listing gives, in every folder.
    const std::string catalogue = std::string(c.catalogue).substr(0, std::string(c.catalogue).find('='));
    std::string bytes;
    EXPECT_EQ(ReadWhole(*v, "DISK01/" + catalogue, bytes), 0);
    EXPECT_EQ(bytes, "GAME.EXE  a game\r\n");
    auto folder = [&](char first) {
      for (const std::string& name : c.root) {
        if (base::AsciiUpper(name[0]) == first) return name.substr(0, name.find('/'));
      }
      return std::string();
    };
    const std::string games = folder('S');
    EXPECT_EQ(ReadWhole(*v, games + "/ZAP.ZIP", bytes), 0);
    EXPECT_EQ(bytes, "PK");
    const std::string arcade = folder('A');
    EXPECT_EQ(ReadWhole(*v, arcade + "/PONG.ZIP", bytes), 0);
  }
}

// A Rock Ridge name too long for its directory record goes on in a
// continuation area.
TEST_F(MasteredCdTest, RockRidgeNameContinuedInAContinuationArea) {
  const std::string long_name = std::string(200, 'n') + " the end.txt";
  WriteFile(dir_ / ("cd/" + long_name), "far");
  const std::string iso = dir_ / "cd.iso";
  ASSERT_TRUE(RunQuietly("xorriso -as mkisofs -R -o " + Quote(iso) + " " + Quote(dir_ / "cd")));
  // The image holds a CE entry (signature, length 28, version 1).
  ASSERT_NE(ReadFile(iso)->find(std::string("CE\x1c\x01", 4)), std::string::npos);
  int error = 0;
  std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(iso), &error);
  ASSERT_NE(v, nullptr) << error;
  std::vector<std::string> names = Names(*v, "");
  EXPECT_NE(std::find(names.begin(), names.end(), long_name), names.end());
  std::string bytes;
  EXPECT_EQ(ReadWhole(*v, long_name, bytes), 0);
  EXPECT_EQ(bytes, "far");
}

// Where a CD holds both, the Rock Ridge name is the one read: Joliet cuts
// a name at 64 characters, Rock Ridge keeps it whole.
TEST_F(MasteredCdTest, RockRidgeNamesWinOverJoliet) {
  const std::string long_name =
      "A long file name that Joliet has to cut somewhere past sixty four characters.txt";
  WriteFile(dir_ / ("cd/" + long_name), "far");
  for (const char* command : {"xorriso -as mkisofs -R -J", "genisoimage -quiet -R -J"}) {
    SCOPED_TRACE(command);
    const std::string iso = dir_ / "cd.iso";
    ASSERT_TRUE(RunQuietly(std::string(command) + " -o " + Quote(iso) + " " + Quote(dir_ / "cd")));
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(iso), &error);
    ASSERT_NE(v, nullptr) << error;
    std::vector<std::string> names = Names(*v, "");
    EXPECT_NE(std::find(names.begin(), names.end(), long_name), names.end())
        << ::testing::PrintToString(names);
    std::string bytes;
    EXPECT_EQ(ReadWhole(*v, long_name, bytes), 0);
    EXPECT_EQ(bytes, "far");
  }
}

TEST_F(IsoImageTest, DamagedImagesFailCleanly) {
  const std::string clean = *ReadFile(Make());
  // The record of a name: its identifier is at byte 33 of the record.
  auto record_of = [](const std::string& b, const std::string& id) {
    return b.find(id) - 33;
  };
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* file;
    int error;
  } cases[] = {
      {"extent past the image",
       [&](std::string& b) { Poke32(b, record_of(b, "README.TXT;1") + 2, 0x00FFFFFF); },
       "README.TXT", kReadFault},
      {"size past the image",
       [&](std::string& b) { Poke32(b, record_of(b, "README.TXT;1") + 10, 0x7FFFFFFF); },
       "README.TXT", kReadFault},
      {"record longer than its sector",
       [&](std::string& b) { b[record_of(b, "NOEXT.;1")] = static_cast<char>(250); },
       "README.TXT", 2},
      {"folder that points at the root",
       [&](std::string& b) {
         std::size_t root = static_cast<unsigned char>(b[16 * 2048 + 156 + 2]) |
                            static_cast<unsigned char>(b[16 * 2048 + 156 + 3]) << 8;
         Poke32(b, record_of(b, "DISK01") + 2, static_cast<std::uint32_t>(root));
       },
       "DISKS/DISK01/GAME.EXE", 3},
      {"image cut short inside a file",
       [&](std::string& b) {
         std::size_t game = record_of(b, "GAME.EXE;1");
         b.resize((Peek16(b, game + 2) | Peek16(b, game + 4) << 16) * 2048 + 100);
       },
       "DISKS/DISK01/GAME.EXE", kReadFault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = clean;
    c.damage(bytes);
    int error = 0;
    std::unique_ptr<Volume> v =
        TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(bytes)), &error);
    ASSERT_NE(v, nullptr) << error;
    std::string data;
    EXPECT_EQ(ReadWhole(*v, c.file, data), c.error);
    Names(*v, "");
    Names(*v, "DISKS");
  }
}

// A folder record may not run over the end of its sector: a record that does
// is damage, and the name it holds is not taken. The folder here spans
// several sectors, so the record still ends inside the folder's bytes.
TEST_F(IsoImageTest, ARecordCrossingItsSectorIsNotTaken) {
  for (int i = 1; i <= 120; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.TXT", i);
    WriteFile(dir_ / (std::string("cd/MANY/") + name), "x");
  }
  std::string bytes = *ReadFile(Make());
  constexpr std::size_t kSector = 2048;
  const std::size_t first = bytes.find("F001.TXT;1") - 33;
  // The records of the folder's first sector, one after another, up to the
  // padding that fills the rest of it.
  std::size_t at = first / kSector * kSector, last = 0;
  while (at % kSector + 34 <= kSector && bytes[at] != 0) {
    last = at;
    at += static_cast<unsigned char>(bytes[at]);
  }
  const std::string id = bytes.substr(last + 33, static_cast<unsigned char>(bytes[last + 32]));
  ASSERT_EQ(id.substr(0, 1), "F") << id;
  const std::string name = id.substr(0, id.find(';'));
  const std::size_t crossing = kSector - last % kSector + 40;
  ASSERT_LE(crossing, 255u);
  int error = 0;
  {
    std::unique_ptr<Volume> v =
        TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(bytes)), &error);
    ASSERT_NE(v, nullptr);
    std::vector<std::string> names = Names(*v, "MANY");
    ASSERT_EQ(names.size(), 120u);
  }
  bytes[last] = static_cast<char>(crossing);
  std::unique_ptr<Volume> v =
      TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(bytes)), &error);
  ASSERT_NE(v, nullptr);
  std::vector<std::string> names = Names(*v, "MANY");
  EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
  std::string data;
  EXPECT_EQ(ReadWhole(*v, "MANY/" + name, data), 2) << name;
}

// Joliet names pair with primary records as mounted CDs show them: a file
// by its extent and size, a folder by the same name, the folders left in
// the order of the Joliet folder; a Joliet folder's own names come from
// the Joliet tree below it.
TEST(HandIsoTest, JolietNamesPairByExtentThenNameThenOrder) {
  HandIso iso(40);
  iso.Put(30, "one");
  iso.Put(31, "two");
  const auto u = HandIso::Ucs2;
  iso.PutFolder(21, 20, {{"INNER.TXT;1", 31, 3, false, ""}});
  iso.PutFolder(22, 20, {});
  iso.PutFolder(20, 20,
                {{"FILE.TXT;1", 30, 3, false, ""},
                 {"OTHER", 22, HandIso::kSector, true, ""},
                 {"SUBDIR", 21, HandIso::kSector, true, ""},
                 {"TWO.TXT;1", 31, 3, false, ""}});
  iso.SetRoot(20, HandIso::kSector);
  iso.PutFolder(26, 25, {{u("Inner File.txt;1"), 31, 3, false, ""}});
  iso.PutFolder(27, 25, {});
  iso.PutFolder(25, 25,
                {{u("Another Folder"), 27, HandIso::kSector, true, ""},
                 {u("Second.txt;1"), 31, 3, false, ""},
                 {u("SubDir"), 26, HandIso::kSector, true, ""},
                 {u("The First File.txt;1"), 30, 3, false, ""}});
  iso.SetJolietRoot(25, HandIso::kSector);
  int error = 0;
  std::unique_ptr<Volume> v =
      TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(iso.bytes())), &error);
  ASSERT_NE(v, nullptr) << error;
  EXPECT_EQ(NamesAndShortNames(*v, ""),
            (std::vector<std::string>{"Another Folder/=OTHER", "Second.txt=TWO.TXT",
                                      "SubDir/=SUBDIR", "The First File.txt=FILE.TXT"}));
  EXPECT_EQ(NamesAndShortNames(*v, "SubDir"),
            (std::vector<std::string>{"Inner File.txt=INNER.TXT"}));
}

}  // namespace
}  // namespace volume
