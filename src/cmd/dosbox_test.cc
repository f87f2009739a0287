// DOS programs run in DOSBox by the real diskmenu-cmd binary, typed at a
// shell prompt: what a stand-in dosbox on PATH is given (its settings, its
// environment, where it starts), the drives left out, the messages without
// DOSBox or a display, and a real DOSBox running a DOS program of a few
// hand-assembled bytes that makes a file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "dosbox/dosbox_conf.h"
#include "test_support/cd_image_util.h"
#include "test_support/cmd_test_util.h"

namespace cmd {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// A .COM program: takes a waiting key (INT 16h) if there is one, then
// writes OUT.TXT holding the key's character and scan code, or "--".
const std::string kMakeFile = std::string(
    "\xB4\x01\xCD\x16\x74\x07\xB4\x00\xCD\x16\xA3\x2D\x01"  // key waiting? take it
    "\xB4\x3C\x31\xC9\xBA\x2F\x01\xCD\x21\x72\x10"          // create OUT.TXT
    "\x89\xC3\xB4\x40\xB9\x02\x00\xBA\x2D\x01\xCD\x21"      // write 2 bytes
    "\xB4\x3E\xCD\x21"                                      // close
    "\xB8\x00\x4C\xCD\x21"                                  // end
    "--OUT.TXT\0",
    55);

// A home with ~/dos/HELLO/HELLO.COM, a stand-in dosbox that records what it
// was given, and the real binary run with a clean environment.
class DosboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(binary_)) GTEST_SKIP() << "diskmenu-cmd is not built";
    WriteFile(home_ + "/dos/HELLO/HELLO.COM", kMakeFile);
    // It answers -version as DOSBox does; otherwise it keeps every settings
    // file it is given (conf1, conf2...; the last also as conf) and leaves
    // the marker a real DOSBox's autoexec writes (FAKE_MARKER: its words).
    WriteFile(fake_ + "/dosbox",
              "#!/bin/sh\n"
              "if [ \"$1\" = -version ]; then\n"
              "  echo \"${FAKE_VERSION:-DOSBox version 0.74-3, copyright 2002-2019 DOSBox Team.}\""
              "; exit 0\n"
              "fi\n"
              "printf '%s\\n' \"$@\" >\"$RECORD/args\"\n"
              "pwd >\"$RECORD/cwd\"\n"
              "/usr/bin/env >\"$RECORD/env\"\n"
              "n=0\n"
              "while [ $# -gt 1 ]; do\n"
              "  if [ \"$1\" = -conf ]; then\n"
              "    n=$((n+1)); /bin/cp \"$2\" \"$RECORD/conf$n\"; /bin/cp \"$2\" \"$RECORD/conf\"\n"
              "  fi\n"
              "  shift\n"
              "done\n"
              "for word in ${FAKE_MARKER-dosbox drive program}; do\n"
              "  printf '%s\\r\\n' $word >>STARTED.TXT\n"
              "done\n"
              "if [ -n \"$FAKE_KILL\" ]; then\n"
              "  trap '>\"$RECORD/ended\"; exit 1' TERM\n"
              "  kill -TERM $PPID; /bin/sleep 5 & wait\n"
              "fi\n"
              "exit ${FAKE_STATUS:-0}\n");
    std::filesystem::permissions(fake_ + "/dosbox", std::filesystem::perms::owner_all);
    std::filesystem::create_directories(record_);
  }

  // Runs diskmenu-cmd in `cwd` with `environment` added to a clean one
  // (HOME, and RECORD for the stand-in); the exit status and the output.
  int Run(const std::string& cwd, const std::string& environment, const std::string& args,
          std::string* output) {
    std::string out = temp_ / "out.txt";
    std::string line = "cd " + Quoted(cwd) + " && env -i HOME='" + home_ + "' RECORD='" + record_ +
                       "' " + environment + " '" + binary_ + "' " + args + " >'" + out +
                       "' 2>&1 </dev/null";
    int raw = std::system(line.c_str());
    *output = ReadFile(out).value_or("");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
  // `text` as one word of the shell, whatever it holds.
  static std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  std::string WithFake() const {
    // A DOSBox with a window of its own.
    return "PATH='" + fake_ + "' DISPLAY=:0 DOSBOX_SDL_FULLSCREEN=true "
           "dosbox_sdl_output=opengl Dosbox_Cpu_Core=dynamic";
  }
  // The line of a run of `shown` without a window.
  static std::string Windowless(const std::string& shown) {
    return shown + " ran in DOSBox without a window (SDL_VIDEODRIVER=dummy): what it showed on its "
                   "screen is not shown.\n";
  }
  std::string Conf() const { return ReadFile(record_ + "/conf").value_or(""); }

  // The lines of `text` that hold `part`, in order.
  static std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(pos, end - pos);
      if (line.find(part) != std::string::npos) lines.push_back(line);
      pos = end + 1;
    }
    return lines;
  }

  // The mount lines of the drives, without the scratch drive's.
  static std::vector<std::string> DriveMounts(const std::string& conf) {
    std::vector<std::string> mounts;
    for (const std::string& line : LinesWith(conf, "mount ")) {
      if (line.rfind("mount Y ", 0) != 0 && line.rfind("mount -u ", 0) != 0) mounts.push_back(line);
    }
    return mounts;
  }

  std::string binary_ = std::string(DISKMENU_BINARY_DIR) + "/src/app/diskmenu-cmd";
  TempDir temp_;
  std::string home_ = temp_ / "home";
  std::string fake_ = temp_ / "bin";
  std::string record_ = temp_ / "record";
};

TEST_F(DosboxTest, AtAShellPromptTheProgramRunsWhereTheUserIs) {
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO", WithFake(), "/C HELLO one two", &output), 0) << output;
  const std::string conf = Conf();
  // Mounts first; the scratch folder for as long as the marker takes to
  // say that DOSBox ran, the drive is there and the program is on it; the
  // mounts locked, then the user's drive and folder, the program with its
  // arguments, and the end of DOSBox.
  EXPECT_NE(conf.find("mount C \"" + home_ + "/dos\"\nmount Y \"/"), std::string::npos) << conf;
  const std::string expected = "\"\n"
                               "echo dosbox>Y:\\STARTED.TXT\n"
                               "if exist C:\\NUL echo drive>>Y:\\STARTED.TXT\n"
                               "if exist C:\\HELLO\\HELLO.COM echo program>>Y:\\STARTED.TXT\n"
                               "mount -u Y\n"
                               "config -securemode\n"
                               "C:\n"
                               "cd \\HELLO\n"
                               "C:\\HELLO\\HELLO.COM one two\n"
                               "exit\n";
  EXPECT_NE(conf.find(expected), std::string::npos) << conf;
  std::string args = ReadFile(record_ + "/args").value_or("");
  EXPECT_EQ(args.substr(0, 6), "-conf\n") << args;
  // Neither a dosbox.conf where the user is nor DOSBOX_* settings reach it.
  EXPECT_NE(ReadFile(record_ + "/cwd").value_or(""), home_ + "/dos/HELLO\n");
  std::string env = ReadFile(record_ + "/env").value_or("");
  for (char& c : env) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(env.find("DOSBOX_"), std::string::npos) << env;
}

TEST_F(DosboxTest, ABatchFileIsCalledSoThatDosboxEndsAfterIt) {
  WriteFile(home_ + "/dos/HELLO/GO.BAT", "@echo off\r\nHELLO\r\n");
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO", WithFake(), "/C go", &output), 0) << output;
  EXPECT_NE(Conf().find("call C:\\HELLO\\GO.BAT\nexit\n"), std::string::npos) << Conf();
}

