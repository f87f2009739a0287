// ZIP extraction through the interpreter: archives made by Debian's zip at
// test time, self-extractor stubs, and hostile archives built byte by byte.
#include <gtest/gtest.h>
#include <zlib.h>


#include "test_support/cmd_test_util.h"
#include "cmd/interpreter.h"

namespace cmd {
namespace {

using test::Disks;
using test::ReadFile;
using test::ScriptedAnswers;
using test::TreeOf;
using test::RunLine;
using test::WriteFile;

const std::string kText1 = "Install me.\r\nA small text file.\r\n";
const std::string kText2 = std::string(20000, 'x') + "the end\r\n";

std::string Le16(unsigned v) { return {char(v & 0xFF), char(v >> 8 & 0xFF)}; }
std::string Le32(std::uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }

std::uint32_t Crc(const std::string& data) {
  return crc32(0, reinterpret_cast<const Bytef*>(data.data()), data.size());
}

std::string RawDeflate(const std::string& data) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(data.size() + 1024, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = data.size();
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = out.size();
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// One member of a hand-built archive.
struct Raw {
  std::string name;
  std::string packed;  // the data as stored
  std::uint32_t size;  // declared unpacked size
  std::uint32_t crc;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint16_t made_by = 20;
  std::uint32_t attributes = 0;
  std::string extra = "";  // the central entry's extra field
};

Raw Stored(const std::string& name, const std::string& data) {
  return {name, data, static_cast<std::uint32_t>(data.size()), Crc(data)};
}

Raw Deflated(const std::string& name, const std::string& data) {
  Raw m{name, RawDeflate(data), static_cast<std::uint32_t>(data.size()), Crc(data)};
  m.method = 8;
  return m;
}

// Local headers and data, then the central directory; `alias` adds a
// second central entry that points at member 0's local header.
std::string BuildZip(const std::vector<Raw>& members, bool alias = false) {
  std::string image, central;
  std::vector<std::uint32_t> offsets;
  for (const Raw& m : members) {
    offsets.push_back(image.size());
    image += Le32(0x04034b50) + Le16(20) + Le16(m.flags) + Le16(m.method) +
             Le16(0) + Le16(0x5A21) + Le32(m.crc) + Le32(m.packed.size()) +
             Le32(m.size) + Le16(m.name.size()) + Le16(0) + m.name + m.packed;
  }
  auto entry = [&](const Raw& m, std::uint32_t offset, const std::string& name) {
    central += Le32(0x02014b50) + Le16(m.made_by) + Le16(20) + Le16(m.flags) +
               Le16(m.method) + Le16(0) + Le16(0x5A21) + Le32(m.crc) +
               Le32(m.packed.size()) + Le32(m.size) + Le16(name.size()) +
               Le16(m.extra.size()) + Le16(0) + Le16(0) + Le16(0) + Le32(m.attributes) +
               Le32(offset) + name + m.extra;
  };
  for (std::size_t i = 0; i < members.size(); ++i) entry(members[i], offsets[i], members[i].name);
  std::size_t count = members.size();
  if (alias) {
    entry(members[0], offsets[0], "ALIAS.TXT");
    ++count;
  }
  std::uint32_t cd_offset = image.size();
  image += central;
  image += Le32(0x06054b50) + Le16(0) + Le16(0) + Le16(count) + Le16(count) +
           Le32(central.size()) + Le32(cd_offset) + Le16(0);
  return image;
}

class ZipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::HaveTool("zip")) GTEST_SKIP() << "zip is not installed";
  }
  // README.TXT, BIG.TXT and DOCS/MANUAL.TXT in a source folder.
  std::string MakeSources() {
    std::string src = disks_.temp / "src";
    WriteFile(src + "/README.TXT", kText1);
    WriteFile(src + "/BIG.TXT", kText2);
    WriteFile(src + "/DOCS/MANUAL.TXT", kText1 + kText2);
    return src;
  }
  Disks disks_;
};

