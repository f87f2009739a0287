// Disk images that form a set by their names, as collections keep a
// program that came on several floppies: "Game (1993)(Maker)(Disk 2 of
// 3).img", "DISK1.IMG" ... "DISK3.IMG", "GAME_1.IMA". The number of the disk
// is the "Disk N of M" in brackets, else the digits just before the
// extension; the rest of the name (without regard to case) and the
// extension name the set. A set of ZIPs ("Game (Disk 1 of 3).zip"), each
// holding one floppy image, is a set as the images are; so is a set of
// images in a folder of a CD image.
#ifndef DISKMENU_VOLUME_DISK_SET_H_
#define DISKMENU_VOLUME_DISK_SET_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace volume {

struct DiskNumber {
  std::string set;     // the name with its number taken out, upper case
  unsigned number = 0;
  // The set's name for messages: the name before its number, without the
  // blanks, '_', '-' and '(' that lead up to it ("Game (1993)", "DISK").
  std::string shown;
};

// The place of a disk image's name in a set; nullopt for a name without a
// number or that is no disk image's.
std::optional<DiskNumber> DiskNumberOf(std::string_view name);

// The host paths of the images of the set that the image at `path`
// belongs to, in the order of their numbers starting from its own and
// going round (so the disk that holds the program comes first); just
// `path` when its folder holds no other disk of its set. The folder is a
// host folder or one inside a volume file ("/cd/SHARE.ISO/DISKS"); a ZIP
// that holds no floppy image is of no set.
std::vector<std::string> DiskSetOf(const std::string& path);

// The same for a disk kept as a host folder ("DISK1", "Game (Disk 1 of
// 2)"): the folders beside it that are the other disks of its set, in the
// same order; just `path` when there are none.
std::vector<std::string> FolderDiskSetOf(const std::string& path);

}  // namespace volume

#endif  // DISKMENU_VOLUME_DISK_SET_H_
