#include "archive/member_name.h"

#include "base/ascii.h"
#include "base/path.h"
#include "base/utf8.h"
#include "base/cp437.h"

namespace archives {
namespace {

// The longest host file name (bytes), and the deepest path of members.
constexpr std::size_t kMaxComponent = 255;
constexpr std::size_t kMaxDepth = 32;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string Cp437StoredName(std::string_view stored, bool made_on_unix) {
  if (made_on_unix && base::IsValidUtf8(stored)) return base::Cp437FromUtf8(stored);
  return std::string(stored);
}

std::string Utf8StoredName(std::string_view stored, bool made_on_unix) {
  if (made_on_unix && base::IsValidUtf8(stored)) return std::string(stored);
  return "";
}

std::string PrintableName(std::string_view stored) {
  std::string name(stored);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return base::PrintableText(base::Cp437ToUtf8(name));
}

std::string CheckMember(std::string_view stored, bool is_folder, bool keep_folders,
                        MemberName& out, std::string_view utf8) {
  if (!is_folder && !stored.empty() && IsSeparator(stored.back())) {
    out = MemberName();
    return "a file entry with a folder's name";
  }
  return CheckMemberName(stored, is_folder, keep_folders, out, utf8);
}

std::string CheckMemberName(std::string_view stored, bool is_folder,
                            bool keep_folders, MemberName& out, std::string_view utf8) {
  out = MemberName();
  if (stored.empty()) return "empty name";
  for (char c : stored) {
    if (IsControl(static_cast<unsigned char>(c))) {
      return "control characters in the name";
    }
  }
  if (IsSeparator(stored[0])) return "absolute path";
  if (stored.size() >= 2 && stored[1] == ':' && base::IsAsciiLetter(stored[0])) {
    return "drive letter in the name";
  }
  if (IsSeparator(stored.back())) is_folder = true;

  std::vector<std::string> parts;
  for (std::string& part : base::SplitPath(stored, base::kDosSeparators)) {
    if (part == "..") return "'..' in the path";
    if (part != ".") parts.push_back(std::move(part));
  }
  if (parts.empty()) return "empty name";
  // The host name of each component: the UTF-8 one the archive stored, or
  // the CP437 one converted. A UTF-8 name gives one CP437 byte a
  // character, so its separators and dots fall where the CP437 name has
  // them; a name that does not split the same way is taken as CP437.
  std::vector<std::string> host;
  if (!utf8.empty()) {
    for (std::string& part : base::SplitPath(utf8, base::kDosSeparators)) {
      if (part != ".") host.push_back(std::move(part));
    }
  }
  if (host.size() != parts.size()) {
    host.clear();
    for (const std::string& part : parts) host.push_back(base::Cp437ToUtf8(part));
  }
  // What no DOS archiver stores and no DOS program expects: a hidden name
  // (".bashrc", ".ssh"), a component the host cannot hold, a path deeper
  // than a DOS path can reach. Keeping file names only, only the file
  // name counts.
  const std::size_t checked =
      keep_folders ? 0 : (is_folder ? parts.size() : parts.size() - 1);
  if (keep_folders && parts.size() > kMaxDepth) return "too deep";
  for (std::size_t i = checked; i < parts.size(); ++i) {
    if (parts[i][0] == '.') return "hidden name";
    // The CP437 name was checked for controls; a UTF-8 one may hold a C1
    // control or a character that reorders the text around it, which
    // CP437 has no code for.
    if (base::HasTerminalControls(host[i])) return "control characters in the name";
    if (host[i].size() > kMaxComponent) return "name too long for this file system";
  }

  for (std::size_t i = 0; i < host.size(); ++i) {
    if (i) out.shown += '\\';
    out.shown += host[i];
  }
  if (!is_folder) {
    out.file = std::move(host.back());
    host.pop_back();
    if (!keep_folders) {
      host.clear();
      out.shown = out.file;
    }
  } else if (!keep_folders) {
    host.clear();
  }
  out.dirs = std::move(host);
  return "";
}

}  // namespace archives