TEST_F(ZipTest, ExtractsArchivesMadeByZip) {
  struct Case {
    const char* name;
    std::string zip_options;
  };
  const Case cases[] = {{"stored", "-0"}, {"deflated", "-9"}};
  for (const Case& c : cases) {
    Disks disks;
    std::string src = disks.temp / "src";
    WriteFile(src + "/README.TXT", kText1);
    WriteFile(src + "/BIG.TXT", kText2);
    WriteFile(src + "/DOCS/MANUAL.TXT", kText1 + kText2);
    ASSERT_TRUE(test::Shell(src, "zip -r " + c.zip_options + " '" + disks.disk +
                                     "/GAME.ZIP' README.TXT BIG.TXT DOCS"));
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:GAME.ZIP", &output), 0) << c.name << output;
    EXPECT_EQ(ReadFile(disks.dest + "/README.TXT"), kText1) << c.name;
    EXPECT_EQ(ReadFile(disks.dest + "/BIG.TXT"), kText2) << c.name;
    // Stored folders are not recreated: the file lands under its name.
    EXPECT_EQ(ReadFile(disks.dest + "/MANUAL.TXT"), kText1 + kText2) << c.name;
    EXPECT_EQ(TreeOf(disks.dest), (std::set<std::string>{"README.TXT", "BIG.TXT", "MANUAL.TXT"}))
        << c.name;
    EXPECT_NE(output.find("3 file(s) extracted."), std::string::npos) << c.name << output;
  }
}

TEST_F(ZipTest, SelfExtractingProgramWithStub) {
  std::string src = MakeSources();
  ASSERT_TRUE(test::Shell(src, "zip -9 plain.zip README.TXT BIG.TXT"));
  std::string zip = *ReadFile(src + "/plain.zip");
  std::string stub = "MZ" + std::string(3000, '\x90') + "PK not a header";
  WriteFile(src + "/adjusted.exe", stub + zip);
  ASSERT_TRUE(test::Shell(src, "zip -A adjusted.exe"));
  struct Case {
    const char* name;
    std::string image;
  };
  const Case cases[] = {
      {"stub, offsets not adjusted", stub + zip},
      {"stub, offsets adjusted by zip -A", *ReadFile(src + "/adjusted.exe")},
  };
  for (const Case& c : cases) {
    Disks disks;
    WriteFile(disks.disk + "/SETUP@.EXE", c.image);
    std::string output;
    EXPECT_EQ(RunLine(disks, "A:SETUP@.EXE", &output), 0) << c.name << output;
    EXPECT_EQ(ReadFile(disks.dest + "/README.TXT"), kText1) << c.name;
    EXPECT_EQ(ReadFile(disks.dest + "/BIG.TXT"), kText2) << c.name;
  }
  ASSERT_NE(cases[0].image, cases[1].image);  // zip -A did change the offsets
}

TEST_F(ZipTest, HostileMembersWriteNothingOutside) {
  Raw link = Stored("LINK", "/etc/passwd");
  link.made_by = 3 << 8;
  link.attributes = 0120777u << 16;
  Raw crc_bad = Stored("BADCRC.TXT", kText1);
  crc_bad.crc ^= 1;
  Raw encrypted = Stored("SECRET.TXT", kText1);
  encrypted.flags = 1;
  Raw cut = Deflated("CUT.TXT", kText2);
  cut.packed.resize(cut.packed.size() / 2);
  Raw past = Deflated("PAST.TXT", kText2);
  past.size = 100;
  past.crc = Crc(kText2.substr(0, 100));
  Raw unknown = Stored("NEW.TXT", kText1);
  unknown.method = 77;
  struct Case {
    const char* name;
    std::vector<Raw> members;
    bool alias;
    std::string message;
  };
  const Case cases[] = {
      {"dotdot slash", {Stored("../../evil.txt", kText1)}, false,
       "Skipped: ..\\..\\evil.txt ('..' in the path)"},
      {"dotdot backslash", {Stored("..\\evil.txt", kText1)}, false,
       "Skipped: ..\\evil.txt ('..' in the path)"},
      {"absolute", {Stored("/tmp/evil.txt", kText1)}, false,
       "Skipped: \\tmp\\evil.txt (absolute path)"},
      {"drive letter", {Stored("C:\\evil.txt", kText1)}, false,
       "Skipped: C:\\evil.txt (drive letter in the name)"},
      {"escape sequence", {Stored("\x1b]2;x\x07.TXT", kText1)}, false,
       "Skipped: \u2190]2;x\u2022.TXT (control characters in the name)"},
      {"hidden name", {Stored(".bashrc", kText1)}, false, "Skipped: .bashrc (hidden name)"},
      {"hidden name in a folder", {Stored("HOME/.profile", kText1)}, false,
       "Skipped: HOME\\.profile (hidden name)"},
      {"name too long", {Stored(std::string(300, 'N'), kText1)}, false,
       "(name too long for this file system)"},
      {"symbolic link", {link}, false, "Skipped: LINK (a link or device entry)"},
      {"overlapping members", {Stored("BOMB.TXT", kText2)}, true,
       "(overlaps another member of the archive)"},
      {"crc mismatch", {crc_bad}, false, "Failed: BADCRC.TXT (CRC error; not kept)"},
      {"encrypted", {encrypted}, false, "Skipped: SECRET.TXT (encrypted)"},
      {"truncated data", {cut}, false, "Failed: CUT.TXT (data is truncated; not kept)"},
      {"inflates past its size", {past}, false,
       "Failed: PAST.TXT (inflates past its declared size; not kept)"},
      {"unknown method", {unknown}, false, "Skipped: NEW.TXT (unsupported method 77)"},
  };
  for (const Case& c : cases) {
    Disks disks;
    std::vector<Raw> members = c.members;
    members.push_back(Stored("GOOD.TXT", kText1));
    WriteFile(disks.disk + "/EVIL.ZIP", BuildZip(members, c.alias));
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:EVIL.ZIP", &output), 1) << c.name;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.name << "\n" << output;
    // Only the good member arrived, and only in the destination.
    std::set<std::string> expected = {"c", "c/GOOD.TXT", "disk", "disk/EVIL.ZIP"};
    EXPECT_EQ(TreeOf(disks.temp.path()), expected) << c.name << "\n" << output;
  }
}

