// LZH extraction through the interpreter: archives made by jlha at test
// time, the DOS-made corpus and the hostile corpus archives.
#include <gtest/gtest.h>

#include "test_support/cmd_test_util.h"
#include "archive/archive_formats.h"
#include "archive/archive_listing.h"
#include "archive/crc16.h"
#include "base/archive_input.h"
#include "base/little_endian.h"
#include "cmd/interpreter.h"

namespace cmd {

using archives::Crc16;
namespace {

using test::Disks;
using test::ReadFile;
using test::RunLine;
using test::TreeOf;
using test::WriteFile;

const std::string kCorpus = DISKMENU_CORPUS_DIR;

TEST(LzhTest, ArchivesMadeByJlhaInEveryMethod) {
  if (!test::HaveTool("jlha")) GTEST_SKIP() << "jlha is not installed";
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of the manual\n";
  const std::string hello = "hello\n";
  // A pseudo-random block sent twice: the second copy is a match as far
  // back as the block is long, near the edge of -lh7-'s 64 KB window.
  std::string block;
  std::uint32_t x = 7;
  for (int i = 0; i < 60 * 1024; ++i) {
    x = x * 1103515245 + 12345;
    block += static_cast<char>(x >> 24);
  }
  const std::string far = block + block;
  struct Case {
    const char* option;
    const char* method;
  };
  const Case cases[] = {{"o5", "-lh5-"}, {"o6", "-lh6-"}, {"o7", "-lh7-"}};
  for (const Case& c : cases) {
    Disks disks;
    std::string src = disks.temp / "src";
    WriteFile(src + "/MANUAL.TXT", text);
    WriteFile(src + "/DATA/SUB/HELLO.TXT", hello);
    WriteFile(src + "/FAR.BIN", far);
    ASSERT_TRUE(test::Shell(src, std::string("jlha a") + c.option + " '" + disks.disk +
                                     "/GAME.LZH' MANUAL.TXT DATA/SUB/HELLO.TXT FAR.BIN"));
    std::string image = *ReadFile(disks.disk + "/GAME.LZH");
    ASSERT_NE(image.find(c.method), std::string::npos) << c.method << " not used";
    std::string output;
    EXPECT_EQ(RunLine(disks, "LHA x A:GAME.LZH", &output), 0) << c.method << output;
    EXPECT_EQ(ReadFile(disks.dest + "/MANUAL.TXT"), text) << c.method;
    EXPECT_TRUE(ReadFile(disks.dest + "/FAR.BIN") == far) << c.method;
    // LHA x recreates the folders, inside the destination.
    EXPECT_EQ(ReadFile(disks.dest + "/DATA/SUB/HELLO.TXT"), hello) << c.method << output;
  }
}

// -lh4- (a 4 KB window) sends its codes as -lh5- does; no Debian archiver
// writes it, so a -lh5- member whose matches all lie within 4 KB is renamed
// -lh4- (the level 1 header's checksum made anew) and must unpack the same.
TEST(LzhTest, Lh4IsTheFiveFormatWithAFourKilobyteWindow) {
  if (!test::HaveTool("jlha")) GTEST_SKIP() << "jlha is not installed";
  std::string text;
  for (int i = 0; i < 120; ++i) text += "line " + std::to_string(i * 7919 % 100) + " of the notes\n";
  ASSERT_LT(text.size(), 4096u);
  Disks disks;
  const std::string src = disks.temp / "src";
  WriteFile(src + "/NOTES.TXT", text);
  ASSERT_TRUE(test::Shell(src, "jlha ao5 '" + disks.disk + "/OLD.LZH' NOTES.TXT"));
  std::string image = *ReadFile(disks.disk + "/OLD.LZH");
  const std::size_t method = image.find("-lh5-");
  ASSERT_EQ(method, 2u);
  ASSERT_EQ(image[20], 2) << "a level 2 header";
  image[5] = '4';
  // The header's CRC-16 (extended header 0) is taken over the whole header
  // with the field itself zero.
  const std::size_t header_size = base::LoadLe16(image, 0);
  std::size_t crc_at = 0;
  std::size_t at = 26, size = base::LoadLe16(image, 24);
  while (size != 0 && at + size <= header_size) {
    if (image[at] == 0) crc_at = at + 1;
    const std::size_t next = base::LoadLe16(image, at + size - 2);
    at += size;
    size = next;
  }
  ASSERT_NE(crc_at, 0u);
  image[crc_at] = image[crc_at + 1] = 0;
  const std::uint16_t crc = Crc16(0, std::string_view(image).substr(0, header_size));
  image[crc_at] = static_cast<char>(crc & 0xFF);
  image[crc_at + 1] = static_cast<char>(crc >> 8);
  WriteFile(disks.disk + "/OLD.LZH", image);
  std::string output;
  EXPECT_EQ(RunLine(disks, "LHA x A:OLD.LZH", &output), 0) << output;
  EXPECT_EQ(ReadFile(disks.dest + "/NOTES.TXT"), text) << output;
}

// A -lh1- member whose stored name ends in a folder separator: a file entry
// with a folder's name. It is refused by name and nothing is made for it,
// never taken for a folder while its data goes unreported.
TEST(LzhTest, AFileEntryWithAFolderNameIsRefused) {
  const unsigned char kArchive[] = {
      0x2c, 0x00, 0x2d, 0x6c, 0x68, 0x31, 0x2d, 0x2b, 0x00, 0x00, 0x00, 0x60, 0x04, 0x00, 0x00,
      0x25, 0xc1, 0x28, 0x6b, 0x20, 0x02, 0x81, 0x60, 0x00, 0x05, 0x00, 0x42, 0x11, 0xd4, 0x0d,
      0x00, 0x01, 0x52, 0x45, 0x41, 0x44, 0xff, 0xff, 0xff, 0xc9, 0x58, 0x5c, 0x00, 0x00, 0x00,
      0x73, 0x40, 0x10, 0x00};
  Disks disks;
  WriteFile(disks.disk + "/X.LZH", std::string(reinterpret_cast<const char*>(kArchive), sizeof kArchive));
  std::string output;
  EXPECT_EQ(RunLine(disks, "LHA x A:X.LZH", &output), 1) << output;
  EXPECT_NE(output.find("  Skipped: READ"), std::string::npos) << output;
  EXPECT_NE(output.find("(a file entry with a folder's name)"), std::string::npos) << output;
  EXPECT_EQ(TreeOf(disks.dest), std::set<std::string>{}) << output;
  // Testing refuses it as extracting does.
  EXPECT_EQ(RunLine(disks, "LHA t A:X.LZH", &output), 1) << output;
  EXPECT_NE(output.find("  a file entry with a folder's name\n"), std::string::npos) << output;
}

// A damaged or cut header chain, and damaged data, in archives of three
// stored members made by jlha with each header level. Every member before
// the damage is kept; the damage itself is reported and fails the run.
TEST(LzhTest, DamageInTheChainIsReported) {
  if (!test::HaveTool("jlha")) GTEST_SKIP() << "jlha is not installed";
  const std::map<std::string, std::string> files = {
      {"A.TXT", "the first file\n"}, {"B.TXT", "the second file\n"}, {"C.TXT", "the third one\n"}};
  // The archive and where each member's header starts (at the "-lh0-" of
  // the header, less the two bytes before it).
  using Mutation = void (*)(std::string& image, const std::vector<std::size_t>& headers);
  struct Case {
    const char* name;
    Mutation mutate;
    int status;
    std::string message;  // "" : none beyond the summary
    std::string summary;
    std::set<std::string> tree;
  };
  const Case cases[] = {
      {"second header's checksum broken",
       [](std::string& image, const std::vector<std::size_t>& h) { image[h[1] + 11] ^= 0x40; },
       1, "The archive is damaged after A.TXT.", "1 file(s) extracted.", {"A.TXT"}},
      {"file cut inside the third header",
       [](std::string& image, const std::vector<std::size_t>& h) { image.resize(h[2] + 12); },
       1, "The archive is damaged after B.TXT.", "2 file(s) extracted.", {"A.TXT", "B.TXT"}},
      {"text where the end byte should be",
       [](std::string& image, const std::vector<std::size_t>&) {
         image.back() = 'X';
         image += "more bytes that are no header";
       },
       1, "The archive is damaged after C.TXT.", "3 file(s) extracted.",
       {"A.TXT", "B.TXT", "C.TXT"}},
      {"a data byte of the second member flipped",
       [](std::string& image, const std::vector<std::size_t>&) {
         image[image.find("second file")] ^= 0x20;
       },
       1, "Failed: B.TXT (CRC error; not kept)", "2 file(s) extracted, 1 failed.",
       {"A.TXT", "C.TXT"}},
      {"file cut inside the third member's data",
       [](std::string& image, const std::vector<std::size_t>&) {
         image.resize(image.find("the third one") + 5);
       },
       1, "Failed: C.TXT (data is truncated; not kept)", "2 file(s) extracted, 1 failed.",
       {"A.TXT", "B.TXT"}},
      {"file cut just after the third header",
       [](std::string& image, const std::vector<std::size_t>&) {
         image.resize(image.find("the third one"));
       },
       1, "Failed: C.TXT (method -lh0- cannot be decoded or the data is missing; not kept)",
       "2 file(s) extracted, 1 failed.", {"A.TXT", "B.TXT"}},
      {"no end byte",
       [](std::string& image, const std::vector<std::size_t>&) { image.pop_back(); },
       0, "", "3 file(s) extracted.", {"A.TXT", "B.TXT", "C.TXT"}},
      {"1Ah padding after the end byte",
       [](std::string& image, const std::vector<std::size_t>&) { image += std::string(100, '\x1a'); },
       0, "", "3 file(s) extracted.", {"A.TXT", "B.TXT", "C.TXT"}},
      {"1Ah padding instead of the end byte",
       [](std::string& image, const std::vector<std::size_t>&) {
         image.back() = '\x1a';
         image += std::string(60, '\x1a');
       },
       0, "", "3 file(s) extracted.", {"A.TXT", "B.TXT", "C.TXT"}},
      {"00h padding",
       [](std::string& image, const std::vector<std::size_t>&) { image += std::string(100, '\0'); },
       0, "", "3 file(s) extracted.", {"A.TXT", "B.TXT", "C.TXT"}},
  };
  for (const char* level : {"0", "1", "2"}) {
    Disks made;
    for (const auto& [name, data] : files) WriteFile(made.disk + "/" + name, data);
    ASSERT_TRUE(test::Shell(made.disk, std::string("jlha a") + level + "z T.LZH A.TXT B.TXT C.TXT"));
    const std::string image = *ReadFile(made.disk + "/T.LZH");
    std::vector<std::size_t> headers;
    for (std::size_t at = image.find("-lh0-"); at != std::string::npos; at = image.find("-lh0-", at + 1)) {
      headers.push_back(at - 2);
    }
    ASSERT_EQ(headers.size(), 3u) << level;
    ASSERT_EQ(image.back(), '\0') << level;
    for (const Case& c : cases) {
      const std::string name = std::string("level ") + level + ", " + c.name;
      Disks disks;
      std::string damaged = image;
      c.mutate(damaged, headers);
      WriteFile(disks.disk + "/T.LZH", damaged);
      std::string output;
      EXPECT_EQ(RunLine(disks, "LHA x A:T.LZH", &output), c.status) << name << "\n" << output;
      if (!c.message.empty()) {
        EXPECT_NE(output.find(c.message), std::string::npos) << name << "\n" << output;
      }
      EXPECT_NE(output.find("\n" + c.summary + "\n"), std::string::npos) << name << "\n" << output;
      EXPECT_EQ(TreeOf(disks.dest), c.tree) << name << "\n" << output;
      for (const std::string& file : c.tree) {
        EXPECT_EQ(ReadFile(disks.dest + "/" + file), files.at(file)) << name << " " << file;
      }
    }
  }
}

// A member cut short inside its packed data stops where the data stops,
// whatever sizes its header declares: the zeros read past the end are not
// decoded into the gigabytes a header of 4 GB asks for.
TEST(LzhTest, AMemberCutShortStopsWhereItsDataStops) {
  if (!test::HaveTool("jlha")) GTEST_SKIP() << "jlha is not installed";
  Disks made;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\r\n";
  WriteFile(made.disk + "/A.TXT", text);
  ASSERT_TRUE(test::Shell(made.disk, "jlha a0 T.LZH A.TXT"));
  std::string image = *ReadFile(made.disk + "/T.LZH");
  const std::size_t method = image.find("-lh5-");
  ASSERT_EQ(method, 2u);
  for (const bool huge : {false, true}) {
    std::string cut = image.substr(0, image.size() / 2);
    if (huge) {
      // The original size at 11, and the level-0 header's checksum again.
      for (int i = 0; i < 4; ++i) cut[11 + i] = static_cast<char>(i == 0 ? 0xC0 : 0xFF);
      unsigned sum = 0;
      const std::size_t end = 2 + static_cast<unsigned char>(cut[0]);
      for (std::size_t i = 2; i < end; ++i) {
        sum += static_cast<unsigned char>(cut[i]);
      }
      cut[1] = static_cast<char>(sum);
    }
    base::MemoryInput input(cut);
    const archives::ArchiveListing listing =
        archives::ListArchive(input, *archives::FormatOfFileName("T.LZH"));
    ASSERT_EQ(listing.members.size(), 1u) << huge << " " << listing.damage;
    std::uint64_t produced = 0;
    const base::DecodeStatus status =
        archives::DecodeMember(input, listing, 0, [&](std::string_view piece) {
          produced += piece.size();
          return produced <= (std::uint64_t{64} << 20);
        });
    EXPECT_EQ(status, base::DecodeStatus::kTruncated) << huge;
    EXPECT_LT(produced, text.size()) << huge;
  }
}

class LzhCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "no corpus";
  }
  // Extracts corpus/<path> into a fresh destination with `line`.
  std::string Extract(const std::string& path, const std::string& verb, Disks& disks) {
    std::filesystem::copy_file(kCorpus + "/" + path, disks.disk + "/" +
                               std::filesystem::path(path).filename().string());
    std::string output;
    std::string line = verb + std::filesystem::path(path).filename().string();
    EXPECT_EQ(RunLine(disks, line, &output), 0) << path << "\n" << output;
    return output;
  }
};