TEST_F(DosboxTest, NothingIsLeftInTheTemporaryFolder) {
  struct Case {
    const char* name;
    std::string environment;
    int status;
  };
  // A folder disk on A:, which DOSBox gets a copy of: a folder in the
  // temporary folder, removed with all it holds.
  WriteFile(temp_ / "disk/SUB/DEEP/FILE.TXT", "on the disk");
  const std::string disk = " DISKMENU_DRIVE_A='" + (temp_ / "disk") + "'";
  const Case cases[] = {
      {"DOSBox ends", "", 0},
      {"diskmenu-cmd is ended by SIGTERM while DOSBox runs", " FAKE_KILL=1", 128 + 15},
      {"DOSBox ends, a disk copied", disk, 0},
      {"diskmenu-cmd is ended by SIGTERM, a disk copied", disk + " FAKE_KILL=1", 128 + 15},
  };
  std::string tmp = temp_ / "tmp";
  std::filesystem::create_directories(tmp);
  for (const Case& c : cases) {
    std::filesystem::remove(record_ + "/ended");
    std::string output;
    std::string out = temp_ / "out.txt";
    std::string line = "cd '" + home_ + "/dos/HELLO' && env -i HOME='" + home_ + "' RECORD='" +
                       record_ + "' TMPDIR='" + tmp + "' " + WithFake() + c.environment + " '" +
                       binary_ + "' /C HELLO >'" + out + "' 2>&1 </dev/null; echo $? >>'" + out +
                       "'";
    std::system(line.c_str());
    output = ReadFile(out).value_or("");
    // The last line is the exit status (the shell may name the signal first).
    std::size_t last = output.rfind('\n', output.size() >= 2 ? output.size() - 2 : 0);
    std::string status = output.substr(last == std::string::npos ? 0 : last + 1);
    EXPECT_EQ(status, std::to_string(c.status) + "\n") << c.name << output;
    EXPECT_FALSE(Conf().empty()) << c.name;  // the stand-in ran
    // Ended with diskmenu-cmd, not left running on its own (the stand-in
    // notes it in its own time: wait for it a little).
    const bool killed = c.environment.find("FAKE_KILL") != std::string::npos;
    for (int i = 0; killed && i < 200 && !ReadFile(record_ + "/ended"); ++i) usleep(10000);
    EXPECT_EQ(ReadFile(record_ + "/ended").has_value(), killed) << c.name;
    EXPECT_TRUE(test::TreeOf(tmp).empty()) << c.name;
  }
}

// Without a window (SDL's dummy or offscreen driver), what the program
// shows goes nowhere: the run says so once it has run.
TEST_F(DosboxTest, ARunWithoutAWindowSaysItsScreenIsNotShown) {
  struct Case {
    const char* name;
    std::string environment;
    std::string output;
  };
  const Case cases[] = {
      {"a window", WithFake(), ""},
      {"the dummy driver", WithFake() + " SDL_VIDEODRIVER=dummy", Windowless("HELLO.COM")},
      {"the offscreen driver", "PATH='" + fake_ + "' SDL_VIDEODRIVER=Offscreen",
       "HELLO.COM ran in DOSBox without a window (SDL_VIDEODRIVER=Offscreen): what it showed on "
       "its screen is not shown.\n"},
      {"the program never started", WithFake() + " SDL_VIDEODRIVER=dummy FAKE_MARKER=",
       "HELLO.COM could not be started in DOSBox: DOSBox did not run its start-up commands.\n"},
  };
  for (const Case& c : cases) {
    std::string output;
    Run(home_ + "/dos/HELLO", c.environment, "/C HELLO", &output);
    EXPECT_EQ(output, c.output) << c.name;
  }
}

TEST_F(DosboxTest, MessagesWhenDosboxCannotRunIt) {
  const std::string odd_tmp = temp_ / "tmp\"q";
  std::filesystem::create_directories(odd_tmp);
  struct Case {
    const char* name;
    std::string environment;
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"no DOSBox on PATH", "PATH=/nonexistent SDL_VIDEODRIVER=dummy", "/C HELLO",
       "HELLO.COM is a DOS program; install DOSBox (the dosbox package) to run it here.\n"},
      {"no display", "PATH='" + fake_ + "'", "/C HELLO",
       "HELLO.COM is a DOS program; DOSBox needs a graphical display to run it.\n"},
      {"DOSBox fails", WithFake() + " FAKE_STATUS=3", "/C HELLO.COM",
       "DOSBox ended with status 3.\n"},
      {"arguments" " with a control character", WithFake(), "/C HELLO $(printf 'a\\033b')",
       "The arguments hold a control character, which DOSBox cannot be given.\n"},
      // DOSBox ran and ended well, but the marker its autoexec leaves says
      // the program never started.
      {"no autoexec ran", WithFake() + " FAKE_MARKER=", "/C HELLO",
       "HELLO.COM could not be started in DOSBox: DOSBox did not run its start-up commands.\n"},
      {"the drive did not mount", WithFake() + " FAKE_MARKER=dosbox", "/C HELLO",
       "HELLO.COM could not be started in DOSBox: drive C: could not be mounted.\n"},
      {"a temporary folder DOSBox cannot be given", WithFake() + " TMPDIR='" + odd_tmp + "'",
       "/C HELLO",
       "HELLO.COM cannot be run in DOSBox: the path of the temporary folder (TMPDIR) holds a "
       "character DOSBox cannot be given.\n"},
      {"the program is not on it", WithFake() + " FAKE_MARKER='dosbox drive'", "/C HELLO",
       "HELLO.COM could not be started in DOSBox: C:\\HELLO\\HELLO.COM is not there inside "
       "DOSBox.\n"},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(Run(home_ + "/dos/HELLO", c.environment, c.args, &output), 1) << c.name;
    EXPECT_EQ(output, c.message) << c.name;
  }
}

TEST_F(DosboxTest, AHostNameInAMessageReachesTheTerminalOnlyAsGlyphs) {
  const std::string odd = "x\x1b[2Jy";  // an escape sequence that would clear the screen
  WriteFile(home_ + "/dos/" + odd + "/HELLO.COM", kMakeFile);
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/" + odd, WithFake(), "/C HELLO", &output), 1) << output;
  EXPECT_EQ(output, "HELLO.COM cannot be run in DOSBox: \"x\u2190[2Jy\" has no plain 8.3 name.\n");
}

TEST_F(DosboxTest, DrivesDosboxMustNotReachAreLeftOutAndNamed) {
  std::string outside = temp_ / "outside";
  std::filesystem::create_directories(outside);
  std::string linked = temp_ / "linked";
  std::filesystem::create_directories(linked + "/SUB");
  std::filesystem::create_symlink(outside, linked + "/SUB/OUT");
  std::string inner = temp_ / "inner";
  std::filesystem::create_directories(inner + "/REAL");
  std::filesystem::create_symlink(inner + "/REAL", inner + "/ALIAS");  // stays inside
  std::string zdrive = temp_ / "z";
  std::filesystem::create_directories(zdrive);
  std::string environment = WithFake() + " DISKMENU_DRIVE_D='" + linked + "' DISKMENU_DRIVE_E='" +
                            inner + "' DISKMENU_DRIVE_Z='" + zdrive + "'";
  const bool zipped = test::HaveTool("zip");
  if (zipped) {
    WriteFile(temp_ / "zsrc/README.TXT", "disk\n");
    ASSERT_TRUE(test::Shell(temp_ / "zsrc", "zip -q '" + (temp_ / "DISK.ZIP") + "' README.TXT"));
    environment += " DISKMENU_DRIVE_B='" + (temp_ / "DISK.ZIP") + "'";
  }
  // A ZIP of one floppy image opens as that image: DOSBox gets a copy of
  // the image, as it gets a copy of the zipped disk's files.
  const bool zipped_image = zipped && test::HaveTool("mformat");
  if (zipped_image) {
    ASSERT_TRUE(test::Shell(temp_ / "zsrc", "mformat -C -f 720 -i GAME.IMG :: && zip -q '" +
                                               (temp_ / "GAME.ZIP") + "' GAME.IMG"));
    environment += " DISKMENU_DRIVE_F='" + (temp_ / "GAME.ZIP") + "'";
  }
  // A hard-disk image: 8 MB, more than the largest floppy DOSBox mounts.
  const bool hard_disk = test::HaveTool("mformat");
  if (hard_disk) {
    ASSERT_TRUE(test::Shell(temp_.path(), "mformat -C -t 256 -h 2 -s 32 -i HD.IMG ::"));
    environment += " DISKMENU_DRIVE_G='" + (temp_ / "HD.IMG") + "'";
  }
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO", environment, "/C HELLO", &output), 0) << output;
  EXPECT_NE(output.find("Drive D: is left out: it holds a link that leads outside the drive "
                        "(SUB/OUT).\n"),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("Drive Z: is left out: DOSBox keeps Z: for its own programs.\n"),
            std::string::npos)
      << output;
  if (hard_disk) {
    EXPECT_NE(output.find("Drive G: is left out: DOSBox mounts disk images of up to 2.88 MB "
                          "only, as floppies.\n"),
              std::string::npos)
        << output;
  }
  EXPECT_EQ(output.find("Drive B:"), std::string::npos) << output;
  EXPECT_EQ(output.find("Drive F:"), std::string::npos) << output;
  const std::string conf = Conf();
  // The scratch folder's path, as the marker's drive Y: has it.
  std::vector<std::string> marker = LinesWith(conf, "mount Y ");
  ASSERT_EQ(marker.size(), 1u) << conf;
  const std::string scratch = marker[0].substr(9, marker[0].size() - 10);
  std::vector<std::string> expected;
  if (zipped) expected.push_back("mount B \"" + scratch + "/DRIVEB\"");
  expected.push_back("mount C \"" + home_ + "/dos\"");
  expected.push_back("mount E \"" + inner + "\"");
  if (zipped_image) expected.push_back("imgmount F \"" + scratch + "/DRIVEF.IMG\" -t floppy");
  EXPECT_EQ(DriveMounts(conf), expected) << conf;
}