TEST_F(ZipTest, FailedMemberLeavesOldFileIntact) {
  Raw crc_bad = Stored("VICTIM.TXT", kText2);
  crc_bad.crc ^= 0x8000;
  Raw cut = Deflated("VICTIM.TXT", kText2);
  cut.packed.resize(cut.packed.size() - 5);
  const Raw cases[] = {crc_bad, cut};
  for (const Raw& member : cases) {
    Disks disks;
    WriteFile(disks.disk + "/EVIL.ZIP", BuildZip({member}));
    WriteFile(disks.dest + "/VICTIM.TXT", "old contents");
    ScriptedAnswers yes({"y"});
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:EVIL.ZIP", &output, &yes), 1) << output;
    EXPECT_EQ(ReadFile(disks.dest + "/VICTIM.TXT"), "old contents") << output;
    EXPECT_EQ(TreeOf(disks.dest), std::set<std::string>{"VICTIM.TXT"}) << output;
  }
}

TEST_F(ZipTest, OverwritePromptAnswers) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    std::string readme, big;  // contents afterwards
    int asked;
    bool one_key = false;  // keys on a terminal, not lines
    int status = 0;
    std::string shows = "";  // in the output
  };
  const std::string stopped = "Stopped: 1 member(s) not extracted.\n";
  const Case cases[] = {
      {"yes replaces this one", {"y", "n"}, kText1, "old big", 2},
      {"no keeps it", {"n", "Y"}, "old readme", kText2, 2},
      {"all replaces the rest without asking", {"a"}, kText1, kText2, 1},
      {"end of input means no", {}, "old readme", "old big", 2},
      {"unclear answers ask again", {"maybe", "", "y", "y"}, kText1, kText2, 4},
      {"a typed-ahead extended key answers nothing", {std::string("\0y", 2), "n", "n"},
       "old readme", "old big", 3},
      // On a terminal: the key taken is shown; one that answers nothing is
      // passed over without asking again.
      {"a key answers at once", {"y", "n"}, kText1, "old big", 2, true, 0,
       "README.TXT exists. Overwrite (y/n/a)? y\n"},
      {"keys that answer nothing are passed over", {"x", "\r", std::string("\0H", 2), "n", "a"},
       "old readme", kText2, 5, true, 0, "README.TXT exists. Overwrite (y/n/a)? n\n  Kept"},
      {"Esc keeps it and stops", {"\x1b", "y"}, "old readme", "old big", 1, true, 1, stopped},
      {"Ctrl-C keeps it and stops", {"\x03", "y"}, "old readme", "old big", 1, true, 1, stopped},
      {"Esc in a line stops too", {"\x1b", "y"}, "old readme", "old big", 1, false, 1, stopped},
  };
  for (const Case& c : cases) {
    Disks disks;
    WriteFile(disks.disk + "/GAME.ZIP",
              BuildZip({Stored("README.TXT", kText1), Deflated("BIG.TXT", kText2)}));
    WriteFile(disks.dest + "/README.TXT", "old readme");
    WriteFile(disks.dest + "/BIG.TXT", "old big");
    ScriptedAnswers answers(c.answers, c.one_key);
    std::string output;
    EXPECT_EQ(RunLine(disks, "pkunzip a:game.zip", &output, &answers), c.status)
        << c.name << output;
    EXPECT_EQ(ReadFile(disks.dest + "/README.TXT"), c.readme) << c.name;
    EXPECT_EQ(ReadFile(disks.dest + "/BIG.TXT"), c.big) << c.name;
    EXPECT_EQ(answers.asked(), c.asked) << c.name;
    EXPECT_NE(output.find("README.TXT exists. Overwrite (y/n/a)? "), std::string::npos)
        << c.name;
    EXPECT_NE(output.find(c.shows), std::string::npos) << c.name << output;
    if (c.one_key) {
      // Asked once a file, whatever the keys.
      std::size_t questions = 0;
      for (std::size_t at = 0; (at = output.find("Overwrite", at)) != std::string::npos; ++at) {
        ++questions;
      }
      EXPECT_EQ(questions, c.status == 0 ? 2u : 1u) << c.name << output;
    }
  }
}

