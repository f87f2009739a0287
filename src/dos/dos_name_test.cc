#include "dos/dos_name.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace dos {
namespace {

using host::EntryKind;

TEST(DosNameTest, ValidNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"README.DOC", true},  {"readme.doc", true},  {"A", true},
      {"ABCDEFGH.IJK", true}, {"GAME~1.ZIP", true}, {"$&'()-@^.{}~", true},
      {"CAF\x82.TXT", true},  // CP437 letters above 127 are legal
      {"ABCDEFGHI", false},   {"A.ABCD", false},    {"A.B.C", false},
      {".PROFILE", false},    {"A.", false},        {"", false},
      {"A B", false},         {"A+B", false},       {"A*", false},
      {"A?", false},          {"A[1]", false},      {"A\x01", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidDosName(c.name), c.valid) << c.name;
  }
}

TEST(DosNameTest, LongNamesAreCutAsDosCutsThem) {
  struct Case {
    const char* typed;
    std::optional<std::string> cut;
  } cases[] = {
      {"ABCDEFGHIJKL", "ABCDEFGH"},
      {"SHAREWARE.TEXT", "SHAREWAR.TEX"},
      {"GAME.TEXT", "GAME.TEX"},
      {"lowercase", "lowercas"},  // the case stays as typed
      {"ABCDEFGH.ZIP", std::nullopt},  // fits already
      {"A", std::nullopt},
      {"TOOMANY.DOTS.HERE", std::nullopt},
      {".PROFILEFILE", std::nullopt},
      {"LONGPATTERN*", std::nullopt},
      {"..", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CutToDosName(c.typed), c.cut) << c.typed;
  }
}

TEST(DosNameTest, HostNamesInCp437) {
  EXPECT_EQ(HostNameToCp437("caf\xC3\xA9.txt"), std::string("caf\x82.txt"));
  EXPECT_EQ(HostNameToCp437("\xE2\x96\x91"), std::string("\xB0"));  // light shade
  EXPECT_EQ(HostNameToCp437("\xE2\x82\xAC"), std::nullopt);  // euro sign: none
  EXPECT_EQ(HostNameToCp437("\xFF.txt"), std::nullopt);      // not UTF-8
  EXPECT_EQ(HostNameToCp437("\xC0\xAF"), std::nullopt);      // overlong '/'
  EXPECT_EQ(Cp437ToHostName("CAF\x82.TXT"), "CAF\xC3\xA9.TXT");
}

TEST(DosNameTest, DirectoryViewNamesAndOrder) {
  std::vector<host::DirEntry> entries = {
      {"readme.doc", EntryKind::kFile, false},
      {"README.DOC", EntryKind::kFile, false},
      {"A.COM", EntryKind::kFile, false},
      {"Long File Name.txt", EntryKind::kFile, false},
      {"long name two.txt", EntryKind::kFile, false},
      {"long name one.txt", EntryKind::kFile, false},
      {"LONGNA~1.TXT", EntryKind::kFile, false},  // holds its own name
      {"archive.tar.gz", EntryKind::kFile, false},
      {"caf\xC3\xA9.txt", EntryKind::kFile, false},
      {"smile\xE2\x98\xBA.txt", EntryKind::kFile, false},  // U+263A: code 1
      {".profile", EntryKind::kFile, true},
      {"\xFF.txt", EntryKind::kFile, false},
      {"games", EntryKind::kDirectory, false},
  };
  struct Expected {
    const char* dos;
    const char* host;
  } expected[] = {
      {"A.COM", "A.COM"},
      {"ARCHIV~1.GZ", "archive.tar.gz"},
      {"CAF\x82.TXT", "caf\xC3\xA9.txt"},
      {"GAMES", "games"},
      {"LONGFI~1.TXT", "Long File Name.txt"},
      {"LONGNA~1.TXT", "LONGNA~1.TXT"},
      {"LONGNA~2.TXT", "long name one.txt"},
      {"LONGNA~3.TXT", "long name two.txt"},
      {"PROFIL~1", ".profile"},
      {"README.DOC", "README.DOC"},  // the first of the two in sorted order
      {"README~1.DOC", "readme.doc"},
      {"SMILE~1.TXT", "smile\xE2\x98\xBA.txt"},
      {"_~1.TXT", "\xFF.txt"},
  };
  std::vector<DosEntry> view = DosView(entries);
  ASSERT_EQ(view.size(), std::size(expected));
  for (std::size_t i = 0; i < view.size(); ++i) {
    EXPECT_EQ(view[i].name, expected[i].dos) << "row " << i;
    EXPECT_EQ(view[i].host_name, expected[i].host) << "row " << i;
  }
  EXPECT_TRUE(view[8].hidden);
  EXPECT_EQ(view[3].kind, EntryKind::kDirectory);

  // The same contents in another order give the same names.
  std::vector<host::DirEntry> reversed(entries.rbegin(), entries.rend());
  std::vector<DosEntry> again = DosView(reversed);
  for (std::size_t i = 0; i < view.size(); ++i) {
    EXPECT_EQ(again[i].name, view[i].name);
    EXPECT_EQ(again[i].host_name, view[i].host_name);
  }
}

