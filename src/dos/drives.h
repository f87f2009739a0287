// The drive table: letters A to Z mapped to host directories (their roots),
// each with its own current DOS directory, and one current drive. DOS kept
// this for the whole system; here it lives in the diskmenu process and is
// handed to each child in the environment (DISKMENU_DRIVE_x, DISKMENU_DIR_x,
// DISKMENU_CURRENT).
//
// A drive root is a boundary: ".." at a root stays there, and nothing that
// lies outside a root (through a symbolic link or otherwise) is ever seen.
//
// A drive's root is a host folder, or a read-only volume inside one host
// file (DISKMENU_DRIVE_A=/path/DISK1.IMG: a disk image, a zipped disk or a
// CD image, told by its contents). Every look at a drive's files goes
// through its volume (volume/volume.h).
#ifndef DISKMENU_DOS_DRIVES_H_
#define DISKMENU_DOS_DRIVES_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "volume/volume.h"

namespace dos {

// The result of resolving a DOS path against the drive table.
struct Resolved {
  int error = 0;           // 0, or the DOS error number (2 file, 3 path not found)
  char drive = 0;          // 'A'..'Z'
  std::string dos_path;    // canonical absolute DOS path, upper case: "\GAMES\README.DOC"
  std::string host_path;   // absolute host path of the same place; on a
                           // volume file, the file's path, "/" and relative
  std::string relative;    // the path below the drive's root ("" at it)
  bool exists = false;     // the last component exists on the host
  bool is_directory = false;
};

// The line for a drive letter that has no folder: "Drive A: is not mapped
// (set DISKMENU_DRIVE_A)".
std::string NotMappedText(char letter);

class Drives {
 public:
  // Builds the table from environment entries ("NAME=value") and the host
  // directory diskmenu was started in, with the defaults: the start
  // directory is the disk (the mapped drive whose root holds it, or A:), C:
  // is $HOME/dos unless DISKMENU_DRIVE_C is set. DISKMENU_DIR_x and
  // DISKMENU_CURRENT, when present, restore a parent's state (diskmenu-cmd).
  // When `disk` names a drive (the volume file diskmenu was given, mapped
  // in `environment`), that drive is the disk and current, and the start
  // directory becomes no drive: relative roots are still taken from it.
  static Drives FromEnvironment(const std::vector<std::string>& environment,
                                const std::string& start_directory, char disk = 0);

  bool Exists(char letter) const;
  // The letter has a root folder (DISKMENU_DRIVE_x, a default, the start
  // folder), whether or not that folder is there.
  bool Mapped(char letter) const;
  // The errno of the last failed attempt to make the drive's default folder
  // (C:'s $HOME/dos) when it was selected; 0 when none failed.
  int RootMakeError(char letter) const;
  char current() const { return current_; }
  // Makes the drive current when it exists; otherwise nothing changes. The
  // default C: folder is made the first time C is selected.
  void Select(char letter);

  // Maps a free or earlier mapped letter to a volume file (a disk image
  // chosen from a collection: a host path, also one that leads through a
  // volume file), its current directory the root. False, with the table
  // unchanged, when the file opens as no volume.
  bool MapVolumeFile(char letter, const std::string& root);
  // Maps a letter to a disk chosen from a collection: a host folder (its
  // real path) or a volume file, its current directory the root. False,
  // with the table unchanged, when it is neither.
  bool MapDisk(char letter, const std::string& root);
  // The first letter from A that no drive uses, skipping C; 0 when none is
  // free.
  char FreeLetter() const;

  // The DOS current directory of a drive: "\" or "\GAMES\NEW" (no trailing \).
  std::string CurrentDirectory(char letter) const;
  void SetCurrentDirectory(char letter, std::string dos_directory);
  // Host root of an existing drive, absolute, without trailing '/': the
  // folder, or the volume file.
  std::string Root(char letter) const;
  // Host directory of the drive's current directory (the root when that
  // directory has vanished). A volume file has no host folders inside it:
  // its drive gives the folder that holds the file.
  std::string HostDirectory(char letter) const;
  // The drive's volume; null when the drive does not exist.
  const volume::Volume* Volume(char letter) const;
  // Whether the drive is a read-only volume (false when it does not exist).
  bool ReadOnly(char letter) const;

  // Resolves a DOS path ("A:GAME.ZIP", "\GAMES", "..\X", "C:\TEST\SUB1"):
  // drive prefix or the current drive, relative to that drive's current
  // directory or absolute, each component matched without regard to case
  // and through generated short names, never leaving the drive's root. The
  // last component need not exist (exists tells); the ones before it must
  // be directories (error 3 otherwise). Names longer than 79 characters fail
  // with 3.
  Resolved Resolve(std::string_view dos_path) const;

  // "DISKMENU_DRIVE_x=<root>", "DISKMENU_DIR_x=<dos dir>" for each existing
  // drive and "DISKMENU_CURRENT=<letter>", for a child's environment.
  std::vector<std::string> EnvironmentEntries() const;

 private:
  struct Drive {
    std::string root;
    // Opened from root when it exists; a root that appears later is
    // opened when first asked for.
    mutable std::shared_ptr<volume::Volume> volume;
    std::string directory = "\\";
    bool create_on_select = false;
    void Attach() const;
    int make_error = 0;  // errno of the last failed attempt to make root
  };
  // The steps of FromEnvironment.
  // DISKMENU_DRIVE_A ... _Z, and C: as $HOME/dos when it names none.
  void MapDrives(const std::vector<std::string>& environment, const std::string& start);
  // The drive whose root (a host folder) is the deepest one holding start; 0 for none.
  char DiskHolding(const std::string& start) const;
  // The DOS path of start on the drive whose root holds it.
  static std::string DosDirectoryOf(const Drive& drive, const std::string& start);
  // A parent's state handed down to a child: DISKMENU_DIR_x, DISKMENU_CURRENT.
  void TakeHandedDownState(const std::vector<std::string>& environment);

  std::map<char, Drive> drives_;
  char current_ = 'A';
};

}  // namespace dos

#endif  // DISKMENU_DOS_DRIVES_H_
