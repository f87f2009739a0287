#include "menu/preview.h"

#include <cstdint>
#include <memory>
#include <string>

#include "base/ascii.h"
#include "archive/archive_formats.h"
#include "archive/archive_listing.h"
#include "menu/browser.h"
#include "menu/entry.h"
#include "menu/installer.h"
#include "menu/made_catalogue.h"
#include "menu/viewer.h"

namespace menu {
namespace {

using Lines = std::vector<base::Text>;

// The width of the member name column; a longer name pushes the rest on.
constexpr std::size_t kNameColumn = 24;

std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// A DOS date as the year, month and day (1993-04-05); blank when none is
// stored.
std::string DateText(std::uint16_t dos_date) {
  return dos_date == 0 ? std::string(10, ' ') : DosDateText(dos_date);
}

// The disk's file as a DOS path: "A:\GAME.ZIP", "C:\DISKS\DISK1\GAME.ZIP".
base::Text DiskPath(const MenuState& state) {
  base::Text path = state.diskDirectory.empty() ? state.homeDrive : state.diskDirectory;
  if (base::Right(path, 1) != "\\") path += "\\";
  return path + state.foundName;
}

// How Enter installs the file, in a few words.
std::string KindText(InstallWay way, const archives::ArchiveFormat* format) {
  switch (way) {
    case InstallWay::kSelfExtractor:
      return "self-extracting archive, run in the destination with the key y waiting";
    case InstallWay::kArchive:
      return std::string(format != nullptr ? format->name : "an") +
             " archive, unpacked into the destination";
    case InstallWay::kCopy:
      break;
  }
  return "a file copied into the destination";
}

// One member's row: the name it is installed under (its folders kept, or
// only its file name where the format's command flattens them), size,
// date, method (and why extraction would leave it out).
base::Text MemberRow(const archives::ListedMember& member, bool keep_folders) {
  std::string name = member.name;
  if (!keep_folders) name = name.substr(name.find_last_of("\\/") + 1);
  if (member.is_folder) name += "\\";
  name.resize(std::max(kNameColumn, name.size() + 1), ' ');
  std::string row = "  " + name;
  row += member.is_folder ? RightAligned("<DIR>", 10) : RightAligned(std::to_string(member.size), 10);
  row += "  " + DateText(member.dos_date) + "  " + member.method;
  if (!member.problem.empty()) row += " (" + member.problem + ")";
  return row;
}

// The lines of a text held in an archive member, each cut to a screen row.
void AddTextLines(std::string_view bytes, Lines& lines) {
  for (const std::string& line : TextLines(bytes)) lines.push_back("  " + line.substr(0, 78));
}

// The members of the archive in `input` with their total, what is damaged,
// and the text of FILE_ID.DIZ. format: the one the file's name gives, as
// the command reads it; nullptr for a self-extractor, whose archive is
// looked for behind its stub.
void AddListing(base::ArchiveInput& input, const base::Text& name,
                const archives::ArchiveFormat* format, Lines& lines) {
  const archives::ArchiveListing listing =
      format != nullptr ? archives::ListArchive(input, *format) : archives::ListArchive(input);
  if (listing.format == nullptr) {
    lines.push_back("No archive could be read in " + name + ": " + listing.damage + ".");
    return;
  }
  lines.push_back("");
  lines.push_back("Members of " + name + " (" + std::string(listing.format->name) + "):");
  std::string heading = "  Name";
  heading.resize(2 + kNameColumn, ' ');
  lines.push_back(heading + "      Size  Date        Method");
  std::uint64_t files = 0, bytes = 0;
  for (const archives::ListedMember& member : listing.members) {
    // A folder entry makes nothing where the command keeps no folders.
    if (member.is_folder && !listing.format->keeps_folders) continue;
    lines.push_back(MemberRow(member, listing.format->keeps_folders));
    if (member.is_folder) continue;
    ++files;
    bytes += member.size;
  }
  lines.push_back("  " + std::to_string(files) + (files == 1 ? " file, " : " files, ") +
                  std::to_string(bytes) + " bytes");
  if (!listing.damage.empty()) {
    lines.push_back("The archive is damaged: " + listing.damage + ".");
    lines.push_back("Only the members above could be read.");
  }
  const std::optional<std::size_t> diz = archives::FindMember(listing, "FILE_ID.DIZ");
  if (!diz) return;
  const archives::MemberBytes text = archives::ReadMember(input, listing, *diz, kMaxDescription);
  lines.push_back("");
  lines.push_back("FILE_ID.DIZ:");
  AddTextLines(text.bytes, lines);
  if (!text.failure.empty()) lines.push_back("(FILE_ID.DIZ cannot be read whole: " + text.failure + ")");
}

// The block of one catalogue line that found its file.
void AddFound(const MenuState& state, Services& services, Lines& lines) {
  const base::Text path = DiskPath(state);
  const dos::Drives& drives = services.dos.drives();
  const dos::Resolved place = drives.Resolve(path);
  const volume::Volume* disk = place.error == 0 ? drives.Volume(place.drive) : nullptr;
  base::Result<std::unique_ptr<volume::File>> file =
      disk == nullptr ? base::Status::Error(base::kFileNotFound) : disk->Open(place.relative);
  const InstallWay way = InstallWayOf(state.foundName);
  const archives::ArchiveFormat* format =
      way == InstallWay::kArchive ? archives::FormatOfFileName(state.foundName) : nullptr;
  if (!file.ok()) {
    lines.push_back("File:     " + path + " (cannot be read: DOS error " +
                    std::to_string(file.error()) + ")");
  } else {
    lines.push_back("File:     " + path + ", " + std::to_string((*file)->size()) + " bytes");
  }
  lines.push_back("Kind:     " + KindText(way, format));
  lines.push_back("Command:  " + InstallCommand(state.foundName, state.homeDrive + state.foundName));
  if (way != InstallWay::kCopy && file.ok()) AddListing(**file, state.foundName, format, lines);
}

}  // namespace

std::vector<base::Text> PreviewLines(MenuState& state, Services& services) {
  const base::Text entry_name = state.entryName;
  const base::Text found_name = state.foundName;
  const base::Truth group_flag = state.groupFlag;
  const int selected = state.selectedLine;
  Lines lines;
  // The lines Enter would install, as the installer goes through a group.
  for (;;) {
    if (!lines.empty()) lines.push_back("");
    lines.push_back("Line " + std::to_string(state.selectedLine) + ": " +
                    std::string(CatalogueLine(state, state.selectedLine)));
    if (!ResolveEntry(state, services)) {
      lines.push_back(std::string(kNoMatchMessage.substr(0, kNoMatchMessage.find('.') + 1)));
      break;
    }
    AddFound(state, services, lines);
    if (state.groupFlag == base::kFalse ||
        base::Left(CatalogueLine(state, state.selectedLine + 1), 1) != "|") {
      break;
    }
    ++state.selectedLine;
  }
  state.entryName = entry_name;
  state.foundName = found_name;
  state.groupFlag = group_flag;
  state.selectedLine = selected;
  return lines;
}

Flow ShowPreview(MenuState& state, Services& services) {
  console::Console& console = services.console;
  state.selectedLine = state.topLine + state.cursorRow - 1;
  const Lines lines = PreviewLines(state, services);
  std::size_t shown = 0;
  while (shown < lines.size()) {
    console.ClearScreen();
    for (int row = 1; row <= kViewerPageLines && shown < lines.size(); ++row, ++shown) {
      console.PutText(base::Left(lines[shown], console::kColumns), row, 1, console::kNormal);
    }
    console.Locate(25, 1);
    console.PrintText(kPagePrompt);
    const base::Text key = WaitForKey(console);
    if (key.empty()) return Flow::kEnd;
    if (base::Ucase(key) == "Q" || key == "\x1b") break;
  }
  DrawPage(state, console);
  return Flow::kContinue;
}

}  // namespace menu
