#include "cmd/dos_files.h"

#include "base/ascii.h"
#include "base/error_code.h"
#include "archive/archive_report.h"
#include "dos/dos_name.h"
#include "base/cp437.h"
#include "volume/volume.h"

namespace cmd {

using archives::PrintLine;
std::string Extension(std::string_view word) {
  std::size_t cut = word.find_last_of(":\\/");
  std::string_view last = cut == std::string_view::npos ? word : word.substr(cut + 1);
  std::size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string() : base::AsciiUpper(last.substr(dot));
}

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Why a level's name cannot be made by DOS; "" when it can.
std::string NameProblem(std::string_view name) {
  if (name == "." || name == "..") return "";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '.' && !dos::IsDosNameChar(c)) {
      return "A DOS name cannot hold \"" + std::string(1, ch) + "\"";
    }
  }
  return "";
}

}  // namespace

std::string UnmappedDrive(const dos::Drives& drives, const std::string& typed) {
  if (typed.size() < 2 || typed[1] != ':' || !base::IsAsciiLetter(typed[0])) return "";
  const char letter = base::AsciiUpper(typed[0]);
  if (drives.Mapped(letter)) return "";
  return dos::NotMappedText(letter);
}

// Resolves a DOS path to an existing file; with `extensions`, a name typed
// without extension is also tried with each of them. "" or the message.
std::string FindFile(const dos::Drives& drives, const std::string& typed,
                     const std::vector<std::string>& extensions, Found* found) {
  found->typed = typed;
  found->where = drives.Resolve(typed);
  if (found->where.error == 0 && found->where.exists && !found->where.is_directory) {
    return "";
  }
  if (Extension(typed).empty()) {
    for (const std::string& extension : extensions) {
      dos::Resolved again = drives.Resolve(typed + extension);
      if (again.error == 0 && again.exists && !again.is_directory) {
        found->where = again;
        found->typed = typed + extension;
        return "";
      }
    }
  }
  std::string shown = base::Cp437ToUtf8(typed);
  if (std::string unmapped = UnmappedDrive(drives, typed); !unmapped.empty()) return unmapped;
  if (found->where.error == base::kPathNotFound) return "Path not found - " + shown;
  if (found->where.exists && found->where.is_directory) return shown + " is a folder";
  return "File not found - " + shown;
}

// Opens a found file through its drive's volume (a host folder, or a file
// inside a disk image, read in place) for reading at offsets; its bytes are
// read only as they are needed. "" or the message.
std::string OpenFound(const dos::Drives& drives, const Found& found,
                      std::unique_ptr<base::ArchiveInput>* input) {
  std::string shown = base::Cp437ToUtf8(found.typed);
  const volume::Volume* drive = drives.Volume(found.where.drive);
  base::Result<std::unique_ptr<volume::File>> file =
      drive == nullptr ? base::Status::Error(base::kPathNotFound)
                       : drive->Open(found.where.relative);
  if (!file.ok()) return "Cannot open " + shown + ": " + base::DosErrorText(file.error());
  *input = std::move(*file);
  return "";
}

// The line for a write to a drive that is a read-only volume.
std::string ReadOnlyDrive(char letter) {
  return std::string("Drive ") + letter + ": is a read-only disk image";
}

// The folder of a DOS directory, opened by descriptor for writing into it
// (host/output_dir.h); fails when it is not there as a directory now: never
// another folder instead.
base::Result<std::unique_ptr<host::OutputDirectory>> OpenFolder(const dos::Drives& drives,
                                                                const dos::Resolved& place) {
  if (place.error != 0 || !place.exists || !place.is_directory) {
    return base::Status::Error(base::kPathNotFound);
  }
  return host::OutputDirectory::Open(drives.Root(place.drive), place.relative);
}

std::unique_ptr<host::OutputDirectory> OpenCurrent(const dos::Drives& drives,
                                                   std::ostream& out) {
  const char letter = drives.current();
  if (drives.ReadOnly(letter)) {
    PrintLine(out, ReadOnlyDrive(letter));
    return nullptr;
  }
  auto dir = OpenFolder(
      drives, drives.Resolve(std::string(1, letter) + ":" + drives.CurrentDirectory(letter)));
  if (!dir.ok()) {
    PrintLine(out, "Cannot write to the current directory");
    return nullptr;
  }
  return std::move(*dir);
}


std::unique_ptr<host::OutputDirectory> OpenDestination(const dos::Drives& drives,
                                                       const std::string& typed,
                                                       std::ostream& out) {
  const std::string shown = base::Cp437ToUtf8(typed);
  if (std::string unmapped = UnmappedDrive(drives, typed); !unmapped.empty()) {
    PrintLine(out, unmapped);
    return nullptr;
  }
  char letter = drives.current();
  std::string path = typed;
  if (path.size() >= 2 && path[1] == ':') {
    letter = base::AsciiUpper(path[0]);
    path.erase(0, 2);
  }
  if (!drives.Exists(letter)) {
    PrintLine(out, "Path not found - " + shown);
    return nullptr;
  }
  if (drives.ReadOnly(letter)) {
    PrintLine(out, ReadOnlyDrive(letter));
    return nullptr;
  }
  // Relative to the drive's current directory unless absolute.
  if (path.empty() || !IsSeparator(path[0])) {
    const std::string current = drives.CurrentDirectory(letter);
    path = (current == "\\" ? current : current + "\\") + path;
  }
  const std::string drive = std::string(1, letter) + ":";
  // The levels from the top: each one is there as a folder, or is to be
  // made; every name is checked before anything is made.
  std::vector<std::string> levels;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if ((i == path.size() || IsSeparator(path[i])) && !IsSeparator(path[i - 1])) {
      levels.push_back(path.substr(0, i));
      const std::string name = path.substr(path.find_last_of("\\/", i - 1) + 1,
                                           i - 1 - path.find_last_of("\\/", i - 1));
      if (std::string problem = NameProblem(name); !problem.empty()) {
        PrintLine(out, "Cannot use the destination " + shown + ": " + problem);
        return nullptr;
      }
    }
  }
  dos::Resolved place = drives.Resolve(drive + "\\");
  for (const std::string& level : levels) {
    place = drives.Resolve(drive + level);
    if (place.error == 0 && place.exists && place.is_directory) continue;
    if (place.error == 0 && place.exists) {
      PrintLine(out, "Cannot use the destination " + shown + ": " +
                         base::Cp437ToUtf8(drive + place.dos_path) + " is a file");
      return nullptr;
    }
    base::Status made = place.error != 0 ? base::Status::Error(place.error)
                                         : drives.Volume(letter)->MakeDirectory(place.relative);
    if (made.ok()) place = drives.Resolve(drive + level);
    if (!made.ok() || !place.exists) {
      PrintLine(out, "Cannot make the folder " + base::Cp437ToUtf8(drive + level) + ": " +
                         base::DosErrorText(made.ok() ? base::kPathNotFound : made.error()));
      return nullptr;
    }
  }
  base::Result<std::unique_ptr<host::OutputDirectory>> dir = OpenFolder(drives, place);
  if (!dir.ok()) {
    PrintLine(out, "Cannot write to the destination " + shown + ": " +
                       base::DosErrorText(dir.error()));
    return nullptr;
  }
  return std::move(*dir);
}

}  // namespace cmd
