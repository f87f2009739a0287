// Picking members by name: the DOS wildcard rules for 8.3 names, a shell's
// for longer ones, bare names in any folder, folders matched name by name,
// and the patterns that picked nothing.
#include "archive/member_filter.h"

#include <gtest/gtest.h>

namespace archives {
namespace {

TEST(MemberFilterTest, NamesAgainstPatterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"README.DOC", "readme.doc", true},  // case-blind
      {"README.DOC", "README.DOCX", false},
      {"*.TXT", "GUIDE.TXT", true},
      {"*.TXT", "GUIDE.TX", false},
      {"*.T?T", "GUIDE.TXT", true},
      {"G*.*", "GO", true},                // '*' fills its field, extension blank
      {"*.*", "Makefile", true},
      {"*", "GUIDE.TXT", true},            // every member, as a shell user means it
      {"?.TXT", "A.TXT", true},
      {"?.TXT", "AB.TXT", false},
      {"AB?.TXT", "AB.TXT", true},         // '?' also matches the end of its field
      {"*.TXT", "read.me.first.txt", true},  // not 8.3: matched as a shell matches
      {"read*.txt", "readme_first.txt", true},
      {"*.DOC", "notes.docx", false},
      {"GUIDE", "GUIDE.TXT", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemberNameMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(MemberFilterTest, PathsFoldersAndWhatPickedNothing) {
  MemberFilter filter({"*.TXT", "docs/a*.doc", "SRC\\*.*", "NONE.DAT"});
  struct Case {
    const char* path;
    bool is_folder;
    bool picked;
  };
  const Case cases[] = {
      {"README.TXT", false, true},
      {"DEEP\\ER\\NOTES.TXT", false, true},  // a bare name in any folder
      {"DOCS\\ABOUT.DOC", false, true},
      {"docs/about.doc", false, true},
      {"OTHER\\ABOUT.DOC", false, false},    // a folder named must be that folder
      {"ABOUT.DOC", false, false},
      {"SRC\\MAIN.C", false, true},
      {"SRC\\LIB\\X.C", false, false},       // one name per level
      {"SRC\\", true, false},                // folder entries come with their files
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filter.Picks(c.path, c.is_folder), c.picked) << c.path;
  }
  EXPECT_EQ(filter.Unmatched(), std::vector<std::string>{"NONE.DAT"});
  MemberFilter everything;
  EXPECT_TRUE(everything.all());
  EXPECT_TRUE(everything.Picks("ANY\\THING.BIN"));
  EXPECT_TRUE(everything.Unmatched().empty());
}

}  // namespace
}  // namespace archives
