/*
 * Finds the first data track of a CUE sheet and works out the byte of its file where that track's
 * INDEX 01 lies. Parse keeps files and tracks in sheet order, tying a track to the last FILE
 * before it, and the three public functions all work from its result. OpenCueSheet has the sibling
 * opener fetch the file, adds up the bytes of earlier tracks in it and passes the geometry to
 * OpenCdTrack.
 */
#include "volume/cue_sheet.h"

#include <sstream>

#include "base/ascii.h"

namespace volume {
namespace {

struct CueTrack {
  int file = -1;                 // index into the sheet's files
  std::string mode;              // "MODE1/2352", "AUDIO" ...
  std::optional<std::uint64_t> index0, index1;  // sectors from the file's start
};

struct Sheet {
  std::vector<std::string> files;
  std::vector<CueTrack> tracks;
};

// The last component of a name as a sheet writes it ("C:\CD\GAME.BIN",
// "disc/game.bin"); "" for "." or "..".
std::string LastComponent(std::string name) {
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name == "." || name == "..") return "";
  return name;
}

// The FILE command's name: quoted, up to the last quote of the line;
// otherwise the word after FILE.
std::string FileName(const std::string& rest) {
  const std::size_t open = rest.find_first_of("\"'");
  if (open != std::string::npos) {
    // Searches for the same kind of quote that opened the name, so an apostrophe inside double
    // quotes does not end it. A lone quote makes close equal open, and the name is then read as a
    // plain word.
    const std::size_t close = rest.find_last_of(rest[open]);
    if (close > open) return rest.substr(open + 1, close - open - 1);
  }
  std::istringstream words(rest);
  std::string name;
  words >> name;
  return name;
}

// mm:ss:ff as sectors.
std::optional<std::uint64_t> Msf(const std::string& text) {
  unsigned m = 0, s = 0, f = 0;
  char c1 = 0, c2 = 0;
  std::istringstream in(text);
  // The stream reads decimal, so "08" is 8 and not a bad octal number.
  if (!(in >> m >> c1 >> s >> c2 >> f) || c1 != ':' || c2 != ':' || s > 59 || f > 74) {
    return std::nullopt;
  }
  // 00:02:10 is 2 * 75 + 10 = 160 sectors.
  return (static_cast<std::uint64_t>(m) * 60 + s) * 75 + f;
}

// CR and LF both end a line and empty lines are dropped, so a CR LF pair adds no extra line.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

Sheet Parse(std::string_view text) {
  Sheet sheet;
  for (const std::string& line : Lines(text)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    command = base::AsciiUpper(command);
    std::string rest;
    std::getline(words, rest);
    if (command == "FILE") {
      // Stored even when the name comes out empty, so that file numbers keep matching the FILE
      // lines; OpenCueSheet refuses the empty name when it needs it.
      sheet.files.push_back(LastComponent(FileName(rest)));
    } else if (command == "TRACK" && !sheet.files.empty()) {
      std::istringstream args(rest);
      std::string number, mode;
      args >> number >> mode;
      CueTrack track;
      // The latest FILE owns the track. The check above guarantees there is one, so the index is
      // never -1 for a stored track.
      track.file = static_cast<int>(sheet.files.size()) - 1;
      track.mode = base::AsciiUpper(mode);
      sheet.tracks.push_back(track);
    } else if (command == "INDEX" && !sheet.tracks.empty()) {
      std::istringstream args(rest);
      unsigned number = 99;
      std::string at;
      args >> number >> at;
      // Indexes above 1 are ignored. A position that Msf cannot read leaves the index without a
      // value.
      if (number == 0) sheet.tracks.back().index0 = Msf(at);
      if (number == 1) sheet.tracks.back().index1 = Msf(at);
    }
  }
  return sheet;
}

// Bytes a sector of a track mode takes in its file; 0 for one not known.
std::uint32_t Pitch(const std::string& mode) {
  if (mode == "MODE1/2048") return 2048;
  if (mode == "MODE1/2352" || mode == "MODE2/2352" || mode == "AUDIO") return 2352;
  if (mode == "MODE2/2336") return 2336;
  return 0;
}

bool IsData(const std::string& mode) { return mode.starts_with("MODE"); }

}  // namespace

