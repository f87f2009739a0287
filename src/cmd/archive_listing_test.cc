// The listing of every archive kind against what the Debian tools list of
// the same archive (unzip -v, lhasa v, nomarch -lv, arj v: names, sizes and
// CRCs), and one member read through it: bounded, CRC checked, damage told.
#include "archive/archive_listing.h"

#include "archive/archive_formats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "base/ascii.h"
#include "test_support/cmd_test_util.h"
#include "host/file_input.h"
#include "host/image_file.h"

namespace cmd {

using archives::ArchiveListing;
using archives::DecodeMember;
using archives::FindMember;
using archives::ListArchive;
using archives::ListedMember;
using archives::MemberBytes;
namespace {

using test::Shell;
using test::TempDir;
using test::WriteFile;

// The path is a string macro set by the build. The first test checks that the directory exists and
// leaves out the rows that need it when it does not, while the archives made on the spot are
// compared either way.
const std::string kCorpus = DISKMENU_CORPUS_DIR;

// The common shape of a member, from a tool's output or from our own listing, so that the two maps
// can be compared by name. ArjV leaves `crc` empty, and the comparison then passes over it.
struct Seen {
  std::uint64_t size = 0, packed = 0;
  std::optional<std::uint32_t> crc;  // when the tool shows it
};

base::Result<std::unique_ptr<host::FileInput>> OpenInput(const std::string& path) {
  base::Result<int> fd = host::OpenFileReadOnly(path);
  if (!fd.ok()) return fd.status();
  return host::FileInput::Adopt(*fd);
}

// Error output is dropped and the exit status ignored, so a tool that is not installed gives an
// empty text rather than an error here. The first test catches that by asserting that the
// reference map is not empty.
std::string Capture(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// Splits at white space, so the parsers below can take a column by its index only while member
// names hold no blanks.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Brings both sides to one spelling before they meet in a map: "DOCS\Guide.txt" and
// "docs/GUIDE.TXT" both become "DOCS/GUIDE.TXT".
std::string Key(std::string name) {
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  return base::AsciiUpper(name);
}

// Each tool's listing as name -> sizes (folders left out), parsed from the
// rows between its rules of dashes.
std::map<std::string, Seen> UnzipV(const std::string& path) {
  std::map<std::string, Seen> seen;
  int rules = 0;
  std::istringstream text(Capture("unzip -v '" + path + "'"));
  for (std::string line; std::getline(text, line);) {
    // The count is 1 from the rule under the headings to the rule above the totals, which makes it
    // 2, so neither headings nor totals are read as members.
    if (line.rfind("--------", 0) == 0) ++rules;
    std::vector<std::string> w = Words(line);
    // The first rule itself already has the count at 1 and must be dropped by its dashes, or
    // std::stoull would throw on it. A name ending in '/' is a folder.
    if (rules != 1 || w.size() < 8 || line.rfind("--", 0) == 0 || w[7].back() == '/') continue;
    seen[Key(w[7])] = {std::stoull(w[0]), std::stoull(w[2]),
                       static_cast<std::uint32_t>(std::stoul(w[6], nullptr, 16))};
  }
  return seen;
}

std::map<std::string, Seen> LhasaV(const std::string& path) {
  std::map<std::string, Seen> seen;
  std::istringstream text(Capture("lhasa v '" + path + "'"));
  for (std::string line; std::getline(text, line);) {
    std::vector<std::string> w = Words(line);
    std::size_t m = 0;
    while (m < w.size() && !(w[m].size() == 5 && w[m][0] == '-' && w[m][4] == '-')) ++m;
    // Keeps the indexes m - 3 and m + 5 inside the row. A row without a method word leaves m at
    // w.size() and drops out here too; "-lhd-" marks a folder.
    if (m < 3 || m + 5 >= w.size() || w[m] == "-lhd-") continue;
    seen[Key(w[m + 5])] = {std::stoull(w[m - 2]), std::stoull(w[m - 3]),
                           static_cast<std::uint32_t>(std::stoul(w[m + 1], nullptr, 16))};
  }
  return seen;
}

std::map<std::string, Seen> NomarchLv(const std::string& path) {
  std::map<std::string, Seen> seen;
  std::istringstream text(Capture("nomarch -lv '" + path + "'"));
  for (std::string line; std::getline(text, line);) {
    std::vector<std::string> w = Words(line);
    if (w.size() != 8) continue;
    seen[Key(w[0])] = {std::stoull(w[4]), std::stoull(w[3]),
                       static_cast<std::uint32_t>(std::stoul(w[7], nullptr, 16))};
  }
  return seen;
}

std::map<std::string, Seen> ArjV(const std::string& path) {
  std::map<std::string, Seen> seen;
  std::istringstream text(Capture("arj v '" + path + "'"));
  std::string name;
  for (std::string line; std::getline(text, line);) {
    std::vector<std::string> w = Words(line);
    // A member takes more than one row: "001) README.TXT" gives the name, which is held until a
    // row of at least five words brings the sizes. Clearing it afterwards keeps later rows, such
    // as the totals, from being taken for a member.
    if (w.size() == 2 && w[0].size() == 4 && w[0][3] == ')') {
      name = w[1];
    } else if (!name.empty() && w.size() >= 5) {
      seen[Key(name)] = {std::stoull(w[2]), std::stoull(w[3]), std::nullopt};
      name.clear();
    }
  }
  return seen;
}

// Folders are left out, as in the reference maps. If the file cannot be opened, the failure is
// recorded, the map comes back empty and `*listing` stays as it was.
std::map<std::string, Seen> Listed(const std::string& path, ArchiveListing* listing = nullptr) {
  auto input = OpenInput(path);
  EXPECT_TRUE(input.ok()) << path;
  std::map<std::string, Seen> seen;
  if (!input.ok()) return seen;
  ArchiveListing read = ListArchive(**input);
  for (const ListedMember& m : read.members) {
    if (!m.is_folder) seen[Key(m.name)] = {m.size, m.packed_size, m.crc};
  }
  if (listing != nullptr) *listing = std::move(read);
  return seen;
}

// Archives made here by the Debian archivers, beside the corpus.
struct Made {
  // Every path Make returns lies under this directory, so each test keeps its Made until it has
  // finished with the archives.
  TempDir temp;
  Made() {
    WriteFile(temp / "src/README.TXT", "Read me first.\r\n");
    // 5007 bytes: a long run that packs well, then 7 bytes that differ from it, so a decoder that
    // loses the end is noticed.
    WriteFile(temp / "src/DOCS/GUIDE.TXT", std::string(5000, 'g') + "guide\r\n");
    std::string mixed;
    // The step is 138 modulo 251, so the bytes run 0, 138, 25, 163 and so on, and repeat after
    // 251. The content is the same on each run, which the fixed damage offsets further down rely
    // on.
    for (int i = 0; i < 20000; ++i) mixed += static_cast<char>((i * 7919) % 251);
    WriteFile(temp / "src/DATA.BIN", mixed);
  }
  // Runs in src, so members are stored under relative names. The path is returned even when the
  // command failed, and `name` must be the file that the command writes.
  std::string Make(const std::string& name, const std::string& command) {
    EXPECT_TRUE(Shell(temp / "src", command)) << command;
    return temp / ("src/" + name);
  }
};

TEST(ArchiveListingTest, MembersMatchWhatTheDebianToolsList) {
  Made made;
  struct Case {
    std::string path;
    std::map<std::string, Seen> (*reference)(const std::string&);
    std::string_view format;
    bool needs_corpus;
  };
  // These archives are all made before the first comparison, and a failing archiver fails the test
  // instead of skipping its row.
  std::vector<Case> cases = {
      {made.Make("DEFL.ZIP", "zip -q -r DEFL.ZIP README.TXT DOCS DATA.BIN"), UnzipV,
       "ZIP", false},
      {made.Make("LH7.LZH", "jlha ao7q LH7.LZH README.TXT DOCS/GUIDE.TXT DATA.BIN"), LhasaV,
       "LZH", false},
      {made.Make("SQ.ARC", "arc aq SQ.ARC README.TXT DATA.BIN"), NomarchLv, "ARC",
       false},
      {made.Make("M1.ARJ", "arj a -m1 -r M1.ARJ README.TXT DOCS DATA.BIN"), ArjV,
       "ARJ", false},
      {made.Make("M4.ARJ", "arj a -m4 M4.ARJ README.TXT DATA.BIN"), ArjV, "ARJ",
       false},
  };
  for (const char* zip : {"PKZ80A1.ZIP", "PKZ110EI.ZIP", "PKZ204EX.ZIP", "HWSHRINK.ZIP",
                          "HWREDUCE.ZIP", "HWIMPODE.ZIP"}) {
    cases.push_back({kCorpus + "/zip/" + zip, UnzipV, "ZIP", true});
  }
  // The .com and .exe files must be recognised as LZH as well, though their archive lies behind
  // program code.
  for (const char* lzh : {"LH0.LZH", "LH5.LZH", "LH113.LZH", "lharc113/subdir.lzh",
                          "lharc113/sfx.com", "larc333/lz5.lzs", "lha213/sfx.exe",
                          "lha255e/subdir.lzh"}) {
    cases.push_back({kCorpus + "/lzh/" + lzh, LhasaV, "LZH", true});
  }
  cases.push_back({kCorpus + "/arc/ARC601.ARC", NomarchLv, "ARC", true});
  const bool corpus = std::filesystem::is_directory(kCorpus);
  for (const Case& c : cases) {
    if (c.needs_corpus && !corpus) continue;
    ArchiveListing listing;
    std::map<std::string, Seen> ours = Listed(c.path, &listing);
    std::map<std::string, Seen> theirs = c.reference(c.path);
    // Without this, a tool that printed nothing would leave the loop below with nothing to check.
    ASSERT_FALSE(theirs.empty()) << c.path;
    ASSERT_NE(listing.format, nullptr) << c.path;
    EXPECT_EQ(listing.format->name, c.format) << c.path;
    EXPECT_EQ(listing.damage, "") << c.path;
    // Equal counts, together with each reference name being found in ours, mean that the two sets
    // of names are the same.
    ASSERT_EQ(ours.size(), theirs.size()) << c.path;
    for (const auto& [name, seen] : theirs) {
      // Must come before ours[name], which would insert an empty entry for a name that is not
      // there.
      ASSERT_TRUE(ours.count(name)) << c.path << " " << name;
      EXPECT_EQ(ours[name].size, seen.size) << c.path << " " << name;
      EXPECT_EQ(ours[name].packed, seen.packed) << c.path << " " << name;
      if (seen.crc) {
        EXPECT_EQ(ours[name].crc, *seen.crc) << c.path << " " << name;
      }
    }
  }
}

TEST(ArchiveListingTest, AMemberReadsUpToTheLimitAndWholeWithItsCrcChecked) {
  Made made;
  // Must stay equal to what Made writes to GUIDE.TXT.
  const std::string guide = std::string(5000, 'g') + "guide\r\n";
  struct Case {
    std::string archive;
    std::string member;  // its DOS path, in another case
  };
  const Case cases[] = {
      {made.Make("G.ZIP", "zip -q -r G.ZIP DOCS"), "docs\\guide.txt"},
      {made.Make("G.LZH", "jlha ao5q G.LZH DOCS/GUIDE.TXT"), "docs/guide.txt"},
      {made.Make("G.ARJ", "arj a -m4 -r G.ARJ DOCS"), "DOCS\\GUIDE.TXT"},
      {made.Make("G.ARC", "cd DOCS && arc a ../G.ARC GUIDE.TXT"), "GUIDE.TXT"},
  };
  for (const Case& c : cases) {
    auto input = OpenInput(c.archive);
    ASSERT_TRUE(input.ok());
    ArchiveListing listing = ListArchive(**input);
    std::optional<std::size_t> at = FindMember(listing, c.member);
    ASSERT_TRUE(at) << c.archive;
    // Stopping at 100 of 5007 bytes is no failure, but the member is not whole either, since its
    // CRC covers the bytes not read.
    MemberBytes part = ReadMember(**input, listing, *at, 100);
    EXPECT_EQ(part.bytes, guide.substr(0, 100)) << c.archive;
    EXPECT_FALSE(part.whole) << c.archive;
    EXPECT_EQ(part.failure, "") << c.archive;
    // The first limit is exactly the member's size: filling the buffer to the last byte must still
    // count as whole. The second leaves room to spare.
    for (std::size_t limit : {guide.size(), guide.size() + 1000}) {
      MemberBytes all = ReadMember(**input, listing, *at, limit);
      EXPECT_EQ(all.bytes, guide) << c.archive << " " << limit;
      EXPECT_TRUE(all.whole) << c.archive << " " << limit;
    }
    // A name that is only the beginning of a member's name must not match.
    EXPECT_FALSE(FindMember(listing, "GUIDE.TX")) << c.archive;
  }
}

// A byte of every archive's packed data changed: the member still lists,
// and reading it whole says why it failed.
TEST(ArchiveListingTest, ADamagedMemberListsAndFailsWhenRead) {
  Made made;
  const std::string data = made.temp / "src/DATA.BIN";
  struct Case {
    std::string archive;
    std::uint64_t data_at;  // a byte well inside DATA.BIN's packed data
  };
  // In the ZIP row, 30 is the fixed part of a local header and 8 the length of "DATA.BIN"; the sum
  // is offset 266. A change to DATA.BIN or to an archiver's options can move the packed data away
  // from these offsets.
  std::vector<Case> cases = {
      {made.Make("D.ZIP", "zip -q D.ZIP DATA.BIN"), 30 + 8 + 28 + 200},
      {made.Make("D.LZH", "jlha ao5q D.LZH DATA.BIN"), 300},
      {made.Make("D.ARJ", "arj a -m1 D.ARJ DATA.BIN"), 400},
      {made.Make("D.ARC", "arc a D.ARC DATA.BIN"), 300},
  };
  for (const Case& c : cases) {
    std::string bytes = *test::ReadFile(c.archive);
    // XOR with a value other than zero changes the byte whatever it held, and the file keeps its
    // length.
    bytes[c.data_at] = static_cast<char>(bytes[c.data_at] ^ 0x55);
    WriteFile(c.archive, bytes);
    auto input = OpenInput(c.archive);
    ASSERT_TRUE(input.ok());
    ArchiveListing listing = ListArchive(**input);
    std::optional<std::size_t> at = FindMember(listing, "DATA.BIN");
    ASSERT_TRUE(at) << c.archive;
    EXPECT_EQ(listing.members[*at].size, 20000u) << c.archive;
    // The limit is far above 20000, so decoding runs to the end of the member, where a wrong CRC
    // shows even if the damaged data still decodes.
    MemberBytes read = ReadMember(**input, listing, *at, 1 << 20);
    EXPECT_FALSE(read.whole) << c.archive;
    EXPECT_NE(read.failure, "") << c.archive;
    // The sink accepts every piece, so a failure here cannot come from the sink stopping the
    // decoder.
    EXPECT_FALSE(DecodeMember(**input, listing, *at, [](std::string_view) { return true; }).ok())
        << c.archive;
  }
}

TEST(ArchiveListingTest, TheZipCommentAndWhatIsNoArchive) {
  Made made;
  // The pipe binds tighter than &&, so the archive is made first and the second zip then reads its
  // comment from echo.
  const std::string zip = made.Make("C.ZIP", "zip -q C.ZIP README.TXT && echo 'Greetings from 1993' | zip -q -z C.ZIP");
  ArchiveListing listing;
  Listed(zip, &listing);
  EXPECT_EQ(listing.comment, "Greetings from 1993");

  // Starts like a DOS program but has only filler behind the two letters, so the search for an
  // archive behind a stub must come back empty.
  WriteFile(made.temp / "PLAIN.EXE", "MZ" + std::string(3000, '\x90'));
  auto input = OpenInput(made.temp / "PLAIN.EXE");
  ASSERT_TRUE(input.ok());
  ArchiveListing none = ListArchive(**input);
  EXPECT_EQ(none.format, nullptr);
  EXPECT_TRUE(none.members.empty());
  EXPECT_NE(none.damage, "");
}

// An archive cut inside its chain lists the members before the cut and
// says so.
TEST(ArchiveListingTest, ACutArchiveListsWhatCameBeforeTheCut) {
  Made made;
  const std::string lzh = made.Make("CUT.LZH", "jlha ao5q CUT.LZH README.TXT DATA.BIN");
  std::string bytes = *test::ReadFile(lzh);
  // Takes 200 bytes off the end and adds 30 that are no member header, so the file ends 170 bytes
  // early. README.TXT, stored first, is untouched.
  WriteFile(lzh, bytes.substr(0, bytes.size() - 200) + std::string(30, 'x'));
  ArchiveListing listing;
  std::map<std::string, Seen> ours = Listed(lzh, &listing);
  ASSERT_NE(listing.format, nullptr);
  EXPECT_EQ(listing.format->name, "LZH");
  // Only the member before the cut is required; whether DATA.BIN is listed as well is left open.
  EXPECT_EQ(ours.count("README.TXT"), 1u);
  EXPECT_NE(listing.damage, "");
}

}  // namespace
}  // namespace cmd
