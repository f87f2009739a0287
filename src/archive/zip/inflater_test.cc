// Both deflate back ends on the same streams: whole, damaged and cut short,
// fed in pieces of every size; their outcomes and output must agree.
#include "archive/zip/inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace zip {
namespace {

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

std::string Text(std::size_t n) {
  static const char* const kWords[] = {"disk ", "menu ", "install ", "GAMES\\", "readme ",
                                       "the ", "of ", "shareware\r\n"};
  std::mt19937 rng(7);
  std::string out;
  while (out.size() < n) out += kWords[rng() % 8];
  out.resize(n);
  return out;
}

// A raw deflate stream of `data` made by zlib.
std::string Deflate(const std::string& data, int level, int strategy = Z_DEFAULT_STRATEGY) {
  z_stream s{};
  EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 8, strategy), Z_OK);
  std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

enum class Outcome { kEnd, kCorrupt, kTruncated };

struct Decoded {
  Outcome outcome = Outcome::kTruncated;
  std::string data;
};

// Feeds `stream` in pieces of `in_piece` bytes into output room of
// `out_room` bytes, as a reader of an archive does.
Decoded InflateAll(InflateBackEnd back_end, std::string_view stream, std::size_t in_piece,
            std::size_t out_room) {
  Inflater inflater(back_end);
  Decoded result;
  std::string room(out_room, '\0');
  std::size_t at = 0;
  for (;;) {
    const std::string_view piece = stream.substr(at, std::min(in_piece, stream.size() - at));
    const Inflater::Step step = inflater.Run(piece, room.data(), room.size());
    EXPECT_LE(step.used, piece.size());
    EXPECT_LE(step.produced, room.size());
    at += step.used;
    result.data.append(room.data(), step.produced);
    if (step.state == Inflater::State::kEnd) {
      result.outcome = Outcome::kEnd;
      return result;
    }
    if (step.state != Inflater::State::kMore) {
      result.outcome = Outcome::kCorrupt;
      return result;
    }
    if (step.used == 0 && step.produced == 0 && piece.empty()) return result;  // truncated
  }
}

std::vector<InflateBackEnd> BackEnds() {
  std::vector<InflateBackEnd> all = {InflateBackEnd::kZlib};
  if (HasInflateBackEnd(InflateBackEnd::kIsal)) all.push_back(InflateBackEnd::kIsal);
  return all;
}

struct Case {
  const char* name;
  std::string stream;
  Outcome outcome;
  std::string data;  // what a whole stream decodes to
};