bool LooksLikeCueSheet(std::string_view text) {
  // A NUL byte marks binary data, which is turned away before parsing. Parse itself skips lines it
  // does not know, so the test below rests on finding a FILE and a TRACK after it.
  if (text.find('\0') != std::string_view::npos) return false;
  Sheet sheet = Parse(text);
  return !sheet.files.empty() && !sheet.tracks.empty();
}

std::vector<std::string> CueSheetFiles(std::string_view text) { return Parse(text).files; }

base::Result<std::unique_ptr<Volume>> OpenCueSheet(std::string_view text,
                                                   const SiblingOpener& siblings,
                                                   std::string* why) {
  auto fail = [&](std::string reason) -> base::Result<std::unique_ptr<Volume>> {
    if (why) *why = std::move(reason);
    return base::Status::Error(kNotAVolume);
  };
  const Sheet sheet = Parse(text);
  for (std::size_t t = 0; t < sheet.tracks.size(); ++t) {
    const CueTrack& track = sheet.tracks[t];
    if (!IsData(track.mode)) continue;
    const std::uint32_t pitch = Pitch(track.mode);
    if (pitch == 0) return fail("CUE sheet: track mode " + track.mode + " is not read");
    if (!track.index1) return fail("CUE sheet: the data track has no INDEX 01");
    const std::string& name = sheet.files[static_cast<std::size_t>(track.file)];
    if (name.empty() || !siblings) return fail("CUE sheet: its data file is not named");
    base::Result<std::shared_ptr<File>> bin = siblings(name);
    if (!bin.ok()) return fail(name + ", which the CUE sheet names, is not beside it");
    // The bytes of the tracks before this one in the same file, each at
    // its own sector size.
    std::uint64_t start = 0, sector = 0;
    for (std::size_t e = 0; e < t; ++e) {
      const CueTrack& earlier = sheet.tracks[e];
      if (earlier.file != track.file) continue;
      // e + 1 is at most t, so this stays in range. File numbers never fall along the list, so the
      // next track is in the same file too.
      const CueTrack* next = &sheet.tracks[e + 1];
      // INDEX 00 comes first where there is one, because the pregap it opens takes up space in the
      // file at that track's own sector size.
      const std::optional<std::uint64_t> begin = earlier.index0 ? earlier.index0 : earlier.index1;
      const std::optional<std::uint64_t> end = next->index0 ? next->index0 : next->index1;
      if (!begin || !end || *end < *begin) continue;
      // An earlier track of unknown mode is counted at 2352 bytes a sector, while for the data
      // track itself an unknown mode is an error.
      const std::uint32_t earlier_pitch = Pitch(earlier.mode) ? Pitch(earlier.mode) : 2352;
      start += (*end - *begin) * earlier_pitch;
      sector = *end;
    }
    // Adds the data track's own pregap. With audio from 0, then MODE1/2048 at INDEX 00 00:10:00
    // and INDEX 01 00:12:00, the loop gives 750 * 2352 = 1764000 and this adds 150 * 2048 =
    // 307200, so start is 2071200. The min keeps the unsigned subtraction from wrapping.
    start += (*track.index1 - std::min(sector, *track.index1)) * pitch;
    if (start >= (*bin)->size()) return fail("CUE sheet: " + name + " ends before its data track");
    CdTrack cd;
    cd.start = start;
    cd.pitch = pitch;
    const int mode = track.mode.starts_with("MODE2") ? 2 : 1;
    cd.data = CdDataOffset(pitch, mode);
    // Counts whole sectors to the end of the file, so later tracks stored there are included.
    cd.sectors = ((*bin)->size() - start) / pitch;
    return OpenCdTrack(std::move(*bin), cd, why);
  }
  return fail("CUE sheet: no data track (an audio CD)");
}

}  // namespace volume