// The directory at the end of the archive, as damaged archives and other
// archivers leave it. Each image is hand-built (or made by zip), with the
// end record patched after.
TEST_F(ZipTest, DirectoryEdgeCases) {
  // The end record's fields, at their offsets from its start.
  auto patch16 = [](std::string& image, std::size_t field, unsigned value) {
    image.replace(image.size() - 22 + field, 2, Le16(value));
  };
  auto patch32 = [](std::string& image, std::size_t field, std::uint32_t value) {
    image.replace(image.size() - 22 + field, 4, Le32(value));
  };
  const std::vector<Raw> two = {Stored("GOOD.TXT", kText1), Deflated("BIG.TXT", kText2)};
  const std::string plain = BuildZip(two);
  std::string src = MakeSources();
  // A member read from standard input, of a size zip cannot know before:
  // a data descriptor and a ZIP64 end record; its name is "-".
  ASSERT_TRUE(test::Shell(src, "(zip -q - - < README.TXT > STREAM.ZIP)"));
  ASSERT_TRUE(test::Shell(src, "zip -q -fz FZ.ZIP README.TXT BIG.TXT"));
  Raw folder_by_attribute = Stored("DATA", "");
  folder_by_attribute.attributes = 0x10;
  Raw unix_folder = Stored("SAVES", "");
  unix_folder.made_by = 3 << 8;
  unix_folder.attributes = 040755u << 16;

  struct Case {
    const char* name;
    std::string image;
    int status;
    std::vector<std::string> messages;
    std::set<std::string> tree;
  };
  std::vector<Case> cases;
  auto with = [&](const char* name, auto change, int status, std::vector<std::string> messages,
                  std::set<std::string> tree) {
    std::string image = plain;
    change(image);
    cases.push_back({name, image, status, messages, tree});
  };
  const std::string damaged = "The archive's directory is damaged.";
  with("directory of size 0 with entries", [&](std::string& i) { patch32(i, 12, 0); }, 1,
       {"Extracting: GOOD.TXT", "Inflating: BIG.TXT", damaged}, {"GOOD.TXT", "BIG.TXT"});
  with("directory offset past the end", [&](std::string& i) { patch32(i, 16, 0x70000000); }, 1,
       {"Extracting: GOOD.TXT", "Inflating: BIG.TXT", damaged}, {"GOOD.TXT", "BIG.TXT"});
  with("entry count above the directory's", [&](std::string& i) {
         patch16(i, 8, 3);
         patch16(i, 10, 3);
       }, 1, {"Extracting: GOOD.TXT", "Inflating: BIG.TXT", damaged}, {"GOOD.TXT", "BIG.TXT"});
  with("entry count below the directory's", [&](std::string& i) {
         patch16(i, 8, 1);
         patch16(i, 10, 1);
       }, 1, {"Extracting: GOOD.TXT", "Inflating: BIG.TXT", damaged}, {"GOOD.TXT", "BIG.TXT"});
  with("ZIP64 field without a ZIP64 record", [&](std::string& i) { patch32(i, 16, 0xFFFFFFFF); },
       1, {"Extracting: GOOD.TXT", damaged}, {"GOOD.TXT", "BIG.TXT"});
  with("end record naming disk 1", [&](std::string& i) { patch16(i, 4, 1); }, 1,
       {"EVIL.ZIP spans several disks."}, {});
  with("directory on disk 1", [&](std::string& i) { patch16(i, 6, 1); }, 1,
       {"EVIL.ZIP spans several disks."}, {});
  with("an end record inside the comment", [&](std::string& i) {
         const std::string fake = "PK\x05\x06" + std::string(6, '\0') + Le16(1) + Le32(46) +
                                  Le32(0) + Le16(0);
         const std::string comment = "Call our board! " + fake + " 300-2400 baud";
         patch16(i, 20, comment.size());
         i += comment;
       }, 0, {"2 file(s) extracted."}, {"GOOD.TXT", "BIG.TXT"});
  cases.push_back({"ZIP64 end record of streaming zip", *ReadFile(src + "/STREAM.ZIP"), 0,
                   {"1 file(s) extracted."}, {"-"}});
  cases.push_back({"ZIP64 end record of zip -fz", *ReadFile(src + "/FZ.ZIP"), 0,
                   {"2 file(s) extracted."}, {"README.TXT", "BIG.TXT"}});
  cases.push_back({"folders by their attributes",
                   BuildZip({folder_by_attribute, unix_folder, Stored("GOOD.TXT", kText1)}), 0,
                   {"1 file(s) extracted."}, {"GOOD.TXT"}});
  cases.push_back({"a folder entry that holds data",
                   BuildZip({Stored("DOCS/", "not empty"), Stored("GOOD.TXT", kText1)}), 1,
                   {"Skipped: DOCS\\ (a folder entry that holds data)", "1 file(s) extracted, 1 failed."},
                   {"GOOD.TXT"}});
  cases.push_back({"no directory left at all", plain.substr(0, plain.find("PK\x01\x02")), 1,
                   {"Extracting: GOOD.TXT", "Inflating: BIG.TXT", damaged}, {"GOOD.TXT", "BIG.TXT"}});
  for (const Case& c : cases) {
    Disks disks;
    WriteFile(disks.disk + "/EVIL.ZIP", c.image);
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:EVIL.ZIP", &output), c.status) << c.name << "\n" << output;
    for (const std::string& message : c.messages) {
      EXPECT_NE(output.find(message), std::string::npos) << c.name << ": " << message << "\n" << output;
    }
    EXPECT_EQ(output.find("0 file(s) extracted."), std::string::npos) << c.name << "\n" << output;
    EXPECT_EQ(TreeOf(disks.dest), c.tree) << c.name << "\n" << output;
    for (const std::string& file : c.tree) {
      const std::string want = file == "BIG.TXT" ? kText2 : kText1;
      EXPECT_TRUE(ReadFile(disks.dest + "/" + file) == want) << c.name << " " << file;
    }
  }
}

