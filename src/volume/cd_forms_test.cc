// Every CD image form, made at test time from one xorriso ISO, opens to
// the same files with the same bytes as the ISO itself; the conversion
// tools (bchunk, iat, ccd2iso) turn the same files back into that ISO.
#include <gtest/gtest.h>

#include <functional>

#include "test_support/cd_image_util.h"
#include "test_support/volume_test_util.h"
#include "volume/volume.h"

namespace volume {
namespace {

using test_support::CloneCdControl;
using test_support::NeroImage;
using test_support::RawForm;
using test_support::RawSectors;

// Masters a small ISO with xorriso for each test, wraps its sectors in other containers and checks
// what the volume opener makes of them. The fixture keeps the ISO's bytes in iso_, and the
// raw-sector, CloneCD and Nero builders derive images from those bytes. The files then go into a
// scratch folder, the opener is given one of them, and the volume it returns is compared with the
// known tree. Further tests cover the refusal messages, a round trip through outside converters,
// and how many bytes an open and one small read cost.
const std::string kGame(70000, 'g');  // several sectors

class CdFormsTest : public ::testing::Test {
 protected:
  // Runs before each test, so every test has its own folder and its own ISO. Without xorriso the
  // tests are skipped, even those that build their own bytes. A failed mastering run is fatal
  // here, which keeps the test body from running on an empty iso_.
  void SetUp() override {
    if (!HaveProgram("xorriso")) GTEST_SKIP() << "xorriso not installed";
    WriteFile(dir_ / "cd/README.TXT", "On the CD.\r\n");
    WriteFile(dir_ / "cd/DISKS/DISK01/GAME.EXE", kGame);
    WriteFile(dir_ / "cd/DISKS/DISK01/-DIRLIST", "GAME.EXE  a game\r\n");
    const std::string iso = dir_ / "plain.iso";
    // With -R the ISO carries Rock Ridge names, so -DIRLIST keeps its leading hyphen, a character
    // strict ISO 9660 file names don't allow.
    ASSERT_TRUE(RunQuietly("xorriso -as mkisofs -R -o " + Quote(iso) + " " + Quote(dir_ / "cd")));
    iso_ = *ReadFile(iso);
  }

  // The names and bytes the ISO itself gives.
  void ExpectSameTree(const Volume& v) {
    // Names returns sorted lists with "/" after folders, so the expected lists must be in byte
    // order: "-DIRLIST" comes before "GAME.EXE". A file added to the cd folder for all tests has
    // to be added here too.
    EXPECT_EQ(v.kind(), VolumeKind::kCdImage);
    EXPECT_EQ(Names(v, ""), (std::vector<std::string>{"DISKS/", "README.TXT"}));
    EXPECT_EQ(Names(v, "DISKS/DISK01"), (std::vector<std::string>{"-DIRLIST", "GAME.EXE"}));
    std::string bytes;
    // GAME.EXE takes 35 sectors of 2048 bytes (70000 / 2048 is 34.2). A reader that finds the
    // first sector but steps wrongly to the next, or fails to drop the raw headers in between,
    // gives other bytes here. README.TXT alone, 12 bytes in one sector, would not show that.
    EXPECT_EQ(ReadWhole(v, "DISKS/DISK01/GAME.EXE", bytes), 0);
    EXPECT_EQ(bytes, kGame);
    EXPECT_EQ(ReadWhole(v, "README.TXT", bytes), 0);
    EXPECT_EQ(bytes, "On the CD.\r\n");
  }