// Generated names where they crowd: stems whose first class (BASE~1 to
// BASE~9) fills up, stems of other first characters that share the second
// class (ABCDE~NN) with them, a name of that class held by an entry in its
// own right, other extensions, no extension, a leading dot and a CP437
// letter. The names are the ones a search from ~1 for each gives.
TEST(DosNameTest, GeneratedNamesWhereTheyCrowd) {
  struct Row {
    const char* host;
    const char* dos;
  } expected[] = {
      {".abcdefgh", "ABCDEF~1"},
      {"abcdefgh-1.doc", "ABCDEF~1.DOC"},
      {"abcdefgh-1.txt", "ABCDEF~1.TXT"},
      {"abcdefghijk", "ABCDEF~2"},
      {"abcdefgh-10.txt", "ABCDEF~2.TXT"},
      {"abcdefghijl", "ABCDEF~3"},
      {"abcdefgh-11.txt", "ABCDEF~3.TXT"},
      {"abcdefgh-12.txt", "ABCDEF~4.TXT"},
      {"abcdefgh-13.txt", "ABCDEF~5.TXT"},
      {"abcdefgh-2.txt", "ABCDEF~6.TXT"},
      {"abcdefgh-3.txt", "ABCDEF~7.TXT"},
      {"abcdefgh-4.txt", "ABCDEF~8.TXT"},
      {"abcdefgh-5.txt", "ABCDEF~9.TXT"},
      {"abcdexyz-1.txt", "ABCDEX~1.TXT"},
      {"abcdexyz-long-1.txt", "ABCDEX~2.TXT"},
      {"abcdexyz-long-10.txt", "ABCDEX~3.TXT"},
      {"abcdexyz-long-2.txt", "ABCDEX~4.TXT"},
      {"abcdexyz-long-3.txt", "ABCDEX~5.TXT"},
      {"abcdexyz-long-4.txt", "ABCDEX~6.TXT"},
      {"abcdexyz-long-5.txt", "ABCDEX~7.TXT"},
      {"abcdexyz-long-6.txt", "ABCDEX~8.TXT"},
      {"abcdexyz-long-7.txt", "ABCDEX~9.TXT"},
      {"abcdefgh-6.txt", "ABCDE~10.TXT"},
      {"abcdefgh-7.txt", "ABCDE~11.TXT"},
      {"ABCDE~12.TXT", "ABCDE~12.TXT"},
      {"abcdefgh-8.txt", "ABCDE~13.TXT"},
      {"abcdefgh-9.txt", "ABCDE~14.TXT"},
      {"abcdexyz-long-8.txt", "ABCDE~15.TXT"},
      {"abcdexyz-long-9.txt", "ABCDE~16.TXT"},
      {"abcd\xC3\xA9" "fgh-1.txt", "ABCD\x82" "F~1.TXT"},
  };
  std::vector<host::DirEntry> entries;
  for (const Row& row : expected) {
    const std::string name = row.host;
    entries.push_back({name,
                       name.starts_with("abcdefghij") ? EntryKind::kDirectory : EntryKind::kFile,
                       name[0] == '.'});
  }
  // Listed in reverse: the names follow the host names' order, not the listing's.
  std::vector<host::DirEntry> reversed(entries.rbegin(), entries.rend());
  for (const std::vector<host::DirEntry>* listing : {&entries, &reversed}) {
    std::vector<DosEntry> view = DosView(*listing);
    ASSERT_EQ(view.size(), std::size(expected));
    for (std::size_t i = 0; i < view.size(); ++i) {
      EXPECT_EQ(view[i].host_name, expected[i].host) << "row " << i;
      EXPECT_EQ(view[i].name, expected[i].dos) << expected[i].host;
    }
  }
}

// An entry of a CD image carries its long name and its primary name: the
// long name when it is a valid DOS name, else the primary name, else a
// generated one when another entry holds the primary name already.
TEST(DosNameTest, ShortNamesKeptByAVolume) {
  auto file = [](std::string name, std::string short_name) {
    host::DirEntry e{std::move(name), EntryKind::kFile, false};
    e.short_name = std::move(short_name);
    return e;
  };
  std::vector<DosEntry> view = DosView({
      file("-dirlist", "_DIRLIST"),
      file("Some Long Name.txt", "SOME_LON.TXT"),
      file("readme.txt", "README.TXT"),
      file("Another Long.txt", "README.TXT"),  // taken by readme.txt
      file("Bad Short.txt", "NOT A DOS NAME"),
  });
  std::vector<std::pair<std::string, std::string>> got;
  for (const DosEntry& e : view) got.emplace_back(e.name, e.host_name);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"-DIRLIST", "-dirlist"},
                     {"ANOTHE~1.TXT", "Another Long.txt"},
                     {"BADSHO~1.TXT", "Bad Short.txt"},
                     {"README.TXT", "readme.txt"},
                     {"SOME_LON.TXT", "Some Long Name.txt"},
                 }));
}