// Names stored as UTF-8: flag bit 11, or a Unicode Path extra field whose
// CRC-32 matches the stored name. Host names are UTF-8, as stored; DOS
// sees CP437 (a short name for one CP437 cannot show).
TEST_F(ZipTest, Utf8Names) {
  auto unicode_path = [](const std::string& stored, const std::string& utf8, std::uint32_t crc) {
    (void)stored;
    std::string data = std::string(1, '\x01') + Le32(crc) + utf8;
    return Le16(0x7075) + Le16(data.size()) + data;
  };
  Raw flagged = Stored("CAF\xC3\x89.TXT", kText1);
  flagged.flags = 1 << 11;
  Raw not_utf8 = Stored("CAF\x90.TXT", kText1);  // 90h is É in CP437
  not_utf8.flags = 1 << 11;
  Raw with_path = Stored("CAFE.TXT", kText1);
  with_path.extra = unicode_path("CAFE.TXT", "CAF\xC3\x89.TXT", Crc("CAFE.TXT"));
  Raw stale_path = Stored("CAFE.TXT", kText1);
  stale_path.extra = unicode_path("CAFE.TXT", "OTHER.TXT", Crc("CAFE.TXT") ^ 1);
  Raw outside_cp437 = Stored("\xE6\x97\xA5\xE6\x9C\xAC.TXT", kText1);  // two CJK characters
  outside_cp437.flags = 1 << 11;
  struct Case {
    const char* name;
    Raw member;
    std::string host_name;
  };
  const Case cases[] = {
      {"flag bit 11", flagged, "CAF\xC3\x89.TXT"},
      {"flagged but not UTF-8: CP437", not_utf8, "CAF\xC3\x89.TXT"},
      {"Unicode Path extra field", with_path, "CAF\xC3\x89.TXT"},
      {"Unicode Path of another name", stale_path, "CAFE.TXT"},
      // Kept as stored: as "__.TXT" it would be one file with any other
      // two such characters.
      {"characters DOS cannot show", outside_cp437, "\xE6\x97\xA5\xE6\x9C\xAC.TXT"},
  };
  for (const Case& c : cases) {
    Disks disks;
    WriteFile(disks.disk + "/NAMES.ZIP", BuildZip({c.member}));
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:NAMES.ZIP", &output), 0) << c.name << "\n" << output;
    EXPECT_EQ(TreeOf(disks.dest), std::set<std::string>{c.host_name}) << c.name << "\n" << output;
  }
}

