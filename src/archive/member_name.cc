#include "archive/member_name.h"

#include "base/ascii.h"
#include "base/path.h"
#include "base/utf8.h"
#include "base/cp437.h"

namespace cmd {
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

std::string PrintableName(std::string_view stored) {
  std::string name(stored);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return base::PrintableText(base::Cp437ToUtf8(name));
}

std::string CheckMember(std::string_view stored, bool is_folder, bool keep_folders,
                        MemberName& out) {
  if (!is_folder && !stored.empty() && IsSeparator(stored.back())) {
    out = MemberName();
    return "a file entry with a folder's name";
  }
  return CheckMemberName(stored, is_folder, keep_folders, out);
}

std::string CheckMemberName(std::string_view stored, bool is_folder,
                            bool keep_folders, MemberName& out) {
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
  // What no DOS archiver stores and no DOS program expects: a hidden name
  // (".bashrc", ".ssh"), a component the host cannot hold, a path deeper
  // than a DOS path can reach. Keeping file names only, only the file
  // name counts.
  const std::size_t checked =
      keep_folders ? 0 : (is_folder ? parts.size() : parts.size() - 1);
  if (keep_folders && parts.size() > kMaxDepth) return "too deep";
  for (std::size_t i = checked; i < parts.size(); ++i) {
    if (parts[i][0] == '.') return "hidden name";
    if (base::Cp437ToUtf8(parts[i]).size() > kMaxComponent) {
      return "name too long for this file system";
    }
  }

  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.shown += '\\';
    out.shown += base::Cp437ToUtf8(parts[i]);
  }
  if (!is_folder) {
    out.file = base::Cp437ToUtf8(parts.back());
    parts.pop_back();
    if (!keep_folders) {
      parts.clear();
      out.shown = out.file;
    }
  } else if (!keep_folders) {
    parts.clear();
  }
  for (const std::string& part : parts) out.dirs.push_back(base::Cp437ToUtf8(part));
  return "";
}

}  // namespace cmd
