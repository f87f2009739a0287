/*
 * Finds the first data track of a Nero image and gives it back as a CdTrack. FindNrgTrack takes
 * the offset of the first chunk from the footer, walks the chain to its END! chunk collecting
 * tracks and cue entries, and picks a track only then, since the cue entries may come before or
 * after the chunks that place the tracks. Chunk lengths and track bounds come from the file and
 * are checked before use, and a broken chain fails as a whole even if a track was already found.
 */
#include "volume/nrg_image.h"

#include <set>
#include <vector>

#include "volume/image_tree.h"

namespace volume {
namespace {

constexpr int kMaxChunks = 1024;
constexpr std::uint32_t kMaxChunkBytes = 1u << 20;
constexpr std::size_t kDaoHeader = 22;  // size copy, UPC, TOC type, first and last track

// The caller must know that all the bytes lie within `b`; 00 00 08 00 gives 2048. Without the cast
// a byte of 80h or more could be sign-extended and spoil the higher bits.
std::uint64_t Be(std::string_view b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

struct Footer {
  std::uint64_t first_chunk = 0;
  bool version2 = false;
};

std::optional<Footer> ReadFooter(File& image) {
  std::string tail;
  // NER5 and its offset fill all twelve bytes; NERO and its offset take the last eight, so that
  // tag is looked for at 4. The size is tested first because the subtraction would wrap on a
  // shorter file.
  if (image.size() < 12 || !ReadImageBytes(image, image.size() - 12, 12, tail).ok()) {
    return std::nullopt;
  }
  Footer footer;
  if (tail.compare(0, 4, "NER5") == 0) {
    footer.first_chunk = Be(tail, 4, 8);
    footer.version2 = true;
  } else if (tail.compare(4, 4, "NERO") == 0) {
    footer.first_chunk = Be(tail, 8, 4);
  } else {
    return std::nullopt;
  }
  if (footer.first_chunk >= image.size()) return std::nullopt;
  return footer;
}

// One track as the chunks place it.
struct NrgTrack {
  int number = 0;
  // 0 leaves the sector size to the mode code.
  std::uint32_t pitch = 0;
  int mode = -1;  // the DAO or TAO mode code
  // Byte offsets in the image; `end` is one past the track's last byte.
  std::uint64_t index1 = 0, end = 0;
};

// Sector size and sector mode (1 or 2; 0 audio) of a DAO or TAO mode code.
bool ModeLayout(int code, std::uint32_t& pitch, int& mode) {
  switch (code) {
    case 0x00: pitch = 2048; mode = 1; return true;
    case 0x02: pitch = 2048; mode = 2; return true;   // Mode 2 form 1, data only
    case 0x03: pitch = 2336; mode = 2; return true;
    case 0x05: pitch = 2352; mode = 1; return true;
    case 0x06: pitch = 2352; mode = 2; return true;
    case 0x07: pitch = 2352; mode = 0; return true;
    case 0x0F: pitch = 2448; mode = 1; return true;
    case 0x10: pitch = 2448; mode = 0; return true;
    case 0x11: pitch = 2448; mode = 2; return true;
    default: return false;
  }
}

}  // namespace

bool HasNrgFooter(File& image) { return ReadFooter(image).has_value(); }

base::Result<CdTrack> FindNrgTrack(File& image, std::string* why) {
  auto fail = [&](std::string reason) -> base::Result<CdTrack> {
    if (why) *why = "NRG image: " + std::move(reason);
    return base::Status::Error(kNotAVolume);
  };
  std::optional<Footer> footer = ReadFooter(image);
  if (!footer) return fail("no footer");
  std::vector<NrgTrack> tracks;
  std::set<int> data_tracks, cue_tracks;
  std::uint64_t at = footer->first_chunk;
  bool ended = false;
  for (int n = 0; n < kMaxChunks && !ended; ++n) {
    std::string head;
    if (!ReadImageBytes(image, at, 8, head).ok()) return fail("its chunk list is cut short");
    const std::string id = head.substr(0, 4);
    const std::uint64_t length = Be(head, 4, 4);
    if (id == "END!") {
      ended = true;
      break;
    }
    if (length > kMaxChunkBytes) return fail("chunk " + id + " is too large");
    std::string body;
    if (!ReadImageBytes(image, at + 8, static_cast<std::size_t>(length), body).ok()) {
      return fail("chunk " + id + " is cut short");
    }
    if (id == "CUEX" || id == "CUES") {
      for (std::size_t e = 0; e + 8 <= body.size(); e += 8) {
        const auto control = static_cast<unsigned char>(body[e]);
        // Binary-coded decimal: 12h is track 12. The lead-out's AAh comes to 110 and is dropped by
        // the range check below, as is track 0.
        const int track = (static_cast<unsigned char>(body[e + 1]) >> 4) * 10 +
                          (static_cast<unsigned char>(body[e + 1]) & 0x0F);
        if (track < 1 || track > 99) continue;
        cue_tracks.insert(track);
        if (control & 0x40) data_tracks.insert(track);
      }
    } else if (id == "DAOX" || id == "DAOI") {
      const std::size_t field = id == "DAOX" ? 8 : 4;
      // 18 bytes and three offsets make 42 bytes in DAOX and 30 in DAOI. The first offset, INDEX
      // 00, is not read.
      const std::size_t entry = 18 + 3 * field;
      if (body.size() < kDaoHeader) return fail("chunk " + id + " is cut short");
      const int first = static_cast<unsigned char>(body[20]);
      int number = first;
      for (std::size_t e = kDaoHeader; e + entry <= body.size(); e += entry, ++number) {
        NrgTrack t;
        t.number = number;
        t.pitch = static_cast<std::uint32_t>(Be(body, e + 12, 2));
        t.mode = static_cast<unsigned char>(body[e + 14]);
        t.index1 = Be(body, e + 18 + field, static_cast<int>(field));
        t.end = Be(body, e + 18 + 2 * field, static_cast<int>(field));
        tracks.push_back(t);
      }
    } else if (id == "ETN2" || id == "ETNF") {
      const bool wide = id == "ETN2";
      const std::size_t entry = wide ? 32 : 20;
      // No number is read from these entries, so counting goes on from the tracks found so far:
      // after two, the next is 3.
      int number = static_cast<int>(tracks.size()) + 1;
      for (std::size_t e = 0; e + entry <= body.size(); e += entry, ++number) {
        NrgTrack t;
        t.number = number;
        const std::size_t f = wide ? 8 : 4;
        t.index1 = Be(body, e, static_cast<int>(f));
        // A sum that wraps past 64 bits falls below index1, so the range check further down
        // refuses it.
        t.end = t.index1 + Be(body, e + f, static_cast<int>(f));
        t.mode = static_cast<int>(Be(body, e + 2 * f, 4));
        int mode = 0;
        if (!ModeLayout(t.mode, t.pitch, mode)) t.pitch = 0;
        tracks.push_back(t);
      }
    }
    at += 8 + length;
  }
  if (!ended) return fail("its chunk list has no end");
  for (const NrgTrack& t : tracks) {
    std::uint32_t pitch = 0;
    int mode = 0;
    // A track of an unknown mode is passed over, not an error: a later one may still serve.
    if (!ModeLayout(t.mode, pitch, mode)) continue;
    // The cue sheet, where there is one, has the last word on which
    // tracks are data.
    const bool data = cue_tracks.count(t.number) ? data_tracks.count(t.number) != 0 : mode != 0;
    if (!data || mode == 0) continue;
    // The size a DAO chunk states outranks the mode's usual one.
    if (t.pitch != 0) pitch = t.pitch;
    if (pitch != 2048 && pitch != 2336 && pitch != 2352 && pitch != 2448) {
      return fail("track " + std::to_string(t.number) + " has sectors of " +
                  std::to_string(pitch) + " bytes");
    }
    // An end at or before the start would make the unsigned length below zero or huge.
    if (t.end <= t.index1 || t.end > image.size()) {
      return fail("track " + std::to_string(t.number) + " lies outside the file");
    }
    CdTrack track;
    track.start = t.index1;
    track.pitch = pitch;
    track.data = pitch == 2048 ? 0 : CdDataOffset(pitch, mode);
    track.sectors = (t.end - t.index1) / pitch;
    return track;
  }
  return fail("no data track (an audio CD)");
}

}  // namespace volume