// Archives made on Linux by each maker: names and file times as unzip
// gives them (file names only, as PKUNZIP keeps them). The names are UTF-8
// on the host; the times are odd seconds, which only an extended timestamp
// keeps (a DOS time counts in steps of two).
TEST_F(ZipTest, ArchivesMadeOnLinuxUnpackAsUnzipUnpacksThem) {
  if (!test::HaveTool("unzip") || !test::HaveTool("python3")) GTEST_SKIP() << "needs unzip, python3";
  struct Maker {
    const char* name;
    std::string command;  // run in the source folder, makes ../A.ZIP
  };
  const Maker makers[] = {
      {"zip, C locale (bytes as they are)", "LC_ALL=C zip -q -r ../A.ZIP ."},
      {"zip, UTF-8 locale", "LC_ALL=C.UTF-8 zip -q -r ../A.ZIP ."},
      {"zip -UN=UTF8 (flag bit 11)", "LC_ALL=C.UTF-8 zip -q -r -UN=UTF8 ../A.ZIP ."},
      {"zip -X (no extended timestamp)", "LC_ALL=C zip -q -r -X ../A.ZIP ."},
      {"Python's zipfile (flag bit 11, DOS time only)",
       "python3 -c 'import zipfile, os\n"
       "with zipfile.ZipFile(\"../A.ZIP\", \"w\", zipfile.ZIP_DEFLATED) as z:\n"
       "  [z.write(os.path.join(d, f)) for d, _, fs in os.walk(\".\") for f in sorted(fs)]'"},
  };
  for (const Maker& maker : makers) {
    Disks disks;
    const std::string src = disks.temp / "src";
    WriteFile(src + "/\xC3\xBC" "ber.txt", kText1);              // über.txt
    WriteFile(src + "/caf\xC3\xA9 \xCE\xA9.txt", kText2);        // café Ω.txt
    WriteFile(src + "/d\xC3\xAFr/na\xC3\xAFve.TXT", kText1 + kText2);  // dïr/naïve.TXT
    WriteFile(src + "/PLAIN.TXT", "plain\r\n");
    ASSERT_TRUE(test::Shell(src, "touch -d '2001-02-03 04:05:07' * */*"));
    ASSERT_TRUE(test::Shell(src, maker.command)) << maker.name;
    ASSERT_TRUE(test::Shell(disks.temp.path(), "mv A.ZIP disk/A.ZIP"));
    const std::string theirs = disks.temp / "unzip";
    ASSERT_TRUE(test::Shell(disks.temp.path(), "mkdir unzip && LC_ALL=C.UTF-8 unzip -q -j disk/A.ZIP -d unzip"));
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:A.ZIP", &output), 0) << maker.name << "\n" << output;
    const auto want = test::FilesAndTimes(theirs);
    EXPECT_EQ(want.size(), 4u) << maker.name;
    EXPECT_TRUE(test::FilesAndTimes(disks.dest) == want) << maker.name << "\n" << output;
    EXPECT_NE(output.find("Inflating: \xC3\xBC" "ber.txt"), std::string::npos) << maker.name << output;
  }
}

