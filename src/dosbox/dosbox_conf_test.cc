// Autoexec lines as DOSBox's batch reader takes them, and the user's
// settings files without their [autoexec], read as DOSBox reads sections.
#include "dosbox/dosbox_conf.h"

#include <gtest/gtest.h>

#include <string>

namespace cmd {
namespace {

// BatchLine is checked on whole results, final line feed included. A refusal is nullopt for the
// entire line, so a caller can't receive a cut or partly quoted command.
TEST(BatchLineTest, PercentSignsAreDoubledAndWhatNoLineCarriesIsRefused) {
  struct Case {
    const char* name;
    std::vector<BatchPiece> pieces;
    std::optional<std::string> expected;
  };
  // The pieces only view their text: the long ones are kept here.
  const std::string too_long(4089, 'x');
  // "echo" and the joining blank take 5 bytes, so 4088 more make exactly 4093, the limit; 4089
  // make 4094 and are refused. The length is tested before "\n" is added, so the line feed doesn't
  // count.
  const std::string longest(4088, 'x');
  // A piece without `true` is a plain word, where '"' is allowed. The 0x82 byte passes only
  // because BatchLine compares bytes as unsigned; as a negative char it would fall below 0x20 and
  // be refused.
  const Case cases[] = {
      {"a quoted path", {{"mount"}, {"C"}, {"/disks/my disk", true}},
       "mount C \"/disks/my disk\"\n"},
      {"percent signs anywhere", {{"mount"}, {"C"}, {"/d/%q%.", true}, {"50%"}},
       "mount C \"/d/%%q%%.\" 50%%\n"},
      {"empty words are left out", {{"call"}, {""}, {"C:\\GO.BAT"}, {""}}, "call C:\\GO.BAT\n"},
      {"a quote inside quotes", {{"mount"}, {"C"}, {"/d/say \"hi\"", true}}, std::nullopt},
      {"a quote in plain words", {{"echo"}, {"\"hi\""}}, "echo \"hi\"\n"},
      {"a line feed", {{"cd"}, {"\\A\nmount X /"}}, std::nullopt},
      {"a carriage return", {{"mount"}, {"C"}, {"/d/a\rb", true}}, std::nullopt},
      {"an escape", {{"echo"}, {"\x1b[2J"}}, std::nullopt},
      {"a delete", {{"mount"}, {"C"}, {"/d/a\x7f", true}}, std::nullopt},
      {"a CP437 byte", {{"cd"}, {"\\CAF\x82"}}, "cd \\CAF\x82\n"},
      {"longer than DOSBox reads", {{"echo"}, {too_long}}, std::nullopt},
      {"as long as DOSBox reads", {{"echo"}, {longest}}, "echo " + longest + "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BatchLine(c.pieces), c.expected) << c.name;
  }
}

TEST(WithoutAutoexecTest, TheAutoexecGoesAndEverySettingStays) {
  struct Case {
    const char* name;
    std::string conf;
    std::string expected;
  };
  // Under [autoexec], "[extra]" leaves the section unchanged, so it and "X:\RUN" are dropped until
  // "[dos]" starts a known one. A path that is made absolute has its line rebuilt from the trimmed
  // name and value, so the blanks around '=' go; other kept lines are copied as they stand.
  const Case cases[] = {
      {"no autoexec", "[cpu]\ncycles=max\n", "[cpu]\ncycles=max\n"},
      {"the autoexec at the end", "[cpu]\ncycles=max\n[autoexec]\nmount X /\n",
       "[cpu]\ncycles=max\n"},
      {"a header in any case and blanks", "  [AutoExec] notes\nmount X /\n[CPU]\ncore=auto\n",
       "[CPU]\ncore=auto\n"},
      {"an unknown header does not end it", "[autoexec]\n[extra]\nX:\\RUN\n[dos]\nems=true\n",
       "[dos]\nems=true\n"},
      {"a header without its bracket does not end it", "[autoexec]\n[dos\nX:\\RUN\n", ""},
      {"relative paths made absolute",
       "[sdl]\nmapperfile = my.map\n[dosbox]\ncaptures=capture\nlanguage=\n",
       "[sdl]\nmapperfile=/home/u/.dosbox/my.map\n[dosbox]\n"
       "captures=/home/u/.dosbox/capture\nlanguage=\n"},
      {"absolute and home paths kept", "[sdl]\nmapperfile=/etc/x.map\n[dosbox]\ncaptures=~/cap\n",
       "[sdl]\nmapperfile=/etc/x.map\n[dosbox]\ncaptures=~/cap\n"},
      {"a path setting of another section kept", "[cpu]\nmapperfile=my.map\n",
       "[cpu]\nmapperfile=my.map\n"},
  };
  for (const Case& c : cases) {
    // The folder has no slash at its end because the code puts one between it and the relative
    // path.
    EXPECT_EQ(WithoutAutoexec(c.conf, "/home/u/.dosbox"), c.expected) << c.name;
  }
}

TEST(DosboxConfTest, TheEmulatorIsToldByItsVersionText) {
  struct Case {
    const char* name;
    std::string text;
    Emulator emulator;
    std::string version;
  };
  // The version ends at the first byte that is no ASCII letter, digit, '.' or '-', so the comma
  // closes "0.74-3". Fork names match in any case, but "version " must be in lower case.
  const Case cases[] = {
      {"DOSBox 0.74", "DOSBox version 0.74-3, copyright 2002-2019 DOSBox Team.\n",
       Emulator::kDosbox, "0.74-3"},
      {"dosbox-staging", "dosbox-staging, version 0.81.0\nCopyright (C) 2020-2023 The DOSBox "
                         "Staging Team\n", Emulator::kStaging, "0.81.0"},
      {"DOSBox-X", "DOSBox-X version 2023.10.06 SDL2, 64-bit\n", Emulator::kDosboxX, "2023.10.06"},
      {"DOSBox-X in lower case", "dosbox-x version 0.83.25\n", Emulator::kDosboxX, "0.83.25"},
      {"nothing known", "something else\n", Emulator::kDosbox, ""},
  };
  for (const Case& c : cases) {
    const DosboxIdentity identity = IdentityOf(c.text);
    EXPECT_EQ(identity.emulator, c.emulator) << c.name;
    EXPECT_EQ(identity.version, c.version) << c.name;
    // Only the two forks swap floppies, so unrecognised text, which falls back to kDosbox, must
    // give false.
    EXPECT_EQ(identity.swaps_floppies(), c.emulator != Emulator::kDosbox) << c.name;
  }
}

}  // namespace
}  // namespace cmd