std::vector<Case> Cases() {
  const std::string random = RandomBytes(300'000, 1);
  const std::string text = Text(1'000'000);
  const std::string text_stream = Deflate(text, 9);
  std::vector<Case> cases = {
      {"random", Deflate(random, 6), Outcome::kEnd, random},
      {"text", text_stream, Outcome::kEnd, text},
      {"empty", Deflate("", 6), Outcome::kEnd, ""},
      {"one byte", Deflate("A", 6), Outcome::kEnd, "A"},
      {"stored blocks", Deflate(text.substr(0, 200'000), 0), Outcome::kEnd, text.substr(0, 200'000)},
      {"fixed codes", Deflate(text.substr(0, 50'000), 9, Z_FIXED), Outcome::kEnd,
       text.substr(0, 50'000)},
      // A last stored block of length 1 ("B") by hand.
      {"hand-made stored block", std::string("\x01\x01\x00\xFE\xFF" "B", 6), Outcome::kEnd, "B"},
      // Damage that every decoder must see.
      {"block type 3", std::string("\x07\x00", 2), Outcome::kCorrupt, ""},
      {"stored length check wrong", std::string("\x01\x01\x00\xFE\xFE" "B", 6), Outcome::kCorrupt, ""},
      // Fixed codes: literal 'a', then length 3 at distance 2 with one
      // byte of history: reaches back before the first byte.
      {"distance too far back", std::string("\x4b\x04\x42\x00", 4), Outcome::kCorrupt, ""},
      {"cut in half", text_stream.substr(0, text_stream.size() / 2), Outcome::kTruncated, ""},
      {"cut before the end", text_stream.substr(0, text_stream.size() - 1), Outcome::kTruncated, ""},
      {"nothing", "", Outcome::kTruncated, ""},
  };
  return cases;
}

TEST(InflaterTest, BothBackEndsGiveTheSameResultsInPiecesOfAnySize) {
  for (const Case& c : Cases()) {
    const Decoded reference = InflateAll(InflateBackEnd::kZlib, c.stream, c.stream.size() + 1, 1 << 16);
    EXPECT_EQ(reference.outcome, c.outcome) << c.name;
    if (c.outcome == Outcome::kEnd) {
      EXPECT_TRUE(reference.data == c.data) << c.name;
    }
    for (InflateBackEnd back_end : BackEnds()) {
      for (std::size_t in_piece : {std::size_t{1}, std::size_t{7}, std::size_t{65536}, c.stream.size() + 1}) {
        for (std::size_t out_room : {std::size_t{1}, std::size_t{1000}, std::size_t{65536}}) {
          if (c.stream.size() > 100'000 && (in_piece == 1 || out_room == 1)) continue;  // slow
          const Decoded got = InflateAll(back_end, c.stream, in_piece, out_room);
          const std::string where = std::string(c.name) + " with " +
                                    std::string(InflateBackEndName(back_end)) + ", pieces of " +
                                    std::to_string(in_piece) + ", room " + std::to_string(out_room);
          EXPECT_EQ(got.outcome, c.outcome) << where;
          if (c.outcome == Outcome::kEnd) {
            EXPECT_TRUE(got.data == c.data) << where;
          } else {
            // Output before the fault is what the data says up to there.
            EXPECT_TRUE(reference.data.starts_with(got.data) || got.data.starts_with(reference.data))
                << where;
          }
        }
      }
    }
  }
}

TEST(InflaterTest, FlippedBytesFailTheSameWayInBothBackEnds) {
  // A byte changed anywhere in a stream: each back end either sees the
  // fault or decodes something else; what they decode agrees.
  const std::string text = Text(20'000);
  const std::string stream = Deflate(text, 9);
  int corrupt = 0;
  for (std::size_t at = 0; at < stream.size(); at += 5) {
    std::string damaged = stream;
    damaged[at] = static_cast<char>(damaged[at] ^ (at % 2 ? 0x5A : 0x01));
    const Decoded zlib = InflateAll(InflateBackEnd::kZlib, damaged, damaged.size(), 1 << 16);
    for (InflateBackEnd back_end : BackEnds()) {
      const Decoded got = InflateAll(back_end, damaged, 4096, 1 << 16);
      EXPECT_EQ(got.outcome, zlib.outcome) << "byte " << at;
      if (got.outcome == Outcome::kEnd) {
        EXPECT_TRUE(got.data == zlib.data) << "byte " << at;
      }
    }
    corrupt += zlib.outcome == Outcome::kCorrupt;
  }
  EXPECT_GT(corrupt, 10) << "the damage should be seen in many places";
}

TEST(InflaterTest, TheEndAndAFaultAreFinal) {
  // A caller that goes on asking after the end, or after a fault, gets the
  // same answer and no more output.
  const std::string whole = Deflate("end", 6) + "trailing bytes";
  const std::string broken("\x07\x00", 2);
  for (InflateBackEnd back_end : BackEnds()) {
    char out[64];
    Inflater ended(back_end);
    EXPECT_EQ(ended.Run(whole, out, sizeof out).state, Inflater::State::kEnd);
    const Inflater::Step again = ended.Run(whole, out, sizeof out);
    EXPECT_EQ(again.state, Inflater::State::kEnd) << InflateBackEndName(back_end);
    EXPECT_EQ(again.produced, 0u) << InflateBackEndName(back_end);
    Inflater faulty(back_end);
    EXPECT_EQ(faulty.Run(broken, out, sizeof out).state, Inflater::State::kCorrupt);
    // A sound stored block after the fault is not decoded.
    const Inflater::Step after = faulty.Run(std::string("\x01\x01\x00\xFE\xFF" "B", 6), out, sizeof out);
    EXPECT_EQ(after.state, Inflater::State::kCorrupt) << InflateBackEndName(back_end);
    EXPECT_EQ(after.produced, 0u) << InflateBackEndName(back_end);
  }
}

TEST(InflaterTest, AStreamAfterAnEndedOneDecodesAsIfItWereTheFirst) {
  // Decoders are kept from one Inflater to the next: whatever the last one
  // left (a fault, a stream cut short, one given up half way with history
  // held), the next stream starts clean.
  const std::string text = Text(200'000);
  const std::string stream = Deflate(text, 9);
  const std::string good = Deflate("the next member", 6);
  const std::string before[] = {std::string("\x07\x00", 2), stream.substr(0, stream.size() / 2),
                                stream, Deflate("end", 6)};
  for (InflateBackEnd back_end : BackEnds()) {
    for (const std::string& first : before) {
      {
        Inflater earlier(back_end);
        char room[1000];
        earlier.Run(first, room, sizeof room);  // output left untaken
      }
      const Decoded next = InflateAll(back_end, good, good.size(), 1 << 16);
      EXPECT_EQ(next.outcome, Outcome::kEnd) << InflateBackEndName(back_end) << " after "
                                              << first.size() << " bytes";
      EXPECT_EQ(next.data, "the next member") << InflateBackEndName(back_end);
    }
  }
}

TEST(InflaterTest, Crc32MatchesZlibWholeAndInPieces) {
  const std::string data = RandomBytes(100'003, 3);
  const auto zlib_crc = [](std::string_view d) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(d.data()), static_cast<uInt>(d.size())));
  };
  EXPECT_EQ(Crc32(0, ""), 0u);
  EXPECT_EQ(Crc32(0, "123456789"), 0xCBF43926u);  // the published check value
  EXPECT_EQ(Crc32(0, data), zlib_crc(data));
  std::uint32_t crc = 0;
  for (std::size_t at = 0; at < data.size(); at += 4099) {
    crc = Crc32(crc, std::string_view(data).substr(at, 4099));
  }
  EXPECT_EQ(crc, zlib_crc(data));
}

}  // namespace
}  // namespace zip