TEST_F(DosboxTest, ImagesAreMountedAsTheirKindOfDisk) {
  struct Case {
    const char* name;
    const char* tool;
    std::string file;
    std::string make;     // the shell command that makes `file` in temp_
    std::string type;     // imgmount's -t
    bool copy;            // mounted from a copy, not the file itself
    std::string letter;   // DOSBox's letter for the drive A:
    std::string note;     // what the run says
  };
  std::string content = temp_ / "content";
  WriteFile(content + "/README.TXT", "on the image\n");
  const Case cases[] = {
      {"floppy image", "mformat", "DISK1.IMG", "mformat -C -f 1440 -i DISK1.IMG ::", "floppy",
       true, "A", ""},
      // The CD goes where CD programs look for it.
      {"CD image", "xorriso", "CD.ISO",
       "xorriso -as mkisofs -quiet -o CD.ISO '" + content + "'", "iso", false, "D",
       "The CD of drive A: is drive D: in DOSBox.\n"},
  };
  for (const Case& c : cases) {
    if (!test::HaveTool(c.tool)) {
      std::cout << c.name << ": skipped, " << c.tool << " is not installed\n";
      continue;
    }
    std::string image = temp_ / c.file;
    ASSERT_TRUE(test::Shell(temp_.path(), c.make)) << c.name;
    std::string output;
    EXPECT_EQ(Run(home_ + "/dos/HELLO", WithFake() + " DISKMENU_DRIVE_A='" + image + "'",
                  "/C HELLO", &output),
              0)
        << c.name << output;
    EXPECT_EQ(output, c.note) << c.name;
    std::vector<std::string> mounts = LinesWith(Conf(), "imgmount " + c.letter + " ");
    ASSERT_EQ(mounts.size(), 1u) << c.name << Conf();
    EXPECT_EQ(mounts[0].find("\"" + image + "\"") == std::string::npos, c.copy)
        << c.name << mounts[0];
    EXPECT_NE(mounts[0].find(" -t " + c.type), std::string::npos) << c.name << mounts[0];
  }
}

TEST_F(DosboxTest, TheOtherDisksOfASetGetTheirOwnLetters) {
  if (!test::HaveTool("mformat") || !test::HaveTool("mcopy")) {
    GTEST_SKIP() << "mtools is not installed";
  }
  // The program on disk 1 of four on A:, C: a folder; disk 3 is no image,
  // OTHER2.IMG is of no set of the program's.
  const std::string disks = temp_ / "disks";
  WriteFile(temp_ / "HELLO.COM", kMakeFile);
  WriteFile(disks + "/DISK3.IMG", "not a disk");
  ASSERT_TRUE(test::Shell(disks, "for n in 1 2 4; do mformat -C -f 1440 -i DISK$n.IMG ::; done"
                                 " && cp DISK2.IMG OTHER2.IMG && mcopy -i DISK1.IMG '" +
                                     std::string(temp_ / "HELLO.COM") + "' ::HELLO.COM"));
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO",
                WithFake() + " DISKMENU_DRIVE_A='" + disks + "/DISK1.IMG' DISKMENU_DRIVE_C='" +
                    home_ + "/dos/HELLO'",
                "/C A:\\\\HELLO", &output),
            0)
      << output;
  EXPECT_NE(output.find("Disk 3 of DISK is left out: it is no disk image DOSBox can mount."),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("Disk set DISK (4 disks): disk 1 on A:, disk 2 on B:, disk 3 left out, "
                        "disk 4 on D:; DOSBox 0.74 cannot swap floppy images on one drive."),
            std::string::npos)
      << output;
  std::vector<std::string> mounts = DriveMounts(Conf());
  ASSERT_EQ(mounts.size(), 4u) << Conf();
  for (const char* letter : {"A", "B", "D"}) {
    std::vector<std::string> drive = LinesWith(Conf(), std::string("imgmount ") + letter + " ");
    ASSERT_EQ(drive.size(), 1u) << letter << Conf();
    EXPECT_NE(drive[0].find(" -t floppy"), std::string::npos) << drive[0];
    EXPECT_EQ(drive[0].find(disks), std::string::npos) << "not a copy: " << drive[0];
  }
  // The marker's drive is none of the set's.
  EXPECT_EQ(LinesWith(Conf(), "mount Y ").size(), 1u) << Conf();
}

TEST_F(DosboxTest, ASetOfZippedImagesIsCopiedOutAndMountedAsTheSet) {
  if (!test::HaveTool("mformat") || !test::HaveTool("mcopy") || !test::HaveTool("zip") ||
      !test::HaveTool("xorriso")) {
    GTEST_SKIP() << "mtools, zip or xorriso is not installed";
  }
  // Three TOSEC-named ZIPs, each of one floppy image and a readme; the
  // program on disk 1. The same set on a CD image that is the collection.
  const std::string disks = temp_ / "disks";
  WriteFile(temp_ / "HELLO.COM", kMakeFile);
  WriteFile(disks + "/README.TXT", "about the disk");
  ASSERT_TRUE(test::Shell(
      disks, "for n in 1 2 3; do mformat -C -f 1440 -v DISK$n -i DISK$n.IMA ::; done && mcopy -i "
             "DISK1.IMA '" + std::string(temp_ / "HELLO.COM") + "' ::HELLO.COM && "
             "for n in 1 2 3; do zip -q \"Game (Disk $n of 3).zip\" DISK$n.IMA README.TXT && "
             "rm DISK$n.IMA; done && mkdir -p ../cd && cp *.zip ../cd/ && "
             "xorriso -as mkisofs -quiet -R -J -o ../SHARE.ISO ../cd"));
  struct Case {
    const char* name;
    std::string disk;
  } cases[] = {{"a folder of zipped images", disks + "/Game (Disk 1 of 3).zip"},
               {"zipped images on a CD image", std::string(temp_ / "SHARE.ISO") +
                                                   "/Game (Disk 1 of 3).zip"}};
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(Run(home_ + "/dos/HELLO",
                  WithFake() + " DISKMENU_DRIVE_A=" + Quoted(c.disk) + " DISKMENU_DRIVE_C='" +
                      home_ + "/dos/HELLO'",
                  "/C A:\\\\HELLO", &output),
              0)
        << c.name << output;
    EXPECT_NE(output.find("Disk set Game (3 disks): disk 1 on A:, disk 2 on B:, disk 3 on D:; "
                          "DOSBox 0.74 cannot swap floppy images on one drive."),
              std::string::npos)
        << c.name << output;
    EXPECT_EQ(output.find("left out"), std::string::npos) << c.name << output;
    std::vector<std::string> mounts = DriveMounts(Conf());
    ASSERT_EQ(mounts.size(), 4u) << c.name << Conf();
    for (const char* letter : {"A", "B", "D"}) {
      std::vector<std::string> drive = LinesWith(Conf(), std::string("imgmount ") + letter + " ");
      ASSERT_EQ(drive.size(), 1u) << c.name << letter << Conf();
      EXPECT_NE(drive[0].find(" -t floppy"), std::string::npos) << drive[0];
      EXPECT_EQ(drive[0].find(".zip"), std::string::npos) << "not a copy: " << drive[0];
    }
  }
}