// An extended timestamp gives the file's time when its flags say it holds
// the modification time (bit 0); otherwise the DOS date and time count.
TEST_F(ZipTest, ExtendedTimestampGivesTheFileTime) {
  const std::int64_t dos_time = base::UnixTimeFromDos(0x5A21, 0);  // what BuildZip stores
  const std::uint32_t unix_time = 981173107;                 // 2001-02-03 04:05:07 UTC
  const auto field = [](std::string data) { return Le16(0x5455) + Le16(data.size()) + data; };
  struct Case {
    const char* name;
    std::string extra;
    std::int64_t time;
  };
  const Case cases[] = {
      {"modification time", field("\x01" + Le32(unix_time)), unix_time},
      {"all three times", field("\x07" + Le32(unix_time) + Le32(1) + Le32(2)), unix_time},
      {"access time only", field("\x02" + Le32(unix_time)), dos_time},
      {"flags without the time", field("\x01"), dos_time},
      {"none", "", dos_time},
  };
  for (const Case& c : cases) {
    Disks disks;
    Raw member = Stored("TIME.TXT", kText1);
    member.extra = c.extra;
    WriteFile(disks.disk + "/TIME.ZIP", BuildZip({member}));
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:TIME.ZIP", &output), 0) << c.name << "\n" << output;
    const auto files = test::FilesAndTimes(disks.dest);
    ASSERT_EQ(files.count("TIME.TXT"), 1u) << c.name << "\n" << output;
    EXPECT_EQ(files.at("TIME.TXT").second, c.time) << c.name;
  }
}

// Who made the archive decides how a name that is valid UTF-8 reads: as
// UTF-8 from Unix, as CP437 from DOS (where C3h BCh is "├╝"), and a name
// that is not UTF-8 is CP437 from either.
TEST_F(ZipTest, NamesReadByWhoMadeTheArchive) {
  constexpr std::uint16_t kDos = 0x0014, kUnix = 0x0314;
  struct Case {
    const char* name;
    std::string stored;
    std::uint16_t made_by;
    std::string host_name;
  };
  const Case cases[] = {
      {"DOS, CP437", "\x81" "BER.TXT", kDos, "\xC3\xBC" "BER.TXT"},
      {"DOS, bytes that are also UTF-8", "\xC3\xBC" "BER.TXT", kDos,
       "\xE2\x94\x9C\xE2\x95\x9D" "BER.TXT"},
      {"Unix, UTF-8", "\xC3\xBC" "ber.txt", kUnix, "\xC3\xBC" "ber.txt"},
      {"Unix, not UTF-8", "\x81" "ber.txt", kUnix, "\xC3\xBC" "ber.txt"},
  };
  for (const Case& c : cases) {
    Disks disks;
    Raw member = Stored(c.stored, kText1);
    member.made_by = c.made_by;
    WriteFile(disks.disk + "/NAMES.ZIP", BuildZip({member}));
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:NAMES.ZIP", &output), 0) << c.name << "\n" << output;
    EXPECT_EQ(TreeOf(disks.dest), std::set<std::string>{c.host_name}) << c.name << "\n" << output;
  }
}


// Bytes that the later methods' long reach shows: a pseudo-random block of
// 48 KB (no packer finds matches in it) sent twice, so the second copy is
// a match 48 KB back (past deflate's 32 KB window), then a long run of
// zeros (Deflate64's 16-bit match lengths).
std::string FarRepeats() {
  std::string block;
  std::uint32_t x = 12345;
  for (int i = 0; i < 48 * 1024; ++i) {
    x = x * 1103515245 + 12345;
    block += static_cast<char>(x >> 24);
  }
  return block + block + std::string(300000, '\0') + "end\r\n";
}

