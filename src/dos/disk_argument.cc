#include "dos/disk_argument.h"

#include "base/ascii.h"
#include "base/error_code.h"
#include "host/fs_beneath.h"
#include "volume/volume.h"

namespace dos {
namespace {

bool IsDriveVariable(const std::string& entry, char* letter) {
  static const std::string kPrefix = "DISKMENU_DRIVE_";
  if (entry.size() < kPrefix.size() + 2 || entry.compare(0, kPrefix.size(), kPrefix) != 0 ||
      entry[kPrefix.size() + 1] != '=' || entry[kPrefix.size()] < 'A' ||
      entry[kPrefix.size()] > 'Z') {
    return false;
  }
  *letter = entry[kPrefix.size()];
  return true;
}

std::string Absolute(const std::string& path, const std::string& base) {
  return (!path.empty() && path[0] == '/') ? path : base + "/" + path;
}

}  // namespace

DiskArgument ReadDiskArgument(const std::string& typed,
                              const std::vector<std::string>& environment,
                              const std::string& start) {
  // Blanks and tabs before the argument are skipped, as DOS's command tail
  // skips them; blanks alone are no argument.
  const std::size_t first = typed.find_first_not_of(" \t");
  const std::string tail = first == std::string::npos ? std::string() : typed.substr(first);
  DiskArgument result;
  result.command_tail = tail;
  result.start_directory = start;
  // Mapped letters, and their roots made absolute against the folder the
  // program was started in, whatever folder the disk turns out to be.
  bool mapped[26] = {};
  bool has_home = false;
  for (const std::string& entry : environment) {
    char letter = 0;
    if (IsDriveVariable(entry, &letter)) {
      std::string value = entry.substr(17);
      if (value.empty()) {
        result.environment.push_back(entry);
        continue;
      }
      mapped[letter - 'A'] = true;
      result.environment.push_back(entry.substr(0, 17) + Absolute(value, start));
      continue;
    }
    if (entry.starts_with("HOME=/")) has_home = true;
    result.environment.push_back(entry);
  }
  if (has_home) mapped['C' - 'A'] = true;  // C: is $HOME/dos by default

  // A drive argument as the menu has always read it: a letter, or a letter and ':' with anything.
  if (tail.empty() || (base::IsAsciiLetter(tail[0]) && (tail.size() == 1 || tail[1] == ':'))) {
    return result;
  }
  const std::string path = Absolute(tail, start);
  if (host::IsDirectory(path)) {
    result.start_directory = host::RealPath(path);
    result.command_tail.clear();
    result.named = result.start_directory;
    return result;
  }
  std::string why;  // what a known file that is not read is
  base::Result<std::unique_ptr<volume::Volume>> disk = volume::OpenVolumeFile(path, &why);
  const int error = disk.error();
  if (disk.ok()) {
    char letter = 'A';
    while (letter < 'Z' && mapped[letter - 'A']) ++letter;
    std::string real = host::RealPath(path);
    result.environment.push_back(std::string("DISKMENU_DRIVE_") + letter + "=" +
                                 (real.empty() ? path : real));
    result.command_tail = std::string(1, letter) + ":";
    result.named = real.empty() ? path : real;
    result.disk_letter = letter;
    return result;
  }
  if (error == base::kBadFormat) {
    result.error = "diskmenu: " + tail + ": " +
                   (why.empty() ? "not a disk image, zipped disk or CD image" : why);
    return result;
  }
  if (error != base::kFileNotFound && error != base::kPathNotFound) {
    result.error = "diskmenu: " + tail + ": cannot be read (DOS error " +
                   std::to_string(error) + ")";
    return result;
  }
  // Naming nothing: a single character that is no letter selects no drive
  // and the current one stays; a name whose first letter is a mapped
  // drive is that drive.
  if (tail.size() == 1) return result;
  if (base::IsAsciiLetter(tail[0]) && mapped[base::AsciiUpper(tail[0]) - 'A']) return result;
  result.error = "diskmenu: " + tail + ": no such file or folder";
  return result;
}

}  // namespace dos
