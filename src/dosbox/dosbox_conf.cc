#include "dosbox/dosbox_conf.h"

#include <algorithm>
#include <array>

#include "base/ascii.h"
#include "base/environment.h"
#include "host/fs_beneath.h"
#include "host/process.h"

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

// The user's settings files are read up to this size.
constexpr std::size_t kLongestConf = 1 << 20;

// A file of the user's settings, without its [autoexec], written into the
// scratch folder as `name`: its path, or "" when there is none to give.
std::string UserSettings(const std::string& path, std::string_view name,
                         host::ScratchFolder& scratch) {
  std::optional<std::string> text = host::ReadShortFile(path, kLongestConf);
  if (!text) return "";
  const std::string copy = scratch.File(name);
  const std::string folder = path.substr(0, path.rfind('/'));
  if (copy.empty() || !host::WriteNewFile(copy, WithoutAutoexec(*text, folder)).ok()) return "";
  return copy;
}

// The version that follows `lead` in `text` ("0.74-3"); "" when none does.
std::string VersionAfter(std::string_view text, std::string_view lead) {
  std::size_t at = text.find(lead);
  if (at == std::string_view::npos) return "";
  std::string version;
  for (std::size_t i = at + lead.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (!base::IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-') break;
    version += c;
  }
  return version;
}

// Whether `text` holds `word`, without regard to ASCII case.
bool HoldsWord(std::string_view text, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (base::EqualsIgnoringAsciiCase(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

// An absolute folder named by the environment variable `name`; "" when it
// names none.
std::string AbsoluteFolder(const std::vector<std::string>& environment, std::string_view name) {
  std::string folder = base::EnvironmentValue(environment, name).value_or("");
  return !folder.empty() && folder[0] == '/' ? folder : "";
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

DosboxIdentity IdentityOf(std::string_view text) {
  DosboxIdentity identity;
  // The forks name themselves; DOSBox-X's "version" follows its name.
  if (HoldsWord(text, "dosbox-x")) {
    identity.emulator = Emulator::kDosboxX;
    identity.version = VersionAfter(text, "version ");
  } else if (HoldsWord(text, "staging")) {
    identity.emulator = Emulator::kStaging;
    identity.version = VersionAfter(text, "version ");
  } else {
    identity.version = VersionAfter(text, "DOSBox version ");
  }
  return identity;
}

DosboxIdentity IdentifyDosbox(const std::string& dosbox, const std::vector<std::string>& environment,
                              host::ScratchFolder& scratch) {
  const std::string log = scratch.File("version.txt");
  if (log.empty()) return {};
  host::ProcessEnd end = host::RunProcess({dosbox, "-version"}, environment, scratch.path(), log);
  if (!end.start.ok() || end.signal != 0 || end.exit_code != 0) return {};
  return IdentityOf(host::ReadShortFile(log, 4096).value_or(""));
}

std::vector<std::string> UserSettingsFiles(const DosboxIdentity& identity, std::string_view program,
                                           const std::vector<std::string>& environment,
                                           host::ScratchFolder& scratch) {
  std::vector<std::string> files;
  const std::string home = AbsoluteFolder(environment, "HOME");
  std::string config_home = AbsoluteFolder(environment, "XDG_CONFIG_HOME");
  if (config_home.empty() && !home.empty()) config_home = home + "/.config";
  std::string own_settings;  // the emulator's own file of the user's settings
  switch (identity.emulator) {
    case Emulator::kDosbox:
      if (!home.empty() && !identity.version.empty()) {
        own_settings = home + "/.dosbox/dosbox-" + identity.version + ".conf";
      }
      break;
    case Emulator::kStaging:
      if (!config_home.empty()) own_settings = config_home + "/dosbox/dosbox-staging.conf";
      break;
    case Emulator::kDosboxX:
      if (!config_home.empty()) {
        // dosbox-x-VERSION.conf: the newest version's, as the names sort.
        std::vector<host::DirEntry> entries;
        const std::string folder = config_home + "/dosbox-x";
        std::string last;
        if (host::ListDirectory(folder, "", entries).ok()) {
          for (const host::DirEntry& entry : entries) {
            if (entry.kind == host::EntryKind::kFile && entry.name.starts_with("dosbox-x-") &&
                entry.name.ends_with(".conf") && entry.name > last) {
              last = entry.name;
            }
          }
        }
        if (!last.empty()) own_settings = folder + "/" + last;
      }
      break;
  }
  if (!own_settings.empty()) {
    std::string user = UserSettings(own_settings, "user.conf", scratch);
    if (!user.empty()) files.push_back(user);
  }
  if (!program.empty() && !config_home.empty()) {
    const std::string folder = config_home + "/diskmenu/dosbox/";
    std::string own = UserSettings(folder + std::string(program) + ".conf", "program.conf", scratch);
    if (own.empty()) {
      std::string lower(program);
      for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      own = UserSettings(folder + lower + ".conf", "program.conf", scratch);
    }
    if (!own.empty()) files.push_back(own);
  }
  return files;
}

}  // namespace cmd