TEST(DosNameTest, Wildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "README.DOC", true},     {"*.*", "A", true},
      {"*", "A", true},                {"*", "A.COM", false},
      {"GAME*.*", "GAME.ZIP", true},   {"GAME*.*", "GAMES.LZH", true},
      {"GAME*.*", "GAM.ZIP", false},   {"CHESS12*.*", "CHESS12B.LZH", true},
      {"?.COM", "A.COM", true},        {"?.COM", "AB.COM", false},
      {"A?.COM", "A.COM", true},       {"README.DOC", "README.DOC", true},
      {"readme.doc", "README.DOC", true}, {"README", "README.DOC", false},
      {"README.*", "README", true},    {"*.D*", "README.DOC", true},
      {"*.D?", "README.DOC", false},   {"A*Z.TXT", "ABC.TXT", true},
      {"*.", "README", true},          {"*.", "README.DOC", false},
      {"????????.???", "ABCDEFGH.IJK", true},
      {"LONGNAMEX.TXT", "LONGNAME.TXT", true},  // cut to its 8 characters
      {"*.TXT", "README.TX", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches)
        << c.pattern << " vs " << c.name;
  }
}

// FindComponent over a view and a FolderView's indexed Find over the same
// entries answer alike.
TEST(DosNameTest, FindComponentPrefersExactHostName) {
  const std::vector<host::DirEntry> entries = {
      {"README.DOC", EntryKind::kFile, false},
      {"Readme.doc", EntryKind::kFile, false},
      {"readme.doc", EntryKind::kFile, false},
      {"My Games", EntryKind::kDirectory, false},
  };
  std::vector<DosEntry> view = DosView(entries);
  FolderView built(entries);
  struct Case {
    const char* component;
    const char* host;  // nullptr: nothing found
  } cases[] = {
      {"readme.doc", "readme.doc"},  // exact host name
      {"Readme.doc", "Readme.doc"},
      {"README.DOC", "README.DOC"},
      {"ReadMe.Doc", "README.DOC"},  // first of the case-insensitive ones
      {"README~2.DOC", "readme.doc"},
      {"MYGAME~1", "My Games"},      // the short name
      {"my games", "My Games"},      // the long name without regard to case
      {"MY GAMES", "My Games"},
      {"NOTHING", nullptr},
  };
  for (const Case& c : cases) {
    for (const DosEntry* entry : {FindComponent(view, c.component), built.Find(c.component)}) {
      if (c.host == nullptr) {
        EXPECT_EQ(entry, nullptr) << c.component;
      } else {
        ASSERT_NE(entry, nullptr) << c.component;
        EXPECT_EQ(entry->host_name, c.host) << c.component;
      }
    }
  }
}

// Entries added to a view keep the names they were given, are found by
// each of their names at once, and take their place in DOS order.
TEST(DosNameTest, FolderViewFindsAddedEntries) {
  FolderView view({{"readme.doc", EntryKind::kFile, false}});
  EXPECT_EQ(view.Add({"Readme.doc", EntryKind::kFile, false}).name, "README~1.DOC");
  EXPECT_EQ(view.Add({"README.DOC", EntryKind::kFile, false}).name, "README~2.DOC");
  EXPECT_EQ(view.Add({"A Long Name.txt", EntryKind::kDirectory, false}).name, "ALONGN~1.TXT");
  struct Case {
    const char* component;
    const char* host;
  } cases[] = {
      {"README.DOC", "README.DOC"},       // exact host name first
      {"ReadMe.Doc", "readme.doc"},       // then the first in DOS order
      {"README~2.DOC", "README.DOC"},
      {"readme~1.doc", "Readme.doc"},
      {"a long name.TXT", "A Long Name.txt"},
      {"ALONGN~1.TXT", "A Long Name.txt"},
  };
  for (const Case& c : cases) {
    const DosEntry* entry = view.Find(c.component);
    ASSERT_NE(entry, nullptr) << c.component;
    EXPECT_EQ(entry->host_name, c.host) << c.component;
  }
  EXPECT_EQ(view.Find("README~3.DOC"), nullptr);
  std::vector<std::string> order;
  for (const DosEntry& e : view.entries()) order.push_back(e.name);
  EXPECT_EQ(order, (std::vector<std::string>{"ALONGN~1.TXT", "README.DOC", "README~1.DOC",
                                             "README~2.DOC"}));
}

}  // namespace
}  // namespace dos
