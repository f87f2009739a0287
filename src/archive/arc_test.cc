/*
 * Tests the ARC directory reader and, through it, the decoders on whole archives. One group has
 * the installed arc program make archives and compares each decoded member with its input; another
 * does so with a corpus archive, and both skip when their source is absent. The rest build images
 * by hand to check how the reader finds an archive behind other bytes, which items it lists and
 * what it keeps when the data is damaged. Members are decoded from the same image their entries
 * were read from, as the entries hold only offsets.
 */
#include "archive/arc.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/arc_test_util.h"

namespace archives {
namespace {

using arc_test::kEndMarker;
using arc_test::Member;
using arc_test::RandomBytes;
using arc_test::ReadFile;
using arc_test::SkewedText;
using arc_test::TempDir;
using arc_test::WriteFile;

// A failed decode is recorded but does not stop the test; the caller's comparison then runs on
// whatever output was left.
std::string Decode(const std::string& image, const ArcEntry& entry) {
  std::string out;
  const base::DecodeStatus status = DecodeArcEntry(image, entry, out);
  EXPECT_TRUE(status.ok()) << entry.name << ": " << status.why();
  return out;
}

// Runs of 50 to 62 bytes of seven letters in turn.
std::string LongRuns() {
  std::string out;
  // Seven letters and thirteen lengths share no factor, so a pair of letter and length returns
  // only after 91 runs.
  for (int i = 0; i < 200; ++i) out += std::string(50 + i % 13, static_cast<char>('A' + i % 7));
  return out;
}

// Archives made by the real `arc` program: the method it chose is read from
// the archive bytes, and every member must come back as the input file.
TEST(ArcArchiver, MembersOfEveryMethodDecodeToTheirInputs) {
  if (!arc_test::HaveArcProgram()) GTEST_SKIP() << "the arc program is not installed";
  struct Input {
    const char* file;
    std::string bytes;
  };
  const std::vector<Input> inputs = {
      {"random.bin", RandomBytes(5000, 1)},
      {"runs.bin", std::string(40, 'A') + std::string(40, 'B')},
      {"skewed.txt", SkewedText(3000, 2)},
      {"longruns.bin", LongRuns()},
      {"text.txt", arc_test::ShiftingText(1, 3000, 3)},
      // Large enough for the table to fill and be cleared several times.
      {"shifting.txt", arc_test::ShiftingText(3, 8000, 4)},
      {"marks.bin", std::string(60, '\x90') + std::string(60, 'Z') + "\x90q\x90"},
      {"empty.bin", ""},
  };
  struct Case {
    const char* command;
    const char* file;
    int method;
  };
  // Which method the program is expected to choose for each input. With "aq" it squashes (9)
  // several files that "a" crunches (8), so both commands are needed to cover the methods.
  const Case cases[] = {
      {"a", "random.bin", 2},    {"a", "runs.bin", 3},      {"a", "skewed.txt", 4},
      {"a", "longruns.bin", 8},  {"a", "text.txt", 8},      {"a", "shifting.txt", 8},
      {"a", "marks.bin", 8},     {"a", "empty.bin", 2},     {"aq", "random.bin", 2},
      {"aq", "longruns.bin", 4}, {"aq", "skewed.txt", 9},   {"aq", "shifting.txt", 9},
      {"aq", "text.txt", 9},
  };
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::map<std::string, std::string> by_name;
  std::string names;
  for (const Input& input : inputs) {
    WriteFile((dir / input.file), input.bytes);
    by_name[input.file] = input.bytes;
    names += std::string(" ") + input.file;
  }
  for (const char* command : {"a", "aq"}) {
    const std::string archive = std::string(command) + ".arc";
    ASSERT_TRUE(arc_test::RunArc(dir, std::string(command) + " " + archive + names));
    const std::string image = ReadFile((dir / archive)).value_or("");
    const ArcDirectory read = ReadArcDirectory(image);
    const std::vector<ArcEntry> entries = read.entries;
    EXPECT_EQ(read.status.words(), "");
    ASSERT_EQ(entries.size(), inputs.size());
    // The pointers lead into `entries`, which must not change while this map is in use.
    std::map<std::string, const ArcEntry*> found;
    for (const ArcEntry& entry : entries) {
      found[entry.name] = &entry;
      EXPECT_EQ(Decode(image, entry), by_name[entry.name]) << command << " " << entry.name;
    }
    for (const Case& c : cases) {
      if (std::string(c.command) != command) continue;
      SCOPED_TRACE(std::string(command) + " " + c.file);
      // Checked first because looking up a missing name with [] would insert a null pointer,
      // dereferenced on the next line.
      ASSERT_TRUE(found.count(c.file));
      const ArcEntry& entry = *found[c.file];
      // The header is 29 bytes, the mark first and the method second, so the method byte lies 28
      // before the data. Reading it from the image checks the program's choice apart from our
      // reader.
      EXPECT_EQ(static_cast<std::uint8_t>(image[entry.data_offset - 28]), c.method);
      EXPECT_EQ(entry.method, c.method);
      EXPECT_EQ(entry.size, by_name[c.file].size());
    }
  }
}

TEST(ArcCorpus, ArchiveOfTheOldProgramDecodesToTheOriginals) {
  const std::string corpus = DISKMENU_CORPUS_DIR;
  const std::string image = ReadFile(corpus + "/arc/ARC601.ARC").value_or("");
  if (image.empty()) GTEST_SKIP() << "corpus archive not present";
  const ArcDirectory dir = ReadArcDirectory(image);
  const std::vector<ArcEntry> entries = dir.entries;
  EXPECT_EQ(dir.status.words(), "");
  const char* names[] = {"TESTDAT1.TXT", "TESTDAT2.TXT", "TESTDAT3.TXT"};
  ASSERT_EQ(entries.size(), std::size(names));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(entries[i].name, names[i]);
    EXPECT_EQ(entries[i].method, 8);
    // ReadFile gives an optional, and an empty one equals no string, so a missing original fails
    // the test.
    EXPECT_EQ(Decode(image, entries[i]), ReadFile(corpus + "/originals/" + names[i]));
  }
}

// A two-member archive built by hand: a stored member and a packed one.
std::string SmallArchive() {
  // The length keeps the packed data at its four bytes, and the literal is split so that 'B' is
  // not read as part of the hex escape. It unpacks to five 'A' and a 'B'.
  return Member("FIRST.TXT", 2, "hello", "hello") +
         Member("SECOND.BIN", 3, std::string("A\x90\x05" "B", 4), "AAAAAB") + kEndMarker;
}

TEST(ArcDirectory, FindsTheArchiveBehindAStub) {
  const std::string archive = SmallArchive();
  // A header-like 1Ah whose data would run past the image, one whose data
  // is not followed by another header, one with an unprintable name, and
  // plain stray marks.
  std::string fake_overrun = Member("FAKE.TXT", 2, "", "");
  // Byte 15 is the lowest byte of the packed size, so the header now claims 127 bytes. The archive
  // after it has only 69, and must stay below 127 for this case to hold.
  fake_overrun[15] = '\x7F';
  // "MZ" stands where the next header's mark would have to be.
  const std::string fake_unchained = Member("FAKE.TXT", 2, "xy", "xy") + "MZ";
  // A mark follows this header directly, so the lack of one is not what gives it away.
  const std::string fake_name = Member("BAD\x01.TXT", 2, "", "") + "\x1A";
  struct Case {
    const char* name;
    std::string stub;
  };
  const Case cases[] = {
      {"stray marks", "\xE9\x12\x1A\x00\x1A\x08" + RandomBytes(300, 7) + "\x1A"},
      {"header with data past the end", "MZ" + fake_overrun},
      {"header not followed by another", "MZ" + fake_unchained},
      {"header with a control character in its name", "MZ" + fake_name},
      {"random bytes", RandomBytes(2000, 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = c.stub + archive;
    const ArcDirectory dir = ReadArcDirectory(image);
    const std::vector<ArcEntry> entries = dir.entries;
    EXPECT_EQ(dir.status.words(), "");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "FIRST.TXT");
    // Offsets count from the start of the image, stub included; 29 is the header's length.
    EXPECT_EQ(entries[0].data_offset, c.stub.size() + 29);
    EXPECT_EQ(entries[1].name, "SECOND.BIN");
    EXPECT_EQ(Decode(image, entries[0]), "hello");
    EXPECT_EQ(Decode(image, entries[1]), "AAAAAB");
  }
}

TEST(ArcDirectory, ReadsHeadersAndSkipsItems) {
  // Item type 20 is not a file, so the reader must step over its data without listing it.
  const std::string comment = Member("", 20, "an archive comment", "");
  const std::string old_stored = Member("OLD.TXT", 1, "old form", "old form");
  struct Case {
    const char* name;
    std::string image;
    std::vector<std::string> names;
    // An archive of no member gives nothing to unpack: it reads as none.
    const char* words = "";
  };
  // The name field yields at most twelve characters, so the thirteenth of "ABCDEFGH.TXTX" is
  // dropped. A missing end marker is no damage, and bytes after the marker are ignored.
  const Case cases[] = {
      {"empty archive", kEndMarker, {}, "not an ARC archive"},
      {"items left out", comment + SmallArchive(), {"FIRST.TXT", "SECOND.BIN"}},
      {"old stored header without a size", old_stored + kEndMarker, {"OLD.TXT"}},
      {"no end marker", SmallArchive().substr(0, SmallArchive().size() - 2),
       {"FIRST.TXT", "SECOND.BIN"}},
      {"bytes after the end marker", SmallArchive() + "\x1A\x1A\x1A junk",
       {"FIRST.TXT", "SECOND.BIN"}},
      {"name of twelve characters", Member("ABCDEFGH.TXTX", 2, "", "") + kEndMarker,
       {"ABCDEFGH.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArcDirectory dir = ReadArcDirectory(c.image);
    const std::vector<ArcEntry> entries = dir.entries;
    EXPECT_EQ(dir.status.words(), c.words);
    EXPECT_EQ(dir.status.ok(), std::string_view(c.words).empty());
    std::vector<std::string> names;
    for (const ArcEntry& entry : entries) names.push_back(entry.name);
    EXPECT_EQ(names, c.names);
  }
  const std::vector<ArcEntry> old = ReadArcDirectory(old_stored + kEndMarker).entries;
  ASSERT_EQ(old.size(), 1u);
  EXPECT_EQ(old[0].method, 1);
  // The method 1 header has no unpacked size, so it comes from the packed size, the two being
  // equal for stored data. Without those four bytes the data begins at 25 instead of 29.
  EXPECT_EQ(old[0].size, 8u);
  EXPECT_EQ(old[0].data_offset, 25u);
  EXPECT_EQ(old[0].crc, arc_test::SlowCrc16("old form"));
  EXPECT_EQ(old[0].dos_date, 0x2E21);
  EXPECT_EQ(old[0].dos_time, 0x6000);
  EXPECT_EQ(Decode(old_stored + kEndMarker, old[0]), "old form");
}

TEST(ArcDirectory, DamageKeepsTheMembersBeforeIt) {
  const std::string first = Member("FIRST.TXT", 2, "hello", "hello");
  const std::string second = Member("SECOND.TXT", 2, "world", "world");
  struct Case {
    const char* name;
    std::string image;
    std::size_t kept;
    const char* error;
  };
  // The first member takes 29 + 5 = 34 bytes, which is where the garbage is reported. The 31 bytes
  // kept of the second are its whole header and two of five data bytes, so its name is known for
  // the message.
  const Case cases[] = {
      {"empty image", "", 0, "no ARC archive found"},
      {"no mark anywhere", "MZ and plain text", 0,
       "no ARC archive found"},
      {"cut inside the first header", first.substr(0, 20), 0, "ends inside a member header"},
      {"cut inside the second member's data", first + second.substr(0, 31), 1,
       "member SECOND.TXT runs past the end"},
      {"garbage where a header belongs", first + "garbage" + second, 1,
       "bad member header at offset 34"},
      {"cut after the mark", first + "\x1A", 1, "ends inside a member header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ArcDirectory dir = ReadArcDirectory(c.image);
    const std::vector<ArcEntry> entries = dir.entries;
    EXPECT_EQ(entries.size(), c.kept);
    // Damage before any member makes the archive unreadable; after at least one, it is only
    // damaged and the earlier members remain usable.
    EXPECT_EQ(dir.status.kind(), c.kept == 0 ? base::ReadStatus::kUnreadable
                                             : base::ReadStatus::kDamaged);
    EXPECT_NE(dir.status.words().find(c.error), std::string::npos) << dir.status.words();
    // Only FIRST.TXT can survive in these cases, so one expected text serves for all.
    for (const ArcEntry& entry : entries) EXPECT_EQ(Decode(c.image, entry), "hello");
  }
}

}  // namespace
}  // namespace archives