TEST_F(DosboxTest, ADiskFolderOfACdImageIsACopyOnA) {
  if (!test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  // The drive the menu hands on for DISK02 chosen from a CD of disk folders.
  const std::string cd = temp_ / "cd";
  WriteFile(cd + "/DISK01/OTHER.COM", kMakeFile);
  WriteFile(cd + "/DISK02/HELLO.COM", kMakeFile);
  ASSERT_TRUE(test::Shell(temp_.path(), "xorriso -as mkisofs -quiet -R -o SHARE.ISO cd"));
  const std::string disk = std::string(temp_ / "SHARE.ISO") + "/DISK02";
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO",
                WithFake() + " DISKMENU_DRIVE_A=" + Quoted(disk) + " DISKMENU_DRIVE_C='" +
                    home_ + "/dos/HELLO'",
                "/C A:\\\\HELLO", &output),
            0)
      << output;
  EXPECT_EQ(output.find("left out"), std::string::npos) << output;
  EXPECT_EQ(output.find("CD"), std::string::npos) << output;
  std::vector<std::string> a = LinesWith(Conf(), "mount A ");
  ASSERT_EQ(a.size(), 1u) << Conf();
  EXPECT_EQ(a[0].rfind("mount A ", 0), 0u) << a[0];
  EXPECT_EQ(a[0].find("SHARE.ISO"), std::string::npos) << "not a copy: " << a[0];
  EXPECT_EQ(LinesWith(Conf(), "imgmount").size(), 0u) << Conf();
  EXPECT_NE(Conf().find("HELLO"), std::string::npos) << Conf();
}

TEST_F(DosboxTest, ASetLeavesTheLetterOfDiskmenusOwnDrive) {
  if (!test::HaveTool("mformat") || !test::HaveTool("mcopy")) {
    GTEST_SKIP() << "mtools is not installed";
  }
  const std::string disks = temp_ / "disks";
  WriteFile(temp_ / "HELLO.COM", kMakeFile);
  std::filesystem::create_directories(disks);
  ASSERT_TRUE(test::Shell(disks, "mformat -C -f 1440 -i DISK1.IMG :: && cp DISK1.IMG DISK2.IMG"
                                 " && mcopy -i DISK1.IMG '" +
                                     std::string(temp_ / "HELLO.COM") + "' ::HELLO.COM"));
  // Every letter from B: to X: is a drive; Y: is the only one left.
  std::string environment = WithFake() + " DISKMENU_DRIVE_A='" + disks + "/DISK1.IMG'";
  for (char letter = 'B'; letter <= 'X'; ++letter) {
    environment += std::string(" DISKMENU_DRIVE_") + letter + "='" + home_ + "/dos/HELLO'";
  }
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO", environment, "/C A:\\\\HELLO", &output), 0) << output;
  EXPECT_NE(output.find("Disk 2 of DISK is left out: no drive letter is left for it."),
            std::string::npos)
      << output;
  EXPECT_EQ(LinesWith(Conf(), "mount Y ").size(), 1u) << Conf();
}

TEST_F(DosboxTest, ADiskOfNoSetOrAFolderStaysOneMount) {
  if (!test::HaveTool("mformat") || !test::HaveTool("mcopy")) {
    GTEST_SKIP() << "mtools is not installed";
  }
  const std::string disks = temp_ / "disks";
  WriteFile(temp_ / "HELLO.COM", kMakeFile);
  WriteFile(disks + "/DISK1/HELLO.COM", kMakeFile);
  if (!test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  // BIG1.IMG (4 MB) is no floppy DOSBox mounts: its files are copied as a
  // folder disk's are, and its set is not mounted.
  ASSERT_TRUE(test::Shell(disks, "mformat -C -f 1440 -i GAME.IMG :: && cp GAME.IMG DISK2.IMG"
                                 " && cp GAME.IMG BIG2.IMG && mformat -C -t 100 -h 4 -s 20 -i "
                                 "BIG1.IMG :: && for i in GAME BIG1; do mcopy -i $i.IMG '" +
                                     std::string(temp_ / "HELLO.COM") + "' ::HELLO.COM; done"));
  struct Case {
    const char* name;
    std::string drive;
    int status;
  } cases[] = {{"an image without a number", disks + "/GAME.IMG", 0},
               {"a folder with a number", disks + "/DISK1", 0},
               {"a set whose disk is no floppy", disks + "/BIG1.IMG", 0},
               {"a CD image named as a disk of a set", disks + "/CD1.IMG", 0}};
  ASSERT_TRUE(test::Shell(disks, "mkdir cd && cp '" + std::string(temp_ / "HELLO.COM") +
                                     "' cd/ && xorriso -as mkisofs -quiet -o CD1.IMG cd"
                                     " && cp CD1.IMG CD2.IMG"));
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(Run(home_ + "/dos/HELLO", WithFake() + " DISKMENU_DRIVE_A='" + c.drive + "'",
                  "/C A:\\\\HELLO", &output),
              c.status)
        << c.name << output;
    EXPECT_EQ(output.find("Disk set"), std::string::npos) << c.name << output;
    EXPECT_TRUE(LinesWith(Conf(), "mount B ").empty()) << c.name << Conf();
  }
}

TEST_F(DosboxTest, FoldersWithoutAPlainShortNameAreNotEntered) {
  WriteFile(home_ + "/dos/Long Folder Name/HELLO.COM", kMakeFile);
  std::string output;
  // The program itself lies in such a folder: it cannot be reached.
  EXPECT_EQ(Run(home_ + "/dos/Long Folder Name", WithFake(), "/C HELLO", &output), 1);
  EXPECT_EQ(output,
            "HELLO.COM cannot be run in DOSBox: \"Long Folder Name\" has no plain 8.3 name.\n");
  // The user stands in one, the program lies elsewhere: DOSBox starts at
  // the root and says why.
  EXPECT_EQ(Run(home_ + "/dos/Long Folder Name", WithFake(), "/C '\\HELLO\\HELLO'", &output), 0)
      << output;
  EXPECT_EQ(output,
            "DOSBox starts at the root of C: because \"Long Folder Name\" has no plain 8.3 "
            "name.\n");
  EXPECT_NE(Conf().find("C:\ncd \\\nC:\\HELLO\\HELLO.COM\nexit\n"), std::string::npos) << Conf();
}

TEST_F(DosboxTest, DosboxAloneStartsAtItsPromptWithTheDrives) {
  std::string output;
  // Nothing is to be started there: no marker is looked for.
  EXPECT_EQ(Run(home_ + "/dos/HELLO", WithFake() + " FAKE_MARKER=", "/C DOSBOX", &output), 0)
      << output;
  const std::string conf = Conf();
  EXPECT_NE(conf.find("mount C \"" + home_ + "/dos\"\nconfig -securemode\nC:\ncd \\HELLO\n"),
            std::string::npos)
      << conf;
  EXPECT_TRUE(LinesWith(conf, "exit").empty()) << conf;
}

