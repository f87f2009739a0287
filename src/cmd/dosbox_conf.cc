#include "cmd/dosbox_conf.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"

namespace cmd {
namespace {

// DOSBox keeps at most this many bytes of one line of a batch file.
constexpr std::size_t kLongestLine = 4093;

// The sections DOSBox 0.74 knows. A header naming any other is passed over
// by DOSBox, so the lines under it belong to the section before.
constexpr std::array<std::string_view, 14> kSections = {
    "sdl", "dosbox", "render", "cpu", "mixer", "midi", "sblaster",
    "gus", "speaker", "joystick", "serial", "dos", "ipx", "autoexec"};

// The settings whose value DOSBox takes as a path relative to the folder of
// the file that sets it.
struct PathSetting {
  std::string_view section;
  std::string_view name;
};
constexpr std::array<PathSetting, 3> kPathSettings = {
    {{"sdl", "mapperfile"}, {"dosbox", "captures"}, {"dosbox", "language"}}};

// The whitespace DOSBox trims from both ends of a line, a name and a value.
constexpr std::string_view kBlanks = " \t\r\n\f\v";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// The section a header line starts, as the table names it, found as DOSBox
// finds it: "[" up to the first "]", in any case; nullopt when the line is
// no header of a known section.
std::optional<std::string_view> SectionOf(std::string_view line) {
  if (line.empty() || line[0] != '[') return std::nullopt;
  const std::size_t end = line.find(']');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view name = line.substr(1, end - 1);
  for (std::string_view known : kSections) {
    if (base::EqualsIgnoringAsciiCase(known, name)) return known;
  }
  return std::nullopt;
}

// The line with a relative path made absolute against `folder` when it
// sets a path setting of `section`; the line itself otherwise.
std::string Resolved(std::string_view line, std::string_view section, std::string_view folder) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::string(line);
  const std::string_view name = Trim(line.substr(0, equals));
  const std::string_view value = Trim(line.substr(equals + 1));
  const bool is_path = std::any_of(kPathSettings.begin(), kPathSettings.end(),
                                   [&](const PathSetting& setting) {
                                     return setting.section == section &&
                                            base::EqualsIgnoringAsciiCase(setting.name, name);
                                   });
  // "~" is DOSBox's own: it stands for the home folder wherever it is read.
  if (!is_path || value.empty() || value[0] == '/' || value[0] == '~') return std::string(line);
  return std::string(name) + "=" + std::string(folder) + "/" + std::string(value);
}

}  // namespace

std::optional<std::string> BatchLine(const std::vector<BatchPiece>& pieces) {
  std::string line;
  for (const BatchPiece& piece : pieces) {
    if (piece.text.empty() && !piece.quoted) continue;
    if (!line.empty()) line += ' ';
    if (piece.quoted) line += '"';
    for (const char ch : piece.text) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x20 || c == 0x7F || (piece.quoted && c == '"')) return std::nullopt;
      line += ch;
      if (c == '%') line += '%';
    }
    if (piece.quoted) line += '"';
  }
  if (line.size() > kLongestLine) return std::nullopt;
  return line + "\n";
}

std::string WithoutAutoexec(std::string_view conf, std::string_view folder) {
  std::string kept;
  std::string_view section;  // none before the first header, as DOSBox has it
  std::size_t pos = 0;
  while (pos < conf.size()) {
    std::size_t end = conf.find('\n', pos);
    if (end == std::string_view::npos) end = conf.size();
    const std::string_view line = conf.substr(pos, end - pos);
    pos = end + 1;
    if (std::optional<std::string_view> header = SectionOf(Trim(line))) section = *header;
    if (section == "autoexec") continue;
    kept += Resolved(line, section, folder);
    kept += '\n';
  }
  return kept;
}

}  // namespace cmd
