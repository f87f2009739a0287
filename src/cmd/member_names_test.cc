// Member names on the host, through `x`, the DOS forms and the command the
// menu installs with: names that differ only in characters CP437 cannot
// show (Polish letters, CJK, a CD's Rock Ridge and Joliet names) stay
// different files; names that are one under DOS (case twins) are one file
// and the other a failure, counted in the summary and the exit status,
// never an overwrite question; a file that was there before the run is
// still asked about.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_formats.h"
#include "cmd/front_end.h"
#include "test_support/cmd_test_util.h"

namespace cmd {

using archives::ArchiveFormat;
using archives::ExtractCommandLine;
using archives::FormatOfFileName;
namespace {

using test::Disks;
using test::FilesAndTimes;
using test::ReadFile;
using test::RunLine;
using test::ScriptedAnswers;
using test::Shell;
using test::WriteFile;

// Every file below `root` with its bytes.
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& [name, data] : FilesAndTimes(root)) files[name] = data.first;
  return files;
}

std::string Quoted(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += " '" + name + "'";
  return list;
}

struct NameSet {
  const char* what;
  std::vector<std::string> names;  // packed in this order, each holding its own name
  std::vector<std::string> files;  // the host files made, each with its own bytes
  // The members refused, each with the earlier one it is one with under DOS.
  std::vector<std::pair<std::string, std::string>> twins;
};

std::vector<NameSet> NameSets() {
  std::vector<NameSet> sets;
  NameSet polish{"Polish letters", {}, {}, {}};
  for (const char* last : {"a", "\xC4\x85", "c", "\xC4\x87", "e", "\xC4\x99", "l",
                           "\xC5\x82", "n"}) {
    polish.names.push_back(std::string("za\xC5\xBC") + last + ".txt");
  }
  polish.files = polish.names;
  sets.push_back(polish);
  NameSet cjk{"CJK", {}, {}, {}};
  // U+4E00 onwards: 20 names CP437 shows as "__.TXT".
  for (int i = 0; i < 20; ++i) {
    std::string name;
    for (char32_t cp : {static_cast<char32_t>(0x4E00 + i), static_cast<char32_t>(0x6587)}) {
      name += static_cast<char>(0xE0 | (cp >> 12));
      name += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      name += static_cast<char>(0x80 | (cp & 0x3F));
    }
    cjk.names.push_back(name + ".TXT");
  }
  cjk.files = cjk.names;
  sets.push_back(cjk);
  sets.push_back({"case twins",
                  // In byte order too, as a CD's folder is walked.
                  {"README.TXT", "Readme.Txt", "readme.txt", "OTHER.TXT"},
                  {"README.TXT", "OTHER.TXT"},
                  {{"Readme.Txt", "README.TXT"}, {"readme.txt", "README.TXT"}}});
  // A name CP437 shows (a-umlaut) kept beside one it cannot (a-ogonek).
  sets.push_back({"one showable, one not",
                  {"k\xC3\xA4t.txt", "k\xC4\x85t.txt"},
                  {"k\xC3\xA4t.txt", "k\xC4\x85t.txt"},
                  {}});
  return sets;
}

// The archives and CD images each name set is packed into.
struct Packer {
  const char* what;
  const char* file;
  const char* command;  // run in the folder of the named files, NAMES replaced
  bool folders = false;
};