TEST_F(LzhCorpusTest, DosArchivesUnpackByteForByte) {
  std::string gpl2;
  {
    Disks disks;
    Extract("lzh/lha213/lh5.lzh", "LHA x A:", disks);
    gpl2 = ReadFile(disks.dest + "/GPL-2").value_or("");
    ASSERT_EQ(gpl2.size(), 18092u);
  }
  std::string long_text;
  {
    Disks disks;
    Extract("lzh/lha213/lh5_long.lzh", "LHA x A:", disks);
    long_text = ReadFile(disks.dest + "/LONG.TXT").value_or("");
    ASSERT_EQ(long_text.size(), 1241658u);
  }
  std::string t1 = *ReadFile(kCorpus + "/originals/TESTDAT1.TXT");
  std::string t2 = *ReadFile(kCorpus + "/originals/TESTDAT2.TXT");
  std::string t3 = *ReadFile(kCorpus + "/originals/TESTDAT3.TXT");
  std::map<std::string, std::string> testdat = {
      {"TESTDAT1.TXT", t1}, {"TESTDAT2.TXT", t2}, {"TESTDAT3.TXT", t3}};
  // Each archive, made by a different DOS archiver or method, must give the
  // same files: the originals, or what the other archivers made of them.
  struct Case {
    std::string path;
    std::string verb;
    std::map<std::string, std::string> files;
  };
  const std::string hello = "hello world\n";
  const Case cases[] = {
      {"lzh/LH0.LZH", "LHA x A:", testdat},
      {"lzh/LH5.LZH", "LHA x A:", testdat},
      {"lzh/LH113.LZH", "LHA x A:", testdat},
      {"lzh/lharc113/lh1.lzh", "LHA x A:", {{"GPL-2", gpl2}}},
      {"lzh/lharc113/long.lzh", "LHA x A:", {{"LONG.TXT", long_text}}},
      {"lzh/lharc113/subdir.lzh", "LHA x A:", {{"SUBDIR/SUBDIR2/HELLO.TXT", hello}}},
      {"lzh/lharc113/sfx.com", "A:", {{"GPL-2", gpl2}}},
      {"lzh/larc333/lz5.lzs", "LHA x A:", {{"GPL-2", gpl2}}},
      {"lzh/larc333/long.lzs", "LHA x A:", {{"LONG.TXT", long_text}}},
      {"lzh/larc333/subdir.lzs", "LHA x A:", {{"SUBDIR/SUBDIR2/HELLO.TXT", hello}}},
      {"lzh/lha213/subdir.lzh", "LHA x A:", {{"SUBDIR/SUBDIR2/HELLO.TXT", hello}}},
      {"lzh/lha213/sfx.exe", "A:", {{"GPL-2", gpl2}}},
      {"lzh/lha255e/lh5.lzh", "LHA x A:", {{"GPL-2", gpl2}}},
      {"lzh/lha255e/subdir.lzh", "LHA x A:", {{"SUBDIR/SUBDIR2/HELLO.TXT", hello}}},
      {"lzh/lha255e/sfx.exe", "A:", {{"GPL-2", gpl2}}},
  };
  for (const Case& c : cases) {
    Disks disks;
    std::string output = Extract(c.path, c.verb, disks);
    for (const auto& [name, data] : c.files) {
      EXPECT_EQ(ReadFile(disks.dest + "/" + name), data) << c.path << " " << name << "\n" << output;
    }
  }
  // The stored ones hold gpl-2.gz: it must be the gzip of the same text.
  for (const char* path : {"lzh/lharc113/lh0.lzh", "lzh/larc333/lz4.lzs",
                           "lzh/larc333/sfx.com", "lzh/lha213/lh0.lzh", "lzh/lha255e/lh0.lzh"}) {
    Disks disks;
    std::string verb = std::string(path).ends_with(".com") ? "A:" : "LHA x A:";
    std::string output = Extract(path, verb, disks);
    ASSERT_TRUE(test::Shell(disks.dest, "(gzip -dc GPL-2.GZ > ../gpl-2.out)")) << path << output;
    EXPECT_EQ(ReadFile(disks.temp / "gpl-2.out"), gpl2) << path;
  }
  // A crafted history test: its CRC is checked; the size must come out.
  Disks disks;
  Extract("lzh/larc333/initial.lzs", "LHA x A:", disks);
  EXPECT_EQ(ReadFile(disks.dest + "/initial.bin").value_or("").size(), 4234u);
}

