// Any bytes as one catalogue line, taken apart by the line grammar and then
// resolved against a disk holding a few files. Checked:
// - the name taken is 1 to 12 characters and stands in the line where the
//   grammar puts it: before the first blank (and then holds no blank), or
//   between the last "(" at position 2 or later and the final ")";
// - a line names nothing exactly when the grammar says so;
// - the group mark is told by the first character only;
// - the catalogue table is never changed, whether or not a file is found;
// - a file found is a bare DOS name (1 to 8 characters, maybe a dot and 1
//   to 3 more, upper case, no drive or directory).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/text.h"
#include "dos/launcher.h"
#include "fuzz/fuzz_world.h"
#include "menu/entry.h"
#include "menu/menu_state.h"

namespace {

using fuzz::Check;

// What the grammar makes of a working line (the group mark set aside):
// the name, or nullopt for no match.
std::optional<std::string> GrammarName(std::string_view work) {
  if (work.empty()) return std::nullopt;
  std::string name;
  if (work.back() == ')') {
    // The "(" nearest the end, not counting the character just before the
    // ")" and not position 1.
    std::size_t open = std::string_view::npos;
    for (std::size_t i = work.size() >= 3 ? work.size() - 3 : 0; i >= 1; --i) {
      if (work[i] == '(') {
        open = i;
        break;
      }
    }
    if (open == std::string_view::npos) return std::nullopt;
    name = std::string(work.substr(open + 1, work.size() - open - 2));
  } else {
    const std::size_t blank = work.find(' ');
    if (blank == 0) return std::nullopt;
    name = std::string(work.substr(0, blank));
  }
  if (name.empty() || name.size() > 12) return std::nullopt;
  return name;
}

bool IsBareDosName(std::string_view name) {
  if (name.empty() || name.size() > 12) return false;
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || c == ' ' || c == '\\' || c == '/' || c == ':' ||
        c == '*' || c == '?' || c < 0x20) {
      return false;
    }
  }
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return name.size() <= 8;
  const std::string_view ext = name.substr(dot + 1);
  return dot >= 1 && dot <= 8 && !ext.empty() && ext.size() <= 3 &&
         ext.find('.') == std::string_view::npos;
}

struct Disk {
  Disk() {
    for (const char* name : {"GAME.ZIP", "CHESS12.EXE", "README.DOC", "A", "x.txt",
                             "Long Name File.text", ".hidden"}) {
      fuzz::World::WriteFile(world.disk() + "/" + name, "data");
    }
    std::filesystem::create_directories(world.disk() + "/SUB");
    std::filesystem::create_directories(world.base() + "/outside");
  }
  fuzz::World world;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Disk disk;
  fuzz::World& world = disk.world;
  // A catalogue line is at most one text long.
  const std::string_view line(reinterpret_cast<const char*>(data),
                              std::min(size, base::kMaxTextLength));

  const menu::EntryParse parse = menu::ParseEntryLine(line);
  const bool group = !line.empty() && line[0] == '|';
  const bool description = !line.empty() && line[0] == ' ';
  const std::string_view work = group ? line.substr(1) : line;
  const std::optional<std::string> expected =
      description ? std::nullopt : GrammarName(work);
  Check(parse.group == group, "the group mark is not told by the first character");
  Check(parse.name.has_value() == expected.has_value(),
        "names a file where the grammar names none, or the other way round");
  if (parse.name) {
    const std::string& name = *parse.name;
    Check(name == *expected, "the name differs from the grammar's");
    Check(!name.empty() && name.size() <= 12, "the name is not 1 to 12 characters");
    if (work.back() != ')') {
      Check(name.find(' ') == std::string::npos, "a leading name holds a blank");
    }
  }

  // Resolving the same line as table entry 2 of three.
  world.Reset();
  dos::Launcher launcher(world.drives(), world.error(), world.console(),
                         {"PATH=/usr/bin:/bin"});
  menu::Services services{world.console(), world.dos(), launcher};
  menu::MenuState state;
  state.catalogueTable[1] = "GAME.ZIP first";
  state.catalogueTable[2] = std::string(line);
  state.catalogueTable[3] = "|README.DOC next";
  state.lineCount = 3;
  state.selectedLine = 2;
  state.homeDrive = "A:";
  state.diskDirectory = "A:\\";
  const menu::MenuState before = state;

  const bool found = menu::ResolveEntry(state, services);
  Check(state.catalogueTable == before.catalogueTable, "the catalogue table changed");
  if (!description) {
    Check(state.groupFlag == (group ? base::kTrue : base::kFalse),
          "groupFlag does not follow the group mark");
  }
  Check(!found || parse.name.has_value() || parse.leading_name.has_value(),
        "a file found for a line that names none");
  if (found) {
    Check((parse.name && state.entryName == *parse.name) ||
              (parse.leading_name && state.entryName == *parse.leading_name),
          "entryName is neither the name taken nor the line's leading name");
    Check(IsBareDosName(state.foundName), "foundName is not a bare DOS name");
  }
  return 0;
}