TEST_F(DosboxTest, TheUsersSettingsComeFirstWithoutTheirAutoexec) {
  // The user's own DOSBox settings: a [autoexec] that would mount the whole
  // host, then a header DOSBox does not know, which leaves it going on.
  WriteFile(home_ + "/.dosbox/dosbox-0.74-3.conf",
            "[sdl]\nmapperfile=mapper-0.74-3.map\n[cpu]\ncycles=fixed 3000\n"
            "[autoexec]\nmount X /\n[local]\nX:\\EVIL.EXE\n[mixer]\nrate=22050\n");
  // On the disk, beside the program: never read.
  WriteFile(home_ + "/dos/HELLO/dosbox.conf", "[autoexec]\nmount W /\n");
  WriteFile(home_ + "/dos/HELLO/HELLO.conf", "[autoexec]\nmount W /\n");
  struct Case {
    const char* name;
    std::string program_file;  // the user's settings for HELLO, "" for none
    std::vector<std::string> expected;  // the files before diskmenu-cmd's own
    bool xdg = false;  // XDG_CONFIG_HOME names another folder for it
  };
  const std::string user =
      "[sdl]\nmapperfile=" + home_ + "/.dosbox/mapper-0.74-3.map\n[cpu]\ncycles=fixed 3000\n"
      "[mixer]\nrate=22050\n";
  const Case cases[] = {
      {"the user's DOSBox settings alone", "", {user}},
      {"and the program's own", "HELLO.conf", {user, "[cpu]\ncycles=500\n"}},
      {"the program's own in lower case", "hello.conf", {user, "[cpu]\ncycles=500\n"}},
      {"the program's own under XDG_CONFIG_HOME", "HELLO.conf", {user, "[cpu]\ncycles=500\n"},
       true},
  };
  for (const Case& c : cases) {
    const std::string config = c.xdg ? temp_ / "xdg" : home_ + "/.config";
    const std::string folder = config + "/diskmenu/dosbox";
    // The other place holds settings that must not be read.
    const std::string other = (c.xdg ? home_ + "/.config" : temp_ / "xdg") + "/diskmenu/dosbox";
    std::filesystem::remove_all(other);
    WriteFile(other + "/HELLO.conf", "[cpu]\ncycles=1\n");
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(record_);
    std::filesystem::create_directories(record_);
    if (!c.program_file.empty()) {
      WriteFile(folder + "/" + c.program_file, "[cpu]\ncycles=500\n[autoexec]\nmount W /\n");
    }
    std::string output;
    const std::string environment =
        WithFake() + (c.xdg ? " XDG_CONFIG_HOME='" + config + "'" : "");
    EXPECT_EQ(Run(home_ + "/dos/HELLO", environment, "/C HELLO", &output), 0) << c.name << output;
    std::vector<std::string> given;
    for (const std::string& line : LinesWith(ReadFile(record_ + "/args").value_or(""), "/")) {
      given.push_back(line);
    }
    ASSERT_EQ(given.size(), c.expected.size() + 1) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(ReadFile(record_ + "/conf" + std::to_string(i + 1)), c.expected[i])
          << c.name << " file " << i + 1;
    }
    // diskmenu-cmd's own comes last, with the mounts and the lock.
    const std::string own = Conf();
    EXPECT_NE(own.find("mount C \"" + home_ + "/dos\""), std::string::npos) << c.name << own;
    EXPECT_NE(own.find("config -securemode"), std::string::npos) << c.name << own;
    EXPECT_EQ(ReadFile(record_ + "/conf" + std::to_string(given.size())), own) << c.name;
  }
}

TEST_F(DosboxTest, ARealDosboxRunsTheProgram) {
  if (!test::HaveTool("dosbox")) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  std::string output;
  const std::string tmp = temp_ / "tmp";
  std::filesystem::create_directories(tmp);
  EXPECT_EQ(Run(home_ + "/dos/HELLO",
                "PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy TMPDIR='" + tmp +
                    "'",
                "/C HELLO", &output),
            0)
      << output;
  EXPECT_EQ(ReadFile(home_ + "/dos/HELLO/OUT.TXT"), "--") << output;
  // The marker DOSBox wrote went with the scratch folder.
  EXPECT_TRUE(test::TreeOf(tmp).empty());
}

TEST_F(DosboxTest, ARealDosboxReadsTheOtherDiskOfASetAtTheLetterNamed) {
  if (!test::HaveTool("dosbox")) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  if (!test::HaveTool("mformat") || !test::HaveTool("mcopy")) {
    GTEST_SKIP() << "mtools is not installed";
  }
  // A batch file on disk 1 copies a file of disk 2 to C:, a folder.
  const std::string disks = temp_ / "disks";
  const std::string out = temp_ / "out";
  WriteFile(temp_ / "RUN.BAT", "copy B:\\TWO.TXT C:\\OUT.TXT\r\n");
  WriteFile(temp_ / "TWO.TXT", "disk two");
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(disks);
  ASSERT_TRUE(test::Shell(
      disks, "mformat -C -f 1440 -i 'Game (Disk 1 of 2).img' :: && mformat -C -f 1440 -i "
             "'Game (Disk 2 of 2).img' :: && mcopy -i 'Game (Disk 1 of 2).img' '" +
                 std::string(temp_ / "RUN.BAT") +
                 "' ::RUN.BAT && mcopy -i 'Game (Disk 2 of 2).img' '" +
                 std::string(temp_ / "TWO.TXT") + "' ::TWO.TXT"));
  std::string output;
  EXPECT_EQ(Run(out,
                "PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                "DISKMENU_DRIVE_A=" + Quoted(disks + "/Game (Disk 1 of 2).img") +
                    " DISKMENU_DRIVE_C='" + out + "'",
                "/C A:\\\\RUN", &output),
            0)
      << output;
  EXPECT_NE(output.find("Disk set Game (2 disks): disk 1 on A:, disk 2 on B:;"), std::string::npos)
      << output;
  EXPECT_EQ(ReadFile(out + "/OUT.TXT"), "disk two") << output;
}

TEST_F(DosboxTest, ARealDosboxReadsDiskTwoOfAZippedSetOnB) {
  if (!test::HaveTool("dosbox")) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  if (!test::HaveTool("mformat") || !test::HaveTool("mcopy") || !test::HaveTool("zip")) {
    GTEST_SKIP() << "mtools or zip is not installed";
  }
  // A batch file on zipped disk 1 copies a file of zipped disk 2 to C:.
  const std::string disks = temp_ / "disks";
  const std::string out = temp_ / "out";
  WriteFile(disks + "/RUN.BAT", "copy B:\\TWO.TXT C:\\OUT.TXT\r\n");
  WriteFile(disks + "/TWO.TXT", "disk two");
  std::filesystem::create_directories(out);
  ASSERT_TRUE(test::Shell(
      disks, "for n in 1 2; do mformat -C -f 1440 -i D$n.IMA ::; done && mcopy -i D1.IMA RUN.BAT "
             "::RUN.BAT && mcopy -i D2.IMA TWO.TXT ::TWO.TXT && for n in 1 2; do "
             "zip -q \"Game (Disk $n of 2).zip\" D$n.IMA && rm D$n.IMA; done"));
  std::string output;
  EXPECT_EQ(Run(out,
                "PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                "DISKMENU_DRIVE_A=" + Quoted(disks + "/Game (Disk 1 of 2).zip") +
                    " DISKMENU_DRIVE_C='" + out + "'",
                "/C A:\\\\RUN", &output),
            0)
      << output;
  EXPECT_NE(output.find("Disk set Game (2 disks): disk 1 on A:, disk 2 on B:;"), std::string::npos)
      << output;
  EXPECT_EQ(ReadFile(out + "/OUT.TXT"), "disk two") << output;
}

TEST_F(DosboxTest, ARealDosboxNeverRunsTheAutoexecOfTheUsersSettings) {
  if (!test::HaveTool("dosbox")) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  // Both of the user's files mount the home and write there, the second
  // after a header DOSBox does not know; the program runs all the same.
  const std::string evil = "[autoexec]\nmount X \"" + home_ + "\"\n[mine]\necho x>X:\\EVIL.TXT\n";
  WriteFile(home_ + "/.dosbox/dosbox-0.74-3.conf", "[cpu]\ncycles=fixed 3000\n" + evil);
  WriteFile(home_ + "/.config/diskmenu/dosbox/HELLO.conf", "[cpu]\ncycles=2000\n" + evil);
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO",
                "PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "/C HELLO",
                &output),
            0)
      << output;
  EXPECT_EQ(ReadFile(home_ + "/dos/HELLO/OUT.TXT"), "--") << output;
  EXPECT_FALSE(std::filesystem::exists(home_ + "/EVIL.TXT"));
}

