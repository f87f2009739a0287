/*
 * Opens the data track of a CloneCD image from its control text. Tracks reads the text into a map
 * ordered by track number, and OpenCloneCd takes the lowest number with mode 1 or 2. It gets the
 * IMG through the sibling opener, turns INDEX 1 into a byte offset and leaves the ISO 9660 check
 * to OpenCdTrack.
 */
#include "volume/clone_cd.h"

#include <map>
#include <sstream>

#include "base/ascii.h"
#include "volume/cd_sectors.h"

namespace volume {
namespace {

constexpr std::uint32_t kRawSector = 2352;

struct CloneTrack {
  int mode = -1;
  std::optional<std::uint64_t> index1;
};

std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t"));
  // On blank text the first erase empties the string; the search then gives npos, and npos + 1
  // wraps to 0, a valid position.
  s.erase(s.find_last_not_of(" \t\r") + 1);
  return s;
}

std::optional<std::uint64_t> Number(const std::string& text) {
  try {
    std::size_t used = 0;
    // Base 0 goes by the prefix: "0x10" is 16 and "010" is 8. Trailing characters fail the length
    // check, and empty or oversized text throws, which ends as nullopt.
    const unsigned long long v = std::stoull(text, &used, 0);
    if (used != text.size()) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

std::map<int, CloneTrack> Tracks(std::string_view text) {
  std::map<int, CloneTrack> tracks;
  std::istringstream in{std::string(text)};
  std::string line;
  int current = -1;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.starts_with("[")) {
      const std::string section = base::AsciiUpper(line);
      // Cleared at each section head, so keys of a section that is not a track are not credited to
      // the track before it.
      current = -1;
      if (section.starts_with("[TRACK ")) {
        // "[TRACK 1]" has 9 characters, so this takes 9 - 8 = 1 character from position 7: "1".
        if (std::optional<std::uint64_t> n = Number(Trim(section.substr(7, section.size() - 8)))) {
          current = static_cast<int>(*n);
        }
      }
      continue;
    }
    const std::size_t equals = line.find('=');
    if (current < 0 || equals == std::string::npos) continue;
    const std::string key = base::AsciiUpper(Trim(line.substr(0, equals)));
    const std::optional<std::uint64_t> value = Number(Trim(line.substr(equals + 1)));
    if (!value) continue;
    if (key == "MODE") tracks[current].mode = static_cast<int>(*value);
    if (key == "INDEX 1") tracks[current].index1 = *value;
  }
  return tracks;
}

}  // namespace

bool LooksLikeCloneCdControl(std::string_view text) {
  return base::AsciiUpper(text.substr(0, 64)).find("[CLONECD]") != std::string::npos;
}

base::Result<std::unique_ptr<Volume>> OpenCloneCd(std::string_view text, const std::string& stem,
                                                  const SiblingOpener& siblings,
                                                  std::string* why) {
  auto fail = [&](std::string reason) -> base::Result<std::unique_ptr<Volume>> {
    if (why) *why = std::move(reason);
    return base::Status::Error(kNotAVolume);
  };
  for (const auto& [number, track] : Tracks(text)) {
    if (track.mode != 1 && track.mode != 2) continue;
    if (!siblings) return fail("CloneCD control file: its IMG is not beside it");
    base::Result<std::shared_ptr<File>> img = siblings(stem + ".img");
    if (!img.ok()) return fail(stem + ".img, the CloneCD image, is not beside its control file");
    CdTrack cd;
    // Without an INDEX 1 the track starts at the IMG's first byte; INDEX 1=150 gives 150 * 2352 =
    // 352800.
    cd.start = track.index1.value_or(0) * kRawSector;
    if (cd.start >= (*img)->size()) return fail("CloneCD: " + stem + ".img ends before track " +
                                                std::to_string(number));
    cd.pitch = kRawSector;
    cd.data = CdDataOffset(kRawSector, track.mode);
    cd.sectors = ((*img)->size() - cd.start) / kRawSector;
    return OpenCdTrack(std::move(*img), cd, why);
  }
  return fail("CloneCD control file: no data track");
}

}  // namespace volume