TEST_F(LzhCorpusTest, HostileArchivesStayInside) {
  struct Case {
    std::string file;
    int status;
    std::vector<std::string> messages;
    std::set<std::string> tree;  // of the destination afterwards
  };
  const Case cases[] = {
      {"abspath.lzh", 1, {"Skipped: \\tmp\\absolute_path.txt (absolute path)"}, {}},
      {"badterm.lzh", 1, {"(control characters in the name)"}, {}},
      {"dotdot.lzh", 1,
       {"Skipped: ..\\evil1.txt ('..' in the path)",
        "Skipped: foo\\..\\..\\evil2.txt ('..' in the path)"}, {}},
      {"symlink1.lzh", 1, {"Skipped: foo.txt (a symbolic link to bar.txt)", "Melting: foo.txt"},
       {"foo.txt"}},
      {"symlink2.lzh", 1, {"Skipped: etc (a symbolic link to ../../etc)", "Melting: etc\\passwd"},
       {"etc", "etc/passwd"}},
      {"symlink3.lzh", 1, {"Skipped: etc (a symbolic link to /tmp)"}, {"etc", "etc/passwd"}},
      {"unixsep.lzh", 0, {"Melting: SUBDIR\\SUBDIR2\\HELLO.TXT"},
       {"SUBDIR", "SUBDIR/SUBDIR2", "SUBDIR/SUBDIR2/HELLO.TXT"}},
      {"truncated.lzh", 1, {"Failed: GPL-2 (data is truncated; not kept)"}, {}},
      {"dir.lzh", 0, {"0 file(s) extracted."}, {"dir"}},
      {"multiple.lzh", 0, {"5 file(s) extracted."},
       {"file1.txt", "file2-1.txt", "file2-2.txt", "file3.txt", "file4.txt"}},
  };
  for (const Case& c : cases) {
    Disks disks;
    std::filesystem::copy_file(kCorpus + "/hostile/" + c.file, disks.disk + "/" + c.file);
    std::string output;
    EXPECT_EQ(RunLine(disks, "LHA x A:" + c.file, &output), c.status) << c.file << output;
    for (const std::string& message : c.messages) {
      EXPECT_NE(output.find(message), std::string::npos) << c.file << ": " << message << "\n" << output;
    }
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << c.file;
    EXPECT_EQ(TreeOf(disks.dest), c.tree) << c.file << "\n" << output;
    EXPECT_EQ(TreeOf(disks.temp.path()).size(), c.tree.size() + 3) << c.file;  // c, disk, archive
    EXPECT_FALSE(std::filesystem::exists("/tmp/absolute_path.txt")) << c.file;
  }
  // A link that is already in the destination is never written through.
  Disks disks;
  std::filesystem::create_directories(disks.temp / "outside");
  std::filesystem::create_directory_symlink(disks.temp / "outside", disks.dest + "/etc");
  std::filesystem::copy_file(kCorpus + "/hostile/symlink3.lzh", disks.disk + "/S.LZH");
  std::string output;
  EXPECT_EQ(RunLine(disks, "LHA x A:S.LZH", &output), 1);
  EXPECT_NE(output.find("Skipped: etc\\passwd (etc is not a folder"), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::is_empty(disks.temp / "outside"));
}