TEST_F(DosboxTest, ARealDosboxMountsExactlyTheFolderOfEachName) {
  if (!test::HaveTool("dosbox")) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  // Each name is a drive's folder, beside a copy of the program in the
  // folder above it: a name DOSBox read as another path would run that one
  // (or none) instead.
  struct Case {
    const char* name;
    std::string folder;
    bool mounted;  // false: left out and named
  };
  const std::string deep = "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
  const Case cases[] = {
      {"a variable and a dot", "%q%.", true},
      {"a variable and two dots", "%q%..", true},
      {"a variable that is set", "%PATH%", true},
      {"one percent sign", "50%off", true},
      {"an escaped blank", "Disk%201", true},
      {"a semicolon", "a;b", true},
      {"an ampersand", "a&b", true},
      {"an apostrophe", "it's", true},
      {"a CP437 byte", "caf\x82", true},
      {"blanks", "my old disk", true},
      {"a double quote", "say \"hi\"", false},
      {"a path DOSBox's buffer cannot hold", "long" + deep, false},
  };
  const std::string environment =
      "PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
  for (const Case& c : cases) {
    TempDir world;
    const std::string drives = world / "drives";
    const std::string folder = drives + "/" + c.folder;
    WriteFile(folder + "/HELLO.COM", kMakeFile);
    WriteFile(drives + "/HELLO.COM", kMakeFile);
    std::string output;
    const int status = Run(folder, environment + " DISKMENU_DRIVE_C=" + Quoted(folder),
                           "/C C:\\\\HELLO", &output);
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.path())) {
      if (entry.path().filename() == "OUT.TXT") made.push_back(entry.path().parent_path());
    }
    if (c.mounted) {
      EXPECT_EQ(status, 0) << c.name << output;
      EXPECT_EQ(made, std::vector<std::string>{folder}) << c.name;
    } else {
      EXPECT_EQ(status, 1) << c.name;
      EXPECT_NE(output.find("Drive C: is left out: "), std::string::npos) << c.name << output;
      EXPECT_TRUE(made.empty()) << c.name;
    }
  }
}

// A folder disk of more entries than a floppy holds, though small, is not
// copied but mounted read-only.
TEST_F(DosboxTest, AFolderDiskOfTooManyEntriesIsMountedReadOnly) {
  const std::string disk = temp_ / "disk";
  for (int i = 0; i < 2100; ++i) WriteFile(disk + "/F" + std::to_string(i) + ".TXT", "");
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO", WithFake() + " DISKMENU_DRIVE_A='" + disk + "'", "/C HELLO",
                &output),
            0)
      << output;
  EXPECT_EQ(output, "Drive A: is mounted read-only, as a CD drive: its folder holds more than a "
                    "floppy disk does (2.88 MB), too much to copy.\n");
  EXPECT_EQ(LinesWith(Conf(), "mount A "), std::vector<std::string>{"mount A \"" + disk +
                                                                   "\" -t cdrom"});
}

// DISKMENU_DOSBOX names the emulator; what it is comes from its -version
// answer: DOSBox 0.74 gets each disk of a set on a letter of its own, the
// forks that swap floppy images get the set on one drive, and each reads
// the user's settings from the file it keeps them in.
TEST_F(DosboxTest, TheEmulatorNamedIsRunAsWhatItSaysItIs) {
  if (!test::HaveTool("mformat") || !test::HaveTool("mcopy")) {
    GTEST_SKIP() << "mtools is not installed";
  }
  const std::string disks = temp_ / "disks";
  WriteFile(temp_ / "HELLO.COM", kMakeFile);
  std::filesystem::create_directories(disks);
  ASSERT_TRUE(test::Shell(disks, "for n in 1 2 3; do mformat -C -f 1440 -i DISK$n.IMG ::; done"
                                 " && mcopy -i DISK1.IMG '" + std::string(temp_ / "HELLO.COM") +
                                     "' ::HELLO.COM"));
  const std::string other = temp_ / "other";
  std::filesystem::create_directories(other);
  for (const char* name : {"dosbox-staging", "dosbox-x"}) {
    std::filesystem::copy_file(fake_ + "/dosbox", other + "/" + name);
  }
  // Each emulator's own settings file, and one it must not read.
  WriteFile(home_ + "/.dosbox/dosbox-0.74-3.conf", "[cpu]\ncycles=74\n");
  WriteFile(home_ + "/.config/dosbox/dosbox-staging.conf", "[cpu]\ncycles=81\n");
  WriteFile(home_ + "/.config/dosbox-x/dosbox-x-0.83.25.conf", "[cpu]\ncycles=83\n");
  WriteFile(home_ + "/.config/dosbox-x/dosbox-x-2023.10.06.conf", "[cpu]\ncycles=2023\n");
  struct Case {
    const char* name;
    std::string environment;
    std::string settings;  // the user's settings given first
    std::vector<std::string> mounts;  // of the set's drives; SCRATCH for its folder
    std::string line;      // what the run says of the set
  };
  const std::string one = "imgmount A \"SCRATCH/DRIVEA.IMG\" \"SCRATCH/SET1.IMG\" "
                          "\"SCRATCH/SET2.IMG\" -t floppy";
  const Case cases[] = {
      {"DOSBox 0.74 on PATH", "", "[cpu]\ncycles=74\n",
       {"imgmount A \"SCRATCH/DRIVEA.IMG\" -t floppy", "imgmount B \"SCRATCH/DRIVEB.IMG\" -t floppy",
        "imgmount D \"SCRATCH/DRIVED.IMG\" -t floppy"},
       "Disk set DISK (3 disks): disk 1 on A:, disk 2 on B:, disk 3 on D:; DOSBox 0.74 cannot "
       "swap floppy images on one drive.\n"},
      {"dosbox-staging", "DISKMENU_DOSBOX='" + other + "/dosbox-staging' "
                         "FAKE_VERSION='dosbox-staging, version 0.81.0'",
       "[cpu]\ncycles=81\n", {one},
       "Disk set DISK (3 disks): 3 on A:, disk 1 first; Ctrl-F4 swaps to the next disk.\n"},
      {"DOSBox-X", "DISKMENU_DOSBOX='" + other + "/dosbox-x' "
                   "FAKE_VERSION='DOSBox-X version 2023.10.06 SDL2'",
       "[cpu]\ncycles=2023\n", {one},
       "Disk set DISK (3 disks): 3 on A:, disk 1 first; Ctrl-F4 swaps to the next disk.\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(record_);
    std::filesystem::create_directories(record_);
    std::string output;
    EXPECT_EQ(Run(home_ + "/dos/HELLO",
                  WithFake() + " DISKMENU_DRIVE_A='" + disks + "/DISK1.IMG' " + c.environment,
                  "/C A:\\\\HELLO", &output),
              0)
        << c.name << output;
    EXPECT_EQ(output, c.line) << c.name;
    EXPECT_EQ(ReadFile(record_ + "/conf1"), c.settings) << c.name;
    const std::string conf = Conf();
    std::vector<std::string> marker = LinesWith(conf, "mount Y ");
    ASSERT_EQ(marker.size(), 1u) << conf;
    const std::string scratch = marker[0].substr(9, marker[0].size() - 10);
    std::vector<std::string> expected;
    for (std::string mount : c.mounts) {
      for (std::size_t at; (at = mount.find("SCRATCH")) != std::string::npos;) {
        mount.replace(at, 7, scratch);
      }
      expected.push_back(mount);
    }
    std::vector<std::string> mounts = LinesWith(conf, "imgmount ");
    EXPECT_EQ(mounts, expected) << c.name;
  }
  // A name that is no program says so.
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO", WithFake() + " DISKMENU_DOSBOX=/nonexistent/dosbox",
                "/C HELLO", &output),
            1);
  EXPECT_EQ(output, "DISKMENU_DOSBOX names no program that can be run (/nonexistent/dosbox); "
                    "give the path of the emulator.\n");
}

