// The menu's argument on this host: a drive letter as DOS meant it
// ("b", "b:", "b:anything"), or the disk itself named by its host path: a
// folder, or a volume file (disk image, zipped disk, CD image). A folder
// is placed by the start rule of the drive table (the drive whose root
// holds it, or A:); a volume file becomes A: or the first letter not
// mapped, the menu's argument becomes that letter, and the folder the
// program was started in becomes no drive.
#ifndef DISKMENU_DOS_DISK_ARGUMENT_H_
#define DISKMENU_DOS_DISK_ARGUMENT_H_

#include <string>
#include <vector>

namespace dos {

struct DiskArgument {
  std::string command_tail;      // the argument the menu is given
  std::string start_directory;   // where the drive table starts
  // The environment the drive table is built from: the one given, with
  // relative drive roots made absolute and the volume file's drive added.
  std::vector<std::string> environment;
  std::string error;  // not empty: the line to show, and the menu does not run
  // The folder or volume file the argument named, as an absolute host
  // path, for the messages; "" for a drive argument or none.
  std::string named = {};
  // The drive letter of the volume file the argument named, 0 otherwise:
  // the disk is that drive, and the start folder is no drive at all (a
  // program from the disk must not reach the folder the user stood in).
  char disk_letter = 0;
};

// typed: the argument words joined by blanks, read after the blanks and
// tabs before them; start: the host folder the program was started in
// (absolute). Only an argument that names no drive, no file and no folder,
// and is more than one character, is an error ("no such file or folder").
DiskArgument ReadDiskArgument(const std::string& typed,
                              const std::vector<std::string>& environment,
                              const std::string& start);

}  // namespace dos

#endif  // DISKMENU_DOS_DISK_ARGUMENT_H_