  // The bytes of plain.iso as mastered in SetUp; files added to the cd folder later are not in
  // them.
  std::string iso_;
  Scratch dir_;
};

// The files of each form (name, bytes); the first is opened.
struct Form {
  const char* name;
  // A function rather than ready bytes, because the contents depend on the ISO handed in. Order
  // matters: element 0 is the file given to the opener, and the others only lie beside it.
  std::function<std::vector<std::pair<std::string, std::string>>(const std::string& iso)> files;
};

// The file name goes in as given, so the caller supplies the quotes when the sheet should have
// them. The first two lines end in CR LF while the tracks keep their own line ends, so many of the
// sheets here mix both. It writes one FILE line; a sheet with two is spelled out by its case.
std::string Cue(const std::string& file, const std::string& tracks) {
  return "REM made for the test\r\nFILE " + file + " BINARY\r\n" + tracks;
}

TEST_F(CdFormsTest, EveryFormOpensAsTheIso) {
  // The numbers are the sector mode, the subchannel bytes after each sector and the pregap sectors
  // put before the data. The lambdas below hold these by reference, so they must be called while
  // this test is running.
  const RawForm mode1{1, 0, 0}, mode2{2, 0, 0}, mdf{1, 96, 0}, pregap{1, 0, 150};
  const Form forms[] = {
      {"BIN/CUE MODE1/2352",
       [&](const std::string& iso) {
         return std::vector<std::pair<std::string, std::string>>{
             {"game.cue", Cue("\"game.bin\"", "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n")},
             {"game.bin", RawSectors(iso, mode1)}};
       }},
      {"BIN/CUE MODE2/2352",
       [&](const std::string& iso) {
         return std::vector<std::pair<std::string, std::string>>{
             {"game.cue", Cue("game.bin", "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n")},
             {"game.bin", RawSectors(iso, mode2)}};
       }},
      {"BIN/CUE MODE1/2048",
       [&](const std::string& iso) {
         return std::vector<std::pair<std::string, std::string>>{
             {"game.cue", Cue("game.bin", "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n")},
             {"game.bin", iso}};
       }},
      {"CUE naming its BIN with blanks, quotes and other case",
       [&](const std::string& iso) {
         // The sheet gives a DOS path, in upper case and with quotes inside the quoted name. To
         // find the BIN, the opener has to drop C:\CDS\, ignore case and not end the name at the
         // first inner quote.
         return std::vector<std::pair<std::string, std::string>>{
             {"My Game.cue", Cue("\"C:\\CDS\\MY \"BEST\" GAME (DISC 1).BIN\"",
                                 "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n")},
             {"My \"Best\" Game (Disc 1).bin", RawSectors(iso, mode1)}};
       }},
      {"CUE of a data track and two audio tracks",
       [&](const std::string& iso) {
         // The data track's length in sectors, which is where the audio begins. msf writes a
         // sector number as minutes:seconds:frames at 75 sectors a second: 1234 becomes 00:16:34.
         // Track 2 has its INDEX 00 at the end of the data and INDEX 01 150 sectors later, and
         // track 3 starts at 300, so the 400 audio sectors leave 100 for track 3.
         const std::size_t data = iso.size() / 2048;
         auto msf = [](std::size_t s) {
           char b[64];
           std::snprintf(b, sizeof b, "%02zu:%02zu:%02zu", s / 75 / 60, s / 75 % 60, s % 75);
           return std::string(b);
         };
         return std::vector<std::pair<std::string, std::string>>{
             {"mixed.cue", Cue("\"mixed.bin\"",
                               "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"
                               "TRACK 02 AUDIO\nINDEX 00 " + msf(data) + "\nINDEX 01 " +
                                   msf(data + 150) + "\nTRACK 03 AUDIO\nINDEX 01 " +
                                   msf(data + 300) + "\n")},
             {"mixed.bin", RawSectors(iso, mode1) + std::string(400 * 2352, '\x11')}};
       }},
      {"CUE whose data track follows an audio track in its own file",
       [&](const std::string& iso) {
         // Index times count from the start of the FILE they follow, so the data track's 00:00:00
         // means the first sector of t2.bin, not a place after the 300 audio sectors of t1.bin.
         return std::vector<std::pair<std::string, std::string>>{
             {"extra.cue", "FILE \"t1.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                           "FILE \"t2.bin\" BINARY\nTRACK 02 MODE1/2352\nINDEX 01 00:00:00\n"},
             {"t1.bin", std::string(300 * 2352, '\x22')},
             {"t2.bin", RawSectors(iso, mode1)}};
       }},
      {"CUE of an audio track, then the data track after its pregap, in one file",
       [&](const std::string& iso) {
         // 200 sectors of audio, a pregap of 150 Mode 1 sectors, the data.
         return std::vector<std::pair<std::string, std::string>>{
             {"one.cue", Cue("one.bin", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                        "TRACK 02 MODE1/2352\nINDEX 00 00:02:50\nINDEX 01 00:04:50\n")},
             {"one.bin", std::string(200 * 2352, '\x33') + RawSectors(iso, RawForm{1, 0, 150})}};
       }},
      {"BIN without its CUE, Mode 1",
       [&](const std::string& iso) {
         return std::vector<std::pair<std::string, std::string>>{{"alone.bin", RawSectors(iso, mode1)}};
       }},
      {"BIN without its CUE, Mode 2",
       [&](const std::string& iso) {
         return std::vector<std::pair<std::string, std::string>>{{"alone.bin", RawSectors(iso, mode2)}};
       }},
      {"BIN with a stored pregap, without its CUE",
       [&](const std::string& iso) {
         // Nothing tells the opener about the pregap. The ISO's descriptor at sector 16 lies at
         // raw sector 166, byte 390432.
         return std::vector<std::pair<std::string, std::string>>{{"gap.bin", RawSectors(iso, pregap)}};
       }},
      {"MDF of 2352-byte sectors",
       [&](const std::string& iso) {
         return std::vector<std::pair<std::string, std::string>>{{"game.mdf", RawSectors(iso, mode1)}};
       }},
      {"MDF of 2448-byte sectors (subchannel)",
       [&](const std::string& iso) {
         // Each sector is 2352 + 96 = 2448 bytes here, so a step of 2352 would drift by 96 bytes a
         // sector.
         return std::vector<std::pair<std::string, std::string>>{{"game.mdf", RawSectors(iso, mdf)}};
       }},
      {"CloneCD CCD beside its IMG",
       [&](const std::string& iso) {
         // The control file is opened, and its image has the same stem in another case, so on a
         // case-sensitive file system an exact name would miss it.
         return std::vector<std::pair<std::string, std::string>>{
             {"clone.ccd", CloneCdControl(1, iso.size() / 2048)},
             {"CLONE.IMG", RawSectors(iso, mode1)}};
       }},
      {"CloneCD IMG opened alone",
       [&](const std::string& iso) {
         return std::vector<std::pair<std::string, std::string>>{{"clone.img", RawSectors(iso, mode2)}};
       }},
      {"NRG with its track after a 150-sector pregap",
       [&](const std::string& iso) {
         return std::vector<std::pair<std::string, std::string>>{{"nero.nrg", NeroImage(iso)}};
       }},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    // A fresh folder for each form keeps files of the same name, such as game.bin, from being
    // found by a later case. It is declared before the volume, so the volume is released before
    // the folder is removed.
    Scratch place;
    const auto files = form.files(iso_);
    for (const auto& [name, bytes] : files) WriteFile(place / name, bytes);
    int error = 0;
    std::string why;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(place / files[0].first, &why), &error);
    // Fatal: the first form that won't open ends the test, and the trace names it. Differences in
    // the tree are not fatal and let the loop go on.
    ASSERT_NE(v, nullptr) << error << " " << why;
    ExpectSameTree(*v);
  }
}

// What is wrong with a CD image is said by name.
TEST_F(CdFormsTest, RefusedFormsSayWhy) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string why;
  };
  // The messages are compared whole. They give the missing file's name without its folder, as with
  // ../plain.iso, and for a CCD the name is made from the control file's own: gone.ccd leads to
  // gone.img.
  const Case cases[] = {
      {"CUE whose BIN is missing",
       {{"lost.cue", Cue("\"lost.bin\"", "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n")}},
       "lost.bin, which the CUE sheet names, is not beside it"},
      {"CUE of audio only",
       {{"audio.cue", Cue("audio.bin", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n")},
        {"audio.bin", std::string(4 * 2352, 'a')}},
       "CUE sheet: no data track (an audio CD)"},
      {"CUE naming a folder above it", 
       {{"up.cue", Cue("\"../plain.iso\"", "TRACK 01 MODE1/2048\nINDEX 01 00:00:00\n")}},
       "plain.iso, which the CUE sheet names, is not beside it"},
      {"CCD without its IMG", {{"gone.ccd", CloneCdControl(1, 100)}},
       "gone.img, the CloneCD image, is not beside its control file"},
      {"NRG whose chunk list runs past the file's end",
       {{"cut.nrg", std::string(4096, '\0') + "CUEX" + std::string(4, '\0') + "NER5" +
                        std::string(7, '\0') + "\x10"}},
       "NRG image: its chunk list is cut short"},
      {"NRG of an audio track",
       {{"audio.nrg", [] {
          // Twenty sectors of "a" with no pregap. The filler can't contain "CUEX", so the search
          // finds the chunk itself; adding 8 skips its name and length, and the loop then changes
          // the first byte of four 8-byte entries.
          std::string nrg = NeroImage(std::string(20 * 2048, 'a'), 0);
          // The CUEX entries say audio (control 01h), as DAOX's mode would.
          for (std::size_t at = nrg.find("CUEX") + 8, k = 0; k < 4; ++k, at += 8) nrg[at] = 0x01;
          return nrg;
        }()}},
       "NRG image: no data track (an audio CD)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch place;
    for (const auto& [name, bytes] : c.files) WriteFile(place / name, bytes);
    std::string why;
    int error = 0;
    EXPECT_EQ(TakeVolume(OpenVolumeFile(place / c.files[0].first, &why), &error), nullptr);
    // Every refusal gives this same error, a missing companion file included, so only the text
    // tells the cases apart.
    EXPECT_EQ(error, kNotAVolume);
    EXPECT_EQ(why, c.why);
  }
}

// The tools that convert each form back to an ISO give the ISO's bytes
// from the same files: the forms are what those tools read.
TEST_F(CdFormsTest, ConversionToolsGiveTheIsoBack) {
  // All inputs and outputs share this folder, so the output names must differ: gap.bin becomes
  // gap01.iso through bchunk and gapped.iso through iat.
  Scratch place;
  WriteFile(place / "game.bin", RawSectors(iso_, RawForm{1, 0, 0}));
  WriteFile(place / "game.cue", Cue("\"game.bin\"", "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n"));
  WriteFile(place / "clone.img", RawSectors(iso_, RawForm{1, 0, 0}));
  WriteFile(place / "nero.nrg", NeroImage(iso_));
  WriteFile(place / "sub.mdf", RawSectors(iso_, RawForm{1, 96, 0}));
  WriteFile(place / "mode2.bin", RawSectors(iso_, RawForm{2, 0, 0}));
  WriteFile(place / "mode2.cue", Cue("mode2.bin", "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"));
  WriteFile(place / "gap.bin", RawSectors(iso_, RawForm{1, 0, 150}));
  // INDEX 01 at 00:02:00 is sector 150, just past the stored pregap, so bchunk starts its track at
  // the ISO's first sector.
  WriteFile(place / "gap.cue",
            Cue("gap.bin", "TRACK 01 MODE1/2352\nINDEX 00 00:00:00\nINDEX 01 00:02:00\n"));
  WriteFile(place / "clone2.img", RawSectors(iso_, RawForm{2, 0, 0}));
  struct Tool {
    const char* program;
    std::string command;
    std::string output;
  };
  const std::string d = place.path();
  // bchunk takes a base name and adds the track number and ending itself, so "m2" gives m201.iso.
  // It runs inside the folder, while the other tools get full paths.
  const Tool tools[] = {
      {"bchunk", "cd " + Quote(d) + " && bchunk game.bin game.cue out", "out01.iso"},
      {"ccd2iso", "ccd2iso " + Quote(d + "/clone.img") + " " + Quote(d + "/clone.iso"), "clone.iso"},
      {"iat", "iat " + Quote(d + "/nero.nrg") + " " + Quote(d + "/nero.iso"), "nero.iso"},
      {"iat", "iat " + Quote(d + "/sub.mdf") + " " + Quote(d + "/sub.iso"), "sub.iso"},
      {"bchunk", "cd " + Quote(d) + " && bchunk mode2.bin mode2.cue m2", "m201.iso"},
      {"bchunk", "cd " + Quote(d) + " && bchunk gap.bin gap.cue gap", "gap01.iso"},
      {"iat", "iat " + Quote(d + "/mode2.bin") + " " + Quote(d + "/alone.iso"), "alone.iso"},
      {"iat", "iat " + Quote(d + "/gap.bin") + " " + Quote(d + "/gapped.iso"), "gapped.iso"},
      {"ccd2iso", "ccd2iso " + Quote(d + "/clone2.img") + " " + Quote(d + "/clone2.iso"),
       "clone2.iso"},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.command);
    if (!HaveProgram(tool.program)) {
      // A missing converter fails the test, unlike a missing xorriso, but the remaining tools
      // still run.
      ADD_FAILURE() << tool.program << " is not installed (scripts/install-deps installs it)";
      continue;
    }
    ASSERT_TRUE(RunQuietly(tool.command));
    std::optional<std::string> converted = ReadFile(place / tool.output);
    ASSERT_TRUE(converted.has_value());
    // A converter may leave extra bytes at the end, so only the ISO's own length is compared; a
    // shorter result stops the test here.
    ASSERT_GE(converted->size(), iso_.size());
    EXPECT_TRUE(converted->compare(0, iso_.size(), iso_) == 0);
    int error = 0;
    std::unique_ptr<Volume> v = TakeVolume(OpenVolumeFile(place / tool.output), &error);
    ASSERT_NE(v, nullptr);
    ExpectSameTree(*v);
  }
}

// Opening a CD image in raw sectors and one file of it reads a few
// sectors and that file, not the image.
TEST_F(CdFormsTest, OpeningOneFileReadsLittleOfARawImage) {
  // Eight MiB is 4096 sectors, over 9.6 million bytes in raw form. The ISO is mastered again
  // because the one from SetUp lacks this file.
  WriteFile(dir_ / "cd/FILLER.DAT", std::string(8 << 20, 'f'));
  const std::string iso = dir_ / "big.iso";
  ASSERT_TRUE(RunQuietly("xorriso -as mkisofs -R -o " + Quote(iso) + " " + Quote(dir_ / "cd")));
  // The test keeps its own share of the counter, so it can still ask for the total after handing
  // the file to the opener.
  auto counting = std::make_shared<CountingFile>(
      base::MemoryInput::Holding(RawSectors(*ReadFile(iso), RawForm{1, 0, 0})));
  int error = 0;
  std::unique_ptr<Volume> v = TakeVolume(OpenVolumeImage(counting), &error);
  ASSERT_NE(v, nullptr);
  std::string bytes;
  ASSERT_EQ(ReadWhole(*v, "README.TXT", bytes), 0);
  // The count covers both the opening and the read of README.TXT. The limit of 65536 bytes is
  // about 27 raw sectors, so reading through the filler would go far over it.
  EXPECT_LT(counting->read(), 64u * 1024) << "of " << counting->size();
}

}  // namespace
}  // namespace volume