const Packer kPackers[] = {
    {"zip on Unix", "SET.ZIP", "LC_ALL=C.UTF-8 zip -q ../SET.ZIP NAMES"},
    {"arj on Unix", "SET.ARJ", "LC_ALL=C.UTF-8 arj a ../SET.ARJ NAMES >/dev/null"},
    {"7z", "SET.7Z", "LC_ALL=C.UTF-8 7zz a -bd -bso0 ../SET.7Z NAMES"},
    {"ISO, Rock Ridge and Joliet", "SET.ISO",
     "LC_ALL=C.UTF-8 xorriso -as mkisofs -quiet -R -J -o ../SET.ISO . 2>/dev/null"},
    {"ISO, Joliet only", "SET.ISO",
     "LC_ALL=C.UTF-8 xorriso -as mkisofs -quiet -J -joliet-long -o ../SET.ISO . 2>/dev/null"},
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  const std::size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

// Packs a name set; the packed file's path.
std::string Pack(const test::TempDir& temp, const NameSet& set, const Packer& packer) {
  const std::string src = temp / "src";
  for (const std::string& name : set.names) WriteFile(src + "/" + name, name);
  EXPECT_TRUE(Shell(src, Replace(packer.command, "NAMES", Quoted(set.names)))) << packer.what;
  return temp / packer.file;
}

// What a run must show: the files it wrote with their bytes, a line for
// each twin naming both, the summary's counts and the exit status.
void ExpectOutcome(const NameSet& set, const std::string& where, const std::string& out,
                   int status, const std::string& context) {
  std::map<std::string, std::string> wanted;
  for (const std::string& name : set.files) wanted[name] = name;
  EXPECT_EQ(Files(where), wanted) << context << out;
  for (const auto& [twin, first] : set.twins) {
    EXPECT_NE(out.find("Skipped: " + twin + " (the same name under DOS as " + first +
                       " before it)"),
              std::string::npos)
        << context << out;
  }
  std::string summary = std::to_string(set.files.size()) + " file(s) extracted";
  if (!set.twins.empty()) summary += ", " + std::to_string(set.twins.size()) + " failed";
  EXPECT_NE(out.find(summary + ".\n"), std::string::npos) << context << summary << "\n" << out;
  EXPECT_EQ(out.find("Overwrite"), std::string::npos) << context << out;
  EXPECT_EQ(status, set.twins.empty() ? 0 : 1) << context << out;
}

struct Outcome {
  int status;
  std::string out;
};

Outcome FrontEnd(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  ScriptedAnswers none;
  const int status = RunFrontEnd(args, out, err, none);
  return {status, out.str() + err.str()};
}

TEST(MemberNamesTest, FrontEndKeepsNamesCp437CannotShowAndFailsDosTwins) {
  for (const NameSet& set : NameSets()) {
    for (const Packer& packer : kPackers) {
      test::TempDir temp;
      const std::string packed = Pack(temp, set, packer);
      const std::string context = std::string(set.what) + " / " + packer.what + "\n";
      // -o replaces files that were there before the run, never one the
      // run wrote itself.
      for (const char* option : {"-n", "-o"}) {
        const std::string out = temp / (std::string("out") + option);
        const Outcome run = FrontEnd({"x", packed, "-d", out, option});
        ExpectOutcome(set, out, run.out, run.status, context + option + "\n");
      }
    }
  }
}

// PKUNZIP and ARJ x as typed, and the command the menu installs a disk's
// archive with, all run through the interpreter from drive A:.
TEST(MemberNamesTest, DosFormsAndTheMenusInstallCommandAgree) {
  for (const NameSet& set : NameSets()) {
    for (const Packer& packer : kPackers) {
      const std::string file = packer.file;
      const ArchiveFormat* format = FormatOfFileName(file);
      if (format == nullptr) continue;
      Disks disks;
      const std::string packed = Pack(disks.temp, set, packer);
      std::filesystem::rename(packed, disks.disk + "/" + file);
      const std::string context = std::string(set.what) + " / " + packer.what + "\n";
      std::vector<std::string> lines = {ExtractCommandLine(*format, "A:\\" + file)};
      if (file == "SET.ZIP") lines.push_back("PKUNZIP A:\\SET.ZIP C:\\");
      if (file == "SET.ARJ") lines.push_back("ARJ x A:\\SET.ARJ");
      for (const std::string& line : lines) {
        std::filesystem::remove_all(disks.dest);
        std::filesystem::create_directories(disks.dest);
        std::string out;
        const int status = RunLine(disks, line, &out);
        ExpectOutcome(set, disks.dest, out, status, context + line + "\n");
      }
    }
  }
}

// A file that was in the folder before the run is asked about as ever;
// its twin later in the same archive is then refused, whatever the answer,
// so the user's file holds one member's bytes, not the last one's.
TEST(MemberNamesTest, AFileThereBeforeIsAskedAboutOnceAndItsTwinFails) {
  const NameSet twins{"case twins", {"README.TXT", "readme.txt"}, {}, {}};
  struct Case {
    std::vector<std::string> answers;
    std::string left;
  };
  const Case cases[] = {{{"y", "y"}, "README.TXT"}, {{"n", "y"}, "mine"}};
  for (const Case& c : cases) {
    test::TempDir temp;
    const std::string packed = Pack(temp, twins, kPackers[0]);
    const std::string out = temp / "out";
    WriteFile(out + "/readme.TXT", "mine");
    std::ostringstream text, err;
    ScriptedAnswers answers(c.answers);
    const int status = RunFrontEnd({"x", packed, "-d", out}, text, err, answers);
    EXPECT_EQ(status, 1) << text.str();
    EXPECT_EQ(Files(out), (std::map<std::string, std::string>{{"readme.TXT", c.left}}))
        << text.str();
    EXPECT_EQ(answers.asked(), 1) << text.str();
    EXPECT_NE(text.str().find("Skipped: readme.txt (the same name under DOS as README.TXT before it)"),
              std::string::npos)
        << text.str();
  }
}

}  // namespace
}  // namespace cmd