// A level-2 member header as lha writes it, stored (-lh0-): the file name
// and the folder (0FFh between folders) in extended headers, and the
// system it was made on. `size`, when given, is the declared size (the
// packed data is all of `data`).
std::string Level2Member(char os, const std::string& folder, const std::string& file,
                         const std::string& data, std::size_t size = std::string::npos) {
  if (size == std::string::npos) size = data.size();
  auto le16 = [](std::size_t v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; };
  auto le32 = [&](std::size_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  std::string extended = std::string(1, '\x01') + file;  // type 1, the file name
  std::string folder_header;
  if (!folder.empty()) folder_header = std::string(1, '\x02') + folder + '\xFF';
  std::string headers = le16(extended.size() + 2) + extended;
  if (!folder_header.empty()) headers += le16(folder_header.size() + 2) + folder_header;
  headers += le16(0);
  std::string header = "-lh0-" + le32(data.size()) + le32(size) + le32(981173107) +
                       '\x20' + '\x02' + le16(Crc16(0, data.substr(0, size))) + os + headers;
  return le16(header.size() + 2) + header + data;
}

// Names made on Unix are read as UTF-8 when they are; from DOS, or when
// they are not UTF-8, as CP437 (where C3h BCh is "├╝").
TEST(LzhTest, NamesReadByTheSystemThatMadeThem) {
  struct Case {
    const char* name;
    char os;
    std::string folder, file;
    std::set<std::string> tree;
  };
  const Case cases[] = {
      {"Unix, UTF-8", 'U', "d\xC3\xAFr", "\xC3\xBC" "ber.txt",
       {"d\xC3\xAFr", "d\xC3\xAFr/\xC3\xBC" "ber.txt"}},
      {"Unix, not UTF-8 (CP437)", 'U', "", "\x81" "BER.TXT", {"\xC3\xBC" "BER.TXT"}},
      {"MS-DOS, bytes that are also UTF-8", 'M', "", "\xC3\xBC" "BER.TXT",
       {"\xE2\x94\x9C\xE2\x95\x9D" "BER.TXT"}},
  };
  for (const Case& c : cases) {
    Disks disks;
    WriteFile(disks.disk + "/NAMES.LZH", Level2Member(c.os, c.folder, c.file, "hello\r\n") + '\0');
    std::string output;
    EXPECT_EQ(RunLine(disks, "LHA x A:NAMES.LZH", &output), 0) << c.name << "\n" << output;
    EXPECT_EQ(TreeOf(disks.dest), c.tree) << c.name << "\n" << output;
  }
}

// A stored member whose packed data runs past its declared size comes out
// at that size.
TEST(LzhTest, StoredMemberEndsAtItsSize) {
  Disks disks;
  WriteFile(disks.disk + "/LONG.LZH", Level2Member('M', "", "HELLO.TXT", "hello\r\nmore", 7) + '\0');
  std::string output;
  EXPECT_EQ(RunLine(disks, "LHA x A:LONG.LZH", &output), 0) << output;
  EXPECT_EQ(ReadFile(disks.dest + "/HELLO.TXT"), "hello\r\n") << output;
}

}  // namespace
}  // namespace cmd