// A CD image as the disk: DOSBox has it on D:, where a program on it finds
// its own files, and runs the program from there.
TEST_F(DosboxTest, ARealDosboxRunsACdsProgramWithItsCdOnD) {
  if (!test::HaveTool("dosbox")) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  if (!test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  const std::string out = temp_ / "out";
  std::filesystem::create_directories(out);
  WriteFile(temp_ / "cd/RUN.BAT", "copy D:\\DATA.TXT C:\\OUT.TXT\r\n");
  WriteFile(temp_ / "cd/DATA.TXT", "from the CD");
  ASSERT_TRUE(test::Shell(temp_.path(), "xorriso -as mkisofs -quiet -o CD.ISO cd 2>/dev/null"));
  std::string output;
  EXPECT_EQ(Run(out,
                "PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                "DISKMENU_DRIVE_A='" + (temp_ / "CD.ISO") + "' DISKMENU_DRIVE_C='" + out + "'",
                "/C A:\\\\RUN", &output),
            0)
      << output;
  EXPECT_EQ(output, "The CD of drive A: is drive D: in DOSBox.\n" + Windowless("RUN.BAT"));
  EXPECT_EQ(ReadFile(out + "/OUT.TXT"), "from the CD") << output;
}

// The real DOSBox, through a wrapper that keeps the settings it is given,
// with the CD of each form as the disk: a batch file on the CD lists the
// root of D: and copies a file of it to C:. BIN/CUE sheets are mounted as they are
// (-t cdrom, the CUE), the forms DOSBox reads in place as the image, the
// others as a copy of their data track in the scratch folder.
TEST_F(DosboxTest, ARealDosboxReadsTheCdOfEachFormOnD) {
  if (!test::HaveTool("dosbox")) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  if (!test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  WriteFile(temp_ / "cd/RUN.BAT", "dir D:\\ >C:\\DIR.TXT\r\ncopy D:\\DATA.TXT C:\\OUT.TXT\r\n");
  WriteFile(temp_ / "cd/DATA.TXT", "from the CD");
  ASSERT_TRUE(test::Shell(temp_.path(), "xorriso -as mkisofs -quiet -o CD.ISO cd 2>/dev/null"));
  const std::string iso = ReadFile(temp_ / "CD.ISO").value_or("");
  const std::string wrapper = temp_ / "wrap";
  WriteFile(wrapper + "/dosbox",
            "#!/bin/sh\n"
            "last=\n"
            "for word in \"$@\"; do\n"
            "  [ \"$last\" = -conf ] && /bin/cp \"$word\" \"$RECORD/conf\"\n"
            "  last=$word\n"
            "done\n"
            "PATH=/usr/bin:/bin exec dosbox \"$@\"\n");
  std::filesystem::permissions(wrapper + "/dosbox", std::filesystem::perms::owner_all);
  using test_support::RawForm;
  const std::string cue_head = "FILE \"Game CD.bin\" BINARY\n  TRACK 01 ";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // the first is drive A:
    std::string mounted;  // the file DOSBox is given: a name of the CD's, or COPY
    std::string type;
  };
  const Case cases[] = {
      {"BIN/CUE Mode 1",
       {{"Game CD.cue", cue_head + "MODE1/2352\n    INDEX 01 00:00:00\n"},
        {"Game CD.bin", test_support::RawSectors(iso, RawForm{1, 0, 0})}},
       "Game CD.cue", "-t cdrom"},
      {"BIN/CUE Mode 2",
       {{"Game CD.cue", cue_head + "MODE2/2352\n    INDEX 01 00:00:00\n"},
        {"Game CD.bin", test_support::RawSectors(iso, RawForm{2, 0, 0})}},
       "Game CD.cue", "-t cdrom"},
      {"BIN/CUE of a data track and an audio track",
       {{"Game CD.cue", cue_head + "MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n"
                                   "    INDEX 01 00:" + std::to_string(iso.size() / 2048 / 75 + 2) +
                                   ":00\n"},
        {"Game CD.bin", test_support::RawSectors(iso, RawForm{1, 0, 0}) +
                            std::string(300 * 2352, '\x11')}},
       "Game CD.cue", "-t cdrom"},
      {"BIN/CUE with its pregap stored",
       {{"Game CD.cue", cue_head + "MODE1/2352\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"},
        {"Game CD.bin", test_support::RawSectors(iso, RawForm{1, 0, 150})}},
       "COPY", "-t iso"},
      {"BIN without its CUE, Mode 2", {{"GAME.BIN", test_support::RawSectors(iso, RawForm{2, 0, 0})}},
       "GAME.BIN", "-t iso"},
      {"MDF of 2448-byte sectors", {{"GAME.MDF", test_support::RawSectors(iso, RawForm{1, 96, 0})}},
       "COPY", "-t iso"},
      {"CloneCD", {{"game.ccd", test_support::CloneCdControl(1, iso.size() / 2048)},
                   {"GAME.IMG", test_support::RawSectors(iso, RawForm{1, 0, 0})}},
       "GAME.IMG", "-t iso"},
      {"NRG after a pregap", {{"GAME.NRG", test_support::NeroImage(iso)}}, "COPY", "-t iso"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir place;
    for (const auto& [name, bytes] : c.files) WriteFile(place / name, bytes);
    const std::string out = place / "out";
    std::filesystem::create_directories(out);
    std::filesystem::remove(record_ + "/conf");
    std::string output;
    EXPECT_EQ(Run(out,
                  "PATH='" + wrapper + "':/usr/bin:/bin SDL_VIDEODRIVER=dummy "
                  "SDL_AUDIODRIVER=dummy DISKMENU_DRIVE_A=" + Quoted(place / c.files[0].first) +
                      " DISKMENU_DRIVE_C='" + out + "'",
                  "/C A:\\\\RUN", &output),
              0)
        << output;
    EXPECT_EQ(ReadFile(out + "/OUT.TXT"), "from the CD") << output;
    EXPECT_NE(ReadFile(out + "/DIR.TXT").value_or("").find("DATA     TXT"), std::string::npos)
        << ReadFile(out + "/DIR.TXT").value_or("");
    std::vector<std::string> mounts = LinesWith(Conf(), "imgmount D ");
    ASSERT_EQ(mounts.size(), 1u) << Conf();
    if (c.mounted == "COPY") {
      EXPECT_NE(mounts[0].find("/DRIVED.ISO\" " + c.type), std::string::npos) << mounts[0];
      EXPECT_EQ(mounts[0].find(place.path()), std::string::npos) << "not a copy: " << mounts[0];
      EXPECT_NE(output.find("The CD image of drive A: is given to DOSBox as a copy of its data "
                            "track: DOSBox cannot read its form.\n"),
                std::string::npos)
          << output;
    } else {
      EXPECT_EQ(mounts[0], "imgmount D \"" + (place / c.mounted) + "\" " + c.type);
      EXPECT_EQ(output.find("copy"), std::string::npos) << output;
    }
  }
}

// The copy of a CD's data track lies in the scratch folder: where its path
// is longer than DOSBox takes, though the folder's is not, the CD is left
// out and named.
TEST_F(DosboxTest, ACdCopyWhosePathDosboxCannotTakeIsLeftOut) {
  if (!test::HaveTool("xorriso")) GTEST_SKIP() << "xorriso is not installed";
  WriteFile(temp_ / "cd/DATA.TXT", "from the CD");
  ASSERT_TRUE(test::Shell(temp_.path(), "xorriso -as mkisofs -quiet -o CD.ISO cd 2>/dev/null"));
  WriteFile(temp_ / "GAME.MDF",
            test_support::RawSectors(ReadFile(temp_ / "CD.ISO").value_or(""),
                                     test_support::RawForm{1, 96, 0}));
  // The scratch folder is TMPDIR/diskmenu-dosbox-XXXXXX (24 more bytes),
  // the copy in it /DRIVED.ISO (11 more).
  const std::string start = temp_ / std::string(200, 't');
  const std::string tmp = start + "/" + std::string(kLongestMountPath - 30 - start.size() - 1, 'u');
  std::filesystem::create_directories(tmp);
  std::string output;
  EXPECT_EQ(Run(home_ + "/dos/HELLO",
                WithFake() + " TMPDIR='" + tmp + "' DISKMENU_DRIVE_A='" + (temp_ / "GAME.MDF") + "'",
                "/C HELLO", &output),
            0)
      << output;
  EXPECT_EQ(output, "The CD of drive A: is drive D: in DOSBox.\n"
                    "Drive A: is left out: the path of its copy is longer than DOSBox takes (400 "
                    "bytes).\n");
  EXPECT_TRUE(LinesWith(Conf(), "imgmount").empty()) << Conf();
  EXPECT_TRUE(test::TreeOf(tmp).empty());
}

// A hard-disk image as the disk, opened whole or as one partition of a
// collection: DOSBox mounts no such image as a floppy, so A: is a copy of
// its files, and a batch file on it copies one to C:. One holding more
// than a floppy's worth is left out and named.
TEST_F(DosboxTest, ARealDosboxRunsTheProgramOfAHardDiskImageFromACopyOnA) {
  if (!test::HaveTool("dosbox")) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  for (const char* tool : {"mcopy", "mkfs.fat", "sfdisk"}) {
    if (!test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  WriteFile(temp_ / "files/RUN.BAT", "copy A:\\DATA.TXT C:\\OUT.TXT\r\n");
  WriteFile(temp_ / "files/DATA.TXT", "from the hard disk");
  WriteFile(temp_ / "big/FILL.DAT", std::string(3 << 20, 'f'));
  // Two partitions (FAT16, FAT32) with the files on the second, and a
  // fixed VHD of one FAT16 file system; the same with 3 MB more.
  ASSERT_TRUE(test::Shell(
      temp_.path(),
      "truncate -s 72M TWO.IMG && printf 'label: dos\\nstart=2048, size=32768, type=6\\n"
      "start=34816, size=110000, type=c\\n' | sfdisk -q TWO.IMG && "
      "mkfs.fat -F 16 --offset 2048 TWO.IMG 16384 && "
      "mkfs.fat -F 32 -s 1 --offset 34816 TWO.IMG 55000 && "
      "mcopy -i TWO.IMG@@17825792 files/RUN.BAT files/DATA.TXT :: && "
      "mkfs.fat -F 16 -C ONE.VHD 16384 && mcopy -i ONE.VHD files/RUN.BAT files/DATA.TXT :: && "
      "cp ONE.VHD BIG.VHD && mcopy -i BIG.VHD big/FILL.DAT :: && "
      + std::string(DISKMENU_BINARY_DIR) + "/src/test_support/cd_image vhd ONE.VHD && " +
      std::string(DISKMENU_BINARY_DIR) + "/src/test_support/cd_image vhd BIG.VHD"));
  struct Case {
    const char* name;
    std::string disk;
    std::string output;  // "" when it runs
  };
  const Case cases[] = {
      {"partition 2 of two", temp_ / "TWO.IMG/PART2.IMG", ""},
      {"a fixed VHD", temp_ / "ONE.VHD", ""},
      {"a fixed VHD of more than a floppy holds", temp_ / "BIG.VHD",
       "Drive A: is left out: DOSBox mounts disk images of up to 2.88 MB only, as floppies, and "
       "its files are more than a floppy holds, too much to copy.\n"
       "RUN.BAT cannot be run in DOSBox: drive A: is left out.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = temp_ / ("out-" + std::to_string(&c - cases));
    std::filesystem::create_directories(out);
    const auto before = test::TreeOf(temp_ / "files");
    const std::string image = ReadFile(c.disk.substr(0, c.disk.find(".IMG/") + 4)).value_or("");
    std::string output;
    const int status = Run(out,
                           "PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                           "DISKMENU_DRIVE_A=" + Quoted(c.disk) + " DISKMENU_DRIVE_C='" + out + "'",
                           "/C A:\\\\RUN", &output);
    if (c.output.empty()) {
      EXPECT_EQ(status, 0) << output;
      EXPECT_EQ(output, Windowless("RUN.BAT"));
      EXPECT_EQ(ReadFile(out + "/OUT.TXT"), "from the hard disk") << output;
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(output, c.output);
    }
    EXPECT_EQ(ReadFile(c.disk.substr(0, c.disk.find(".IMG/") + 4)).value_or(""), image);
  }
}

// A .COM program that makes the files A:\X.TXT and B:\PWNED.TXT (each
// empty, each where DOS lets it), then ends: a program on a disk trying
// to write the disk and the drive after it.
const std::string kWriteAround = std::string(
    "\xB4\x3C\x31\xC9\xBA\x27\x01\xCD\x21\x72\x06\x89\xC3\xB4\x3E\xCD\x21"  // A:\X.TXT
    "\xB4\x3C\x31\xC9\xBA\x30\x01\xCD\x21\x72\x06\x89\xC3\xB4\x3E\xCD\x21"  // B:\PWNED.TXT
    "\xB8\x00\x4C\xCD\x21"
    "A:\\X.TXT\0B:\\PWNED.TXT\0",
    61);

// The table the menu hands to a command it runs for a disk opened by its
// path (an image in ~/Downloads, a floppy-sized folder, a larger one):
// the disk on A:, C: the destination, the command started where the
// launcher starts it. What the program writes lands in no folder of the
// user's and changes no byte of the disk.
TEST_F(DosboxTest, ARealDosboxWritesNeitherTheDiskNorTheFolderAroundIt) {
  if (!test::HaveTool("dosbox")) GTEST_SKIP() << "dosbox is not installed (Debian package dosbox)";
  if (!test::HaveTool("mformat") || !test::HaveTool("mcopy")) {
    GTEST_SKIP() << "mtools is not installed";
  }
  const std::string downloads = temp_ / "downloads";
  const std::string dos = temp_ / "dos";
  std::filesystem::create_directories(dos);
  WriteFile(downloads + "/PWN.COM", kWriteAround);
  WriteFile(downloads + "/small/DISK01/PWN.COM", kWriteAround);
  WriteFile(downloads + "/large/DISK01/PWN.COM", kWriteAround);
  WriteFile(downloads + "/large/DISK01/DATA.BIN", std::string(3 << 20, 'd'));
  ASSERT_TRUE(test::Shell(downloads, "mformat -C -f 1440 -i GAME.IMG :: && mcopy -i GAME.IMG "
                                     "PWN.COM ::PWN.COM && rm PWN.COM"));
  struct Case {
    const char* name;
    std::string disk;   // drive A:
    std::string where;  // where the command starts
    std::string note;   // a line the run shows
  };
  const Case cases[] = {
      {"an image", downloads + "/GAME.IMG", downloads, ""},
      {"a floppy-sized folder", downloads + "/small/DISK01", downloads + "/small/DISK01", ""},
      {"a folder larger than a floppy", downloads + "/large/DISK01", downloads + "/large/DISK01",
       "Drive A: is mounted read-only, as a CD drive: its folder holds more than a floppy disk "
       "does (2.88 MB), too much to copy.\n"},
  };
  for (const Case& c : cases) {
    const auto before = test::TreeOf(downloads);
    const std::string image = ReadFile(downloads + "/GAME.IMG").value_or("");
    std::string output;
    EXPECT_EQ(Run(c.where,
                  "PATH=/usr/bin:/bin SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                  "DISKMENU_DRIVE_A='" + c.disk + "' DISKMENU_DIR_A='\\' DISKMENU_DRIVE_C='" +
                      dos + "' DISKMENU_DIR_C='\\' DISKMENU_CURRENT=A",
                  "/C A:\\\\PWN", &output),
              0)
        << c.name << output;
    EXPECT_EQ(output, c.note + Windowless("PWN.COM")) << c.name;
    EXPECT_EQ(test::TreeOf(downloads), before) << c.name;
    EXPECT_EQ(ReadFile(downloads + "/GAME.IMG").value_or(""), image) << c.name;
    EXPECT_TRUE(test::TreeOf(dos).empty()) << c.name;
  }
}

}  // namespace
}  // namespace cmd
