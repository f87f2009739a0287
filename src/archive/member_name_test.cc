#include "archive/member_name.h"

#include <gtest/gtest.h>

#include "base/cp437.h"

namespace archives {
namespace {

TEST(MemberNameTest, AcceptedNames) {
  struct Case {
    const char* name;
    std::string stored;
    bool keep_folders;
    std::vector<std::string> dirs;
    std::string file;
    std::string shown;
  };
  const Case cases[] = {
      {"plain", "README.DOC", true, {}, "README.DOC", "README.DOC"},
      {"folders kept", "GAME/DATA\\LEVEL1.DAT", true, {"GAME", "DATA"}, "LEVEL1.DAT",
       "GAME\\DATA\\LEVEL1.DAT"},
      {"folders dropped", "GAME/DATA/LEVEL1.DAT", false, {}, "LEVEL1.DAT", "LEVEL1.DAT"},
      {"dot and doubled separators", "./A//B.TXT", true, {"A"}, "B.TXT", "A\\B.TXT"},
      {"cp437 to utf-8", "\x84" "BER.TXT", true, {}, "\xC3\xA4" "BER.TXT",
       "\xC3\xA4" "BER.TXT"},
      {"lone dot dropped", "./README", false, {}, "README", "README"},
      {"hidden folder when only the file name is kept", ".ssh\\KEYS", false, {}, "KEYS", "KEYS"},
      {"folder entry", "SUB/DIR/", true, {"SUB", "DIR"}, "", "SUB\\DIR"},
      {"folder entry dropped", "SUB/", false, {}, "", "SUB"},
  };
  for (const Case& c : cases) {
    MemberName out;
    EXPECT_EQ(CheckMemberName(c.stored, false, c.keep_folders, out), "") << c.name;
    EXPECT_EQ(out.dirs, c.dirs) << c.name;
    EXPECT_EQ(out.file, c.file) << c.name;
    EXPECT_EQ(out.shown, c.shown) << c.name;
  }
}

TEST(MemberNameTest, RefusedNames) {
  struct Case {
    const char* name;
    std::string stored;
    std::string reason;
  };
  const Case cases[] = {
      {"empty", "", "empty name"},
      {"only separators", "./", "empty name"},
      {"absolute slash", "/etc/passwd", "absolute path"},
      {"absolute backslash", "\\AUTOEXEC.BAT", "absolute path"},
      {"drive letter", "C:AUTOEXEC.BAT", "drive letter in the name"},
      {"drive and root", "c:\\CONFIG.SYS", "drive letter in the name"},
      {"dotdot slash", "../evil.txt", "'..' in the path"},
      {"dotdot backslash", "GAME\\..\\..\\evil.txt", "'..' in the path"},
      {"dotdot last", "GAME/..", "'..' in the path"},
      {"escape sequence", "\x1b]2;pwned\x07.TXT", "control characters in the name"},
      {"newline", "A\nB", "control characters in the name"},
      {"delete", "A\x7f", "control characters in the name"},
      {"hidden file", ".bashrc", "hidden name"},
      {"hidden file in a folder", "GAME/.profile", "hidden name"},
      {"three dots", "GAME/...", "hidden name"},
      {"component too long", std::string(256, 'N'), "name too long for this file system"},
      {"too long once converted", std::string(128, '\x84'), "name too long for this file system"},
  };
  for (const Case& c : cases) {
    MemberName out;
    EXPECT_EQ(CheckMemberName(c.stored, false, true, out), c.reason) << c.name;
    // Dropping folders never lets a bad name through.
    EXPECT_EQ(CheckMemberName(c.stored, false, false, out), c.reason) << c.name;
  }
}

TEST(MemberNameTest, FolderRulesCountOnlyWhenFoldersAreKept) {
  struct Case {
    const char* name;
    std::string stored;
    std::string kept;     // the reason with folders kept
    std::string dropped;  // the reason keeping the file name only
  };
  std::string deep;
  for (int i = 0; i < 32; ++i) deep += "D/";
  const Case cases[] = {
      {"hidden folder", ".ssh/KEYS", "hidden name", ""},
      {"32 levels", deep.substr(2) + "F", "", ""},
      {"33 levels", deep + "F", "too deep", ""},
      {"long folder name", std::string(300, 'D') + "/F", "name too long for this file system", ""},
      {"parent in a folder", "A/../F", "'..' in the path", "'..' in the path"},
  };
  for (const Case& c : cases) {
    MemberName out;
    EXPECT_EQ(CheckMemberName(c.stored, false, true, out), c.kept) << c.name;
    EXPECT_EQ(CheckMemberName(c.stored, false, false, out), c.dropped) << c.name;
  }
}

// A name stored in UTF-8 keeps that form on the host, component by
// component, so names that differ only in characters CP437 lacks stay
// different; what the host form holds is checked as the CP437 form is.
TEST(MemberNameTest, Utf8NamesAreTheHostNames) {
  const std::string z = "za\xC5\xBC";  // "zaz" with a dot above: '_' in CP437
  const std::string cjk = "\xE6\x97\xA5";  // one CJK character, 3 bytes
  struct Case {
    const char* name;
    std::string utf8;
    bool keep_folders;
    std::string reason;
    std::vector<std::string> dirs;
    std::string file;
  };
  const Case cases[] = {
      {"file", z + "a.txt", true, "", {}, z + "a.txt"},
      {"folders too", z + "\\" + cjk + "\\R.TXT", true, "", {z, cjk}, "R.TXT"},
      {"folders dropped", z + "\\" + cjk + ".TXT", false, "", {}, cjk + ".TXT"},
      {"a name CP437 shows", "k\xC3\xA4t.txt", true, "", {}, "k\xC3\xA4t.txt"},
      {"a C1 control", "A\xC2\x9B" "2J.TXT", true, "control characters in the name", {}, ""},
      {"text turned around", "EVIL\xE2\x80\xAEtxt.EXE", true, "control characters in the name",
       {}, ""},
      // 86 characters: 86 bytes in CP437, 258 on the host.
      {"too long on the host", [&] {
         std::string long_name;
         for (int i = 0; i < 86; ++i) long_name += cjk;
         return long_name;
       }(),
       true, "name too long for this file system", {}, ""},
  };
  for (const Case& c : cases) {
    MemberName out;
    const std::string stored = base::Cp437FromUtf8(c.utf8);
    EXPECT_EQ(CheckMember(stored, false, c.keep_folders, out, c.utf8), c.reason) << c.name;
    EXPECT_EQ(out.dirs, c.dirs) << c.name;
    EXPECT_EQ(out.file, c.file) << c.name;
  }
  // A UTF-8 form that does not split as the stored name does is not used.
  MemberName out;
  EXPECT_EQ(CheckMemberName("A\\B.TXT", false, true, out, "AB.TXT"), "");
  EXPECT_EQ(out.dirs, std::vector<std::string>{"A"});
  EXPECT_EQ(out.file, "B.TXT");
}

TEST(MemberNameTest, PrintableNameShowsControlCharactersAsGlyphs) {
  // ESC as a left arrow, BEL as a bullet: nothing a terminal acts on.
  EXPECT_EQ(PrintableName("\x1b]2;x\x07" "A\x81"), "\u2190]2;x\u2022A\u00FC");
}

}  // namespace
}  // namespace archives