// Archives made by 7-Zip with the methods that came after the DOS
// archivers: each unpacks to the bytes it was made of, names its method in
// the listing, and a copy with one byte of its packed data changed fails
// with a reason and keeps nothing. PPMd has no decoder and is refused by
// name.
TEST_F(ZipTest, LaterMethodsUnpackAndNameThemselves) {
  if (!test::HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed";
  struct Case {
    const char* method;  // 7-Zip's -mm= word
    const char* listed;  // the listing's name for it
    bool decodes;
  };
  const Case cases[] = {{"Deflate64", "Deflate64", true},
                        {"BZip2", "BZip2", true},
                        {"LZMA", "LZMA", true},
                        {"PPMd", "PPMd", false}};
  const std::string far = FarRepeats();
  for (const Case& c : cases) {
    Disks disks;
    const std::string src = disks.temp / "src";
    WriteFile(src + "/README.TXT", kText1);
    WriteFile(src + "/FAR.BIN", far);
    ASSERT_TRUE(test::Shell(src, std::string("7zz a -tzip -mm=") + c.method + " '" + disks.disk +
                                     "/LATER.ZIP' README.TXT FAR.BIN"))
        << c.method;
    std::string listing;
    EXPECT_EQ(RunLine(disks, "PKUNZIP -v A:LATER.ZIP", &listing), 0) << c.method << listing;
    EXPECT_NE(listing.find(c.listed), std::string::npos) << c.method << listing;
    // Nothing here is encrypted: no member is marked so.
    EXPECT_EQ(listing.find(" *"), std::string::npos) << c.method << listing;
    std::string output;
    const int status = RunLine(disks, "PKUNZIP A:LATER.ZIP", &output);
    if (c.decodes) {
      EXPECT_EQ(status, 0) << c.method << output;
      EXPECT_EQ(ReadFile(disks.dest + "/README.TXT"), kText1) << c.method;
      EXPECT_TRUE(ReadFile(disks.dest + "/FAR.BIN") == far) << c.method;
    } else {
      EXPECT_NE(status, 0) << c.method << output;
      EXPECT_NE(output.find(std::string("Skipped: FAR.BIN (") + c.method +
                            " compression, not supported)"),
                std::string::npos)
          << c.method << output;
      EXPECT_EQ(TreeOf(disks.dest), std::set<std::string>{"README.TXT"}) << c.method << output;
      continue;
    }
    // One byte of FAR.BIN's packed data changed, well inside it.
    std::string image = ReadFile(disks.disk + "/LATER.ZIP").value_or("");
    const std::size_t at = image.find("FAR.BIN") + 7 + 4000;
    ASSERT_LT(at, image.size());
    image[at] = static_cast<char>(image[at] ^ 0x55);
    Disks damaged;
    WriteFile(damaged.disk + "/LATER.ZIP", image);
    EXPECT_NE(RunLine(damaged, "PKUNZIP A:LATER.ZIP", &output), 0) << c.method << output;
    EXPECT_NE(output.find("Failed: FAR.BIN ("), std::string::npos) << c.method << output;
    EXPECT_FALSE(TreeOf(damaged.dest).count("FAR.BIN")) << c.method << output;
    // Cut short inside FAR.BIN's data.
    Disks cut;
    WriteFile(cut.disk + "/LATER.ZIP", image.substr(0, at));
    EXPECT_NE(RunLine(cut, "PKUNZIP A:LATER.ZIP", &output), 0) << c.method << output;
    EXPECT_FALSE(TreeOf(cut.dest).count("FAR.BIN")) << c.method << output;
  }
}

// Encrypted members are listed with a '*' before their name and refused
// by name: traditional encryption and AES alike.
TEST_F(ZipTest, EncryptedMembersAreMarkedAndRefusedByName) {
  if (!test::HaveTool("7zz")) GTEST_SKIP() << "7zz is not installed";
  struct Case {
    const char* options;
    const char* refusal;
  };
  const Case cases[] = {{"-mem=ZipCrypto", "(encrypted)"}, {"-mem=AES256", "(encrypted with AES)"}};
  for (const Case& c : cases) {
    Disks disks;
    const std::string src = disks.temp / "src";
    WriteFile(src + "/SECRET.TXT", kText2);
    ASSERT_TRUE(test::Shell(src, std::string("7zz a -bso0 -tzip -pPASSWORD ") + c.options + " '" +
                                     disks.disk + "/LOCKED.ZIP' SECRET.TXT"));
    std::string listing;
    RunLine(disks, "PKUNZIP -v A:LOCKED.ZIP", &listing);
    EXPECT_NE(listing.find(" *SECRET.TXT"), std::string::npos) << c.options << listing;
    std::string output;
    EXPECT_EQ(RunLine(disks, "PKUNZIP A:LOCKED.ZIP", &output), 1) << output;
    EXPECT_NE(output.find(std::string("Skipped: SECRET.TXT ") + c.refusal), std::string::npos)
        << c.options << output;
    EXPECT_TRUE(TreeOf(disks.dest).empty()) << output;
  }
}

}  // namespace
}  // namespace cmd
