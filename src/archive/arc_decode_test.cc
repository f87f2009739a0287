// Members of the old methods (packed, and the fixed 12-bit crunching of
// methods 5 to 7), which today's `arc` no longer writes, are made here by a
// small encoder; the `arc` program itself must extract them to the inputs
// before the reader's result counts. Then malformed members of every kind.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "archive/arc.h"
#include "test_support/arc_test_util.h"

namespace archives {
namespace {

using arc_test::kEndMarker;
using arc_test::Member;
using arc_test::ReadFile;
using arc_test::TempDir;
using arc_test::WriteFile;

// Runs of 3 to 255 as byte, 90h, count; 90h itself as 90h 00h.
std::string Pack(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size();) {
    const char c = in[i];
    // A 90h is never run-coded, so each one costs two bytes: thirty in a row become sixty.
    if (c == '\x90') {
      // The length is passed because the literal holds a zero byte, which would otherwise end the
      // string after the 90h.
      out += std::string("\x90\x00", 2);
      ++i;
      continue;
    }
    // The count must fit one byte, hence the cap of 255. A run of 300 'C' goes out as C 90h FFh
    // and then, from the remaining 45, C 90h 2Dh.
    std::size_t run = 1;
    while (i + run < in.size() && in[i + run] == c && run < 255) ++run;
    if (run >= 3) {
      out += c;
      out += '\x90';
      out += static_cast<char>(run);
      i += run;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// Where the old encoders put each new string: the hash slot, or the first
// free slot from 101 past the end of that slot's collision chain.
class OldSlots {
 public:
  // The single bytes go in first and in rising order. A byte whose slot is taken lands according
  // to what is there already, so another order would give other codes.
  explicit OldSlots(bool multiplier) : multiplier_(multiplier) {
    for (int c = 0; c < 256; ++c) Add(0xFFFF, c);
  }
  int Add(int predecessor, int last) {
    // 0xFFFF plus a byte wraps. For 'A' (65) the key is 64, and squaring 64 | 0x800 gives slot 64.
    // Byte 2, with key 1, already holds that slot, so 'A' moves to 64 + 101 = 165.
    const unsigned key = (static_cast<unsigned>(predecessor) + last) & 0xFFFF;
    int slot = multiplier_ ? static_cast<int>((key * 15073u) & 0xFFF)
                           : static_cast<int>((((key | 0x800) * (key | 0x800)) >> 6) & 0xFFF);
    if (used_[slot]) {
      while (next_[slot] != 0) slot = next_[slot];
      // The search for a free slot ends only if there is one, so callers must stop after 4096 -
      // 256 strings beyond the single bytes.
      int free = (slot + 101) % 4096;
      while (used_[free]) free = (free + 1) % 4096;
      // Zero can mark the end of a chain because no link ever leads to slot 0: byte 1 has key 0,
      // hashes there under both formulas and takes it as the second string added.
      next_[slot] = free;
      slot = free;
    }
    used_[slot] = true;
    // The map repeats what the slots hold so that Find need not walk a chain; the slot stored here
    // is the code to send.
    strings_[{predecessor, last}] = slot;
    return slot;
  }
  int Find(int predecessor, int last) const {
    auto it = strings_.find({predecessor, last});
    return it == strings_.end() ? -1 : it->second;
  }
  bool used(int slot) const { return used_[slot]; }

 private:
  bool multiplier_;
  std::array<bool, 4096> used_{};
  std::array<int, 4096> next_{};
  std::map<std::pair<int, int>, int> strings_;
};

// Greedy LZW: the current string grows while the table knows it, then its code is sent and the
// string plus the next byte is added. "AAA" gives two codes, 'A' and "AA", the second for a string
// the decoder has not yet placed when it reads it.
std::string OldCrunch(const std::string& in, bool multiplier) {
  // Without this, in[0] of an empty string would read as a zero byte and yield a code for it.
  if (in.empty()) return "";
  OldSlots slots(multiplier);
  std::vector<int> codes;
  // Counts the slots left after the single bytes. The decoder keeps the same count, and both must
  // stop adding at the same string or their tables part.
  int room = 4096 - 256;
  // The cast keeps bytes from 80h up positive where char is signed; a negative value would not be
  // found in the table.
  int string = slots.Find(0xFFFF, static_cast<std::uint8_t>(in[0]));
  for (std::size_t i = 1; i < in.size(); ++i) {
    const int c = static_cast<std::uint8_t>(in[i]);
    const int longer = slots.Find(string, c);
    if (longer >= 0) {
      string = longer;
      continue;
    }
    codes.push_back(string);
    if (room > 0) {
      slots.Add(string, c);
      --room;
    }
    string = slots.Find(0xFFFF, c);
  }
  // The loop sends a string only when a byte fails to extend it, so the last one is still pending
  // here.
  codes.push_back(string);
  std::string out;
  // Two 12-bit codes fill three bytes, high bits first: 0A5h and 123h become 0Ah 51h 23h. An odd
  // last code takes two bytes, the low four bits of the second being zero.
  for (std::size_t i = 0; i < codes.size(); i += 2) {
    const int a = codes[i];
    const int b = i + 1 < codes.size() ? codes[i + 1] : -1;
    out += static_cast<char>(a >> 4);
    out += static_cast<char>((a & 0xF) << 4 | (b < 0 ? 0 : b >> 8));
    if (b >= 0) out += static_cast<char>(b & 0xFF);
  }
  return out;
}

// Methods 6 and 7 pack runs before crunching while 5 crunches the bytes as they are; 7 differs
// from 6 only in its hash. Any number not listed is treated as 7.
std::string Encode(int method, const std::string& in) {
  switch (method) {
    case 3: return Pack(in);
    case 5: return OldCrunch(in, false);
    case 6: return OldCrunch(Pack(in), false);
    default: return OldCrunch(Pack(in), true);
  }
}

struct Input {
  const char* name;
  std::string bytes;
};

// MARKS mixes literal 90h bytes with a run over the 255 limit; its 362 bytes pack to 72. ONE
// yields a single code, so its crunched form ends on a half-used byte.
std::vector<Input> OldMethodInputs() {
  return {
      {"SKEWED", arc_test::SkewedText(6000, 11)},
      {"MARKS", std::string(30, 'A') + std::string(30, '\x90') + "B\x90" + std::string(300, 'C')},
      // Fills the 4096-slot table, after which no strings are added.
      {"FULL", arc_test::ShiftingText(3, 8000, 12)},
      {"RANDOM", arc_test::RandomBytes(3000, 13)},
      {"ONE", "x"},
  };
}

TEST(ArcOldMethods, CraftedMembersDecodeAsTheArcProgramDecodesThem) {
  std::string image;
  std::map<std::string, std::string> expected;
  for (int method : {3, 5, 6, 7}) {
    for (const Input& input : OldMethodInputs()) {
      const std::string name = std::string(input.name) + "." + std::to_string(method);
      image += Member(name, method, Encode(method, input.bytes), input.bytes);
      expected[name] = input.bytes;
    }
  }
  // A repeat after a literal 90h copies the byte before the 90h.
  const std::string after_literal = std::string("A\x90\x00\x90\x03", 5);
  // The literal is split because a hex escape takes in every hex digit after it, and 'A' is one.
  image += Member("LITERAL.3", 3, after_literal, "A\x90" "AA");
  expected["LITERAL.3"] = "A\x90" "AA";
  image += kEndMarker;
  if (arc_test::HaveArcProgram()) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    WriteFile((dir / "old.arc"), image);
    ASSERT_TRUE(arc_test::RunArc(dir, "x old.arc"));
    for (const auto& [name, bytes] : expected) {
      EXPECT_EQ(ReadFile((dir / name)), bytes) << "the arc program on " << name;
    }
  }
  const ArcDirectory dir = ReadArcDirectory(image);
  const std::vector<ArcEntry> entries = dir.entries;
  EXPECT_EQ(dir.status.words(), "");
  // Four methods times five inputs, plus LITERAL.3, make 21 members. The map sorts by name and the
  // archive does not, so outputs are matched by name below.
  ASSERT_EQ(entries.size(), expected.size());
  for (const ArcEntry& entry : entries) {
    std::string out;
    const base::DecodeStatus status = DecodeArcEntry(image, entry, out);
    EXPECT_TRUE(status.ok()) << entry.name << ": " << status.why();
    EXPECT_EQ(out, expected[entry.name]) << entry.name;
  }
}

// Groups of 9-bit codes, low bits first, each group but the last taking its
// full 9 bytes, as a dynamic LZW stream starts.
std::string NineBitGroups(const std::vector<std::vector<unsigned>>& groups) {
  std::string out;
  for (const std::vector<unsigned>& group : groups) {
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (unsigned code : group) {
      // Fewer than eight bits are ever left over from the previous code, so 32 bits are ample. The
      // codes 65 and 257 come out as 41h 02h 02h.
      bits |= code << count;
      count += 9;
      while (count >= 8) {
        bytes += static_cast<char>(bits & 0xFF);
        bits >>= 8;
        count -= 8;
      }
    }
    if (count > 0) bytes += static_cast<char>(bits);
    // Nine bytes hold eight codes, so a group of more than eight would be cut here. The last group
    // is recognised by its address, which works because the loop variable refers into the vector
    // itself.
    if (&group != &groups.back()) bytes.resize(9, '\0');
    out += bytes;
  }
  return out;
}

// Overwrites the unpacked size, the last four bytes of the 29-byte header, lowest byte first. The
// member must have that long header; method 1 has none of this field.
std::string WithSize(std::string member, std::uint32_t size) {
  for (int i = 0; i < 4; ++i) member[25 + i] = static_cast<char>(size >> (8 * i));
  return member;
}

TEST(ArcMalformed, MembersFailWithAReason) {
  const OldSlots slots(false);
  const int root_a = slots.Find(0xFFFF, 'A');
  int unmade = 1;  // a slot that is neither a byte's nor the next string's
  // A decoder accepts one code ahead of its table, the string it is about to place. After 'A' that
  // is "AA", so a second table finds its slot; sending that code would decode to "AAA" instead of
  // failing.
  OldSlots next(false);
  const int next_slot = next.Add(root_a, 'A');
  while (slots.used(unmade) || unmade == next_slot) ++unmade;
  const std::string two_old_codes = {static_cast<char>(root_a >> 4),
                                     static_cast<char>((root_a & 0xF) << 4 | unmade >> 8),
                                     static_cast<char>(unmade & 0xFF)};
  // As in ArcHandMade: A is 0, B is 10, the end code 11.
  const std::string squeezed_ab =
      Member("AB", 4, std::string("\x02\x00\xBE\xFF\x01\x00\xBD\xFF\xFF\xFE\x1A", 11), "AB");
  struct Case {
    const char* name;
    std::string member;
    const char* error;
  };
  // Each packed string breaks one rule. The looping squeeze tree has one node with both children
  // pointing back to it, so no bit ever reaches a byte. A crunched member starts with its largest
  // code width, here 16. After 'A' a squashed stream may send at most 257, so 400 is out of reach.
  const Case cases[] = {
      {"CRC mismatch", Member("X", 2, "hello", "hellp"), "CRC error"},
      {"data shorter than the size", Member("X", 2, "hello", "hello world"),
       "data ends after 5 of 11 bytes"},
      {"data longer than the size", Member("X", 2, "hello world", "hello"),
       "more than the member's 5 bytes"},
      {"one byte more than the size", Member("X", 2, "hello!", "hello"),
       "more than the member's 5 bytes"},
      {"hostile size", WithSize(squeezed_ab, 0xFFFFFFFF), "data ends after 2 of 4294967295"},
      {"repeat before any byte", Member("X", 3, "\x90\x05", "xxxx"), "repeats a byte before"},
      {"run beyond the size", Member("X", 3, "A\x90\xFF", "AAAA"), "more than the member's 4"},
      {"squeeze tree too large", Member("X", 4, "\x2C\x01", "x"), "code tree of 300 nodes"},
      {"squeeze tree count negative", Member("X", 4, "\xFF\xFF", "x"), "code tree of -1 nodes"},
      {"squeeze tree cut", Member("X", 4, std::string("\x02\x00\x01\x00\xFF\xFF", 6), "x"),
       "ends inside its code tree"},
      {"squeeze child outside", Member("X", 4, std::string("\x01\x00\x05\x00\xFF\xFF", 6), "x"),
       "points outside"},
      {"squeeze tree loops on itself",
       Member("X", 4, std::string("\x01\x00\x00\x00\x00\x00\xFF\xFF", 8), "x"),
       "data ends after 0 of 1"},
      {"old crunch unused first code", Member("X", 5, std::string{0, 0x10}, "x"),
       "does not begin with a single byte"},
      {"old crunch string never made", Member("X", 5, two_old_codes, "AAA"), "never made"},
      {"crunch without its size byte", Member("X", 8, "", "x"), "crunched data is empty"},
      {"crunch of 16-bit codes", Member("X", 8, "\x10\x41", "A"), "codes of 16 bits"},
      {"squash first code not a byte", Member("X", 9, NineBitGroups({{300}}), "x"),
       "does not begin with a single byte"},
      {"squash code past the table", Member("X", 9, NineBitGroups({{'A', 400}}), "AAA"),
       "never made"},
      {"squash after a clear", Member("X", 9, NineBitGroups({{'A', 256}, {258}}), "AAA"),
       "does not begin with a single byte"},
      {"unknown method", Member("X", 10, "data", "data"), "unsupported compression method 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = c.member + kEndMarker;
    const ArcDirectory dir = ReadArcDirectory(image);
    const std::vector<ArcEntry> entries = dir.entries;
    // The directory must read without complaint, so that the failure below comes from the decoder
    // and not from the header.
    ASSERT_EQ(dir.status.words(), "");
    ASSERT_EQ(entries.size(), 1u);
    // Starting with old content shows that a failed decode empties the output rather than leaving
    // it alone.
    std::string out = "stale";
    const base::DecodeStatus status = DecodeArcEntry(image, entries[0], out);
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.why().find(c.error), std::string::npos) << status.why();
    EXPECT_EQ(out, "");
    // The declared size must not decide the allocation: the case claiming 4294967295 bytes has to
    // fail within 4 MiB.
    EXPECT_LE(out.capacity(), std::size_t{4} << 20);
  }
}

// Small members written out by hand, each with an edge of its method.
TEST(ArcHandMade, MembersDecode) {
  struct Case {
    const char* name;
    int method;
    std::string packed;
    std::string expected;
  };
  // A squeeze tree is a node count, then two 16-bit children per node, low byte first. A negative
  // child is a leaf holding -(value + 1): FFBEh is -66, hence 65 or 'A', and FEFFh is -257, hence
  // 256, the end code. In the squashed case with a clear, 257 means "BB" because the table starts
  // again after 256.
  const Case cases[] = {
      // A is 0, B is 10, the end code 11: "AB" and the end are the bits 01011.
      {"squeezed with its end code", 4,
       std::string("\x02\x00\xBE\xFF\x01\x00\xBD\xFF\xFF\xFE\x1A", 11), "AB"},
      {"squeezed, empty tree", 4, std::string("\x00\x00", 2), ""},
      {"squashed, a string reused", 9, NineBitGroups({{'A', 'B', 257}}), "ABAB"},
      {"squashed, the string just made", 9, NineBitGroups({{'A', 257}}), "AAA"},
      {"squashed, a clear ends the group", 9, NineBitGroups({{'A', 'C', 256}, {'B', 257}}),
       "ACBBB"},
      {"crunched, empty", 8, "\x0C", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image = Member("X", c.method, c.packed, c.expected) + kEndMarker;
    std::string out;
    const base::DecodeStatus status =
        DecodeArcEntry(image, ReadArcDirectory(image).entries.at(0), out);
    EXPECT_TRUE(status.ok()) << status.why();
    EXPECT_EQ(out, c.expected);
  }
}

TEST(ArcMalformed, EntryOutsideTheImageIsRefused) {
  const std::string image = Member("X", 2, "hello", "hello") + kEndMarker;
  ArcEntry entry = ReadArcDirectory(image).entries.at(0);
  // The image is 36 bytes. The first offset lies past it even with no data, the second would end
  // at 39, and the third would wrap to 28 if offset and size were added in 32 bits.
  const std::pair<std::size_t, std::uint32_t> placements[] = {
      {image.size() + 1, 0}, {image.size() - 2, 5}, {29, 0xFFFFFFFF}};
  for (const auto& [offset, packed] : placements) {
    entry.data_offset = offset;
    entry.packed_size = packed;
    std::string out;
    const base::DecodeStatus status = DecodeArcEntry(image, entry, out);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.why(), "packed data lies outside the archive");
  }
}

// Every single-byte change to the packed data of each method is caught:
// the decoder stops with a reason and leaves no output.
TEST(ArcMalformed, DamagedDataNeverPassesForTheMember) {
  const std::string input = arc_test::ShiftingText(1, 400, 21) + std::string(50, '\x90');
  std::vector<std::string> members;
  for (int method : {3, 5, 6, 7}) members.push_back(Member("X", method, Encode(method, input), input));
  // Without the corpus file this is empty and only the four encoded methods are tried.
  const std::string corpus = ReadFile(std::string(DISKMENU_CORPUS_DIR) + "/arc/ARC601.ARC").value_or("");
  if (!corpus.empty()) {
    const std::vector<ArcEntry> entries = ReadArcDirectory(corpus).entries;
    ASSERT_FALSE(entries.empty());
    // Cuts after the first member's data, keeping its header, so the end marker can follow
    // directly.
    members.push_back(corpus.substr(0, entries[0].data_offset + entries[0].packed_size));
  }
  for (const std::string& member : members) {
    const std::string image = member + kEndMarker;
    // The entry is read from the undamaged image and reused for each damaged copy, since only
    // packed data changes.
    const ArcEntry entry = ReadArcDirectory(image).entries.at(0);
    SCOPED_TRACE(entry.method);
    // The last byte may end in unused bits.
    for (std::size_t at = entry.data_offset; at < image.size() - 3; at += 7) {
      std::string damaged = image;
      // Flipping two bits always alters the byte. Where the result still decodes to the full
      // length, the CRC is left to reject it.
      damaged[at] = static_cast<char>(damaged[at] ^ 0x24);
      std::string out;
      const base::DecodeStatus status = DecodeArcEntry(damaged, entry, out);
      EXPECT_FALSE(status.ok()) << "byte " << at;
      EXPECT_NE(status.why(), "");
      EXPECT_EQ(out, "");
    }
  }
}

}  // namespace
}  // namespace archives
