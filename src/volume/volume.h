// A volume: what a drive's root holds. Either a host folder, read and
// written through fs_beneath.h, or a read-only volume inside one host file:
// a FAT12/FAT16/FAT32 floppy or hard-disk image, a ZIP of a whole disk, or
// an ISO 9660 CD image (as an ISO or in raw sectors). The DOS services and the command interpreter reach a
// drive's files only through this interface, so every kind reads alike.
//
// Paths are lists of entry names joined by '/' below the volume's root
// ("" is the root, "GAMES/README.DOC" a file below it), in the names List
// gives. Inside an image those names are the stored 8.3 names (CP437 shown
// as UTF-8), so the DOS view of them is the names themselves. Failures are
// DOS error numbers: 2 the last component is absent, 3 a folder on the way
// is missing, 19 a write to a read-only volume, 30 data the volume's own
// structures say cannot be read (a damaged image), 102 a folder of an image
// past the count of entries a volume yields (kMaxVolumeEntries in
// image_tree.h: "too many entries").
#ifndef DISKMENU_VOLUME_VOLUME_H_
#define DISKMENU_VOLUME_VOLUME_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/archive_input.h"
#include "base/error_code.h"
#include "base/status.h"
#include "host/fs_beneath.h"

namespace volume {

using base::kReadFault;
using base::kWriteProtected;
// A file that holds none of the volume kinds.
inline constexpr int kNotAVolume = base::kBadFormat;

// An open file of a volume: its size and reads at any offset, so the
// extractors read archives inside a disk image as they read host files.
using File = base::ArchiveInput;

// What a volume is: a host folder, or which kind of file holds it.
enum class VolumeKind { kFolder, kDiskImage, kZippedDisk, kCdImage };

class Volume {
 public:
  virtual ~Volume() = default;
  virtual VolumeKind kind() const = 0;
  bool read_only() const { return kind() != VolumeKind::kFolder; }

  // The entries of a folder, in no particular order; fails with its DOS
  // error.
  virtual base::Status List(std::string_view relative,
                            std::vector<host::DirEntry>& entries) const = 0;
  // What lies at the path; fails with 2 when it is absent.
  virtual base::Result<host::EntryKind> Stat(std::string_view relative) const = 0;
  // When the file or folder at the path was last changed, in Unix seconds,
  // as the volume keeps it: a host file's modification time; a FAT entry's
  // or a zipped disk member's DOS date and time, taken as this machine's
  // local time (base/dos_time.h), or a member's extended timestamp; a CD
  // entry's Rock Ridge modification time, else its record's date with its
  // offset from UTC. -1 when the volume keeps none for it (the root of an
  // image). Fails as Stat does.
  virtual base::Result<std::int64_t> ModifiedTime(std::string_view relative) const = 0;
  // Opens a file for reading. Fails with 2 when absent or not a file, 5 for
  // a folder, 30 when damaged.
  virtual base::Result<std::unique_ptr<File>> Open(std::string_view relative) const = 0;
  // The entries of a folder whose path a listing of this volume just gave,
  // as List gives them, in fewer system calls on a host folder (a chooser
  // lists thousands).
  virtual base::Status ListListed(std::string_view relative,
                                  std::vector<host::DirEntry>& entries) const {
    return List(relative, entries);
  }
  // Opens a file by a path that a listing of this volume just gave, for
  // reading many small files quickly (a chooser's catalogues): on a host
  // folder with no walk that reads links first, a link anywhere on the way
  // refused (fails with 3); elsewhere the same as Open.
  virtual base::Result<std::unique_ptr<File>> OpenListed(std::string_view relative) const {
    return Open(relative);
  }
  // Makes one folder. Fails with 3 when its parent is missing, 5 when the
  // name is taken, 19 on a read-only volume.
  virtual base::Status MakeDirectory(std::string_view relative) const = 0;
};

// The host folder root (absolute) as a volume.
std::unique_ptr<Volume> OpenHostFolder(const std::string& root);

// The read-only volume held in a host file, told by its contents: a ZIP
// (end of central directory record), an ISO 9660 image (a primary volume
// descriptor at sector 16) or a FAT image (a boot sector with a valid
// parameter block, a master boot record in front of one, or the size and
// media byte of an early floppy without one). Fails with the file's DOS
// error when it cannot be read, 11 when it is none of these.
base::Result<std::unique_ptr<Volume>> OpenVolumeFile(const std::string& path);

// A path may also lead through volume files to one inside them
// ("/cd/SHARE.ISO/DISKS/DISK1.IMG"), and a ZIP that holds one disk image,
// with nothing beside it but text files, opens as that image.
//
// CD images also open from their raw sectors (a BIN with or without its
// CUE sheet, MDF, CloneCD IMG and CCD, NRG), and hard-disk images by their
// partitions: one FAT partition opens as that volume, several as a disk
// whose root holds one image file per partition (PART1.IMG, PART5.IMG, by
// the partitions' numbers). A fixed VHD reads as the raw disk in front of
// its footer. When the file is known but not read (an NTFS partition, a
// dynamic VHD, a CUE sheet whose BIN is missing), *why gets the line that
// says so, by name.
base::Result<std::unique_ptr<Volume>> OpenVolumeFile(const std::string& path, std::string* why);

// Opens a file named by a CD image's sheet (a CUE's BIN, a CCD's IMG)
// beside the sheet, by its name without regard to case; fails with 2 when
// there is none.
using SiblingOpener = std::function<base::Result<std::shared_ptr<File>>(const std::string& name)>;

// Where a volume file lies: its own name (for a CloneCD control file's IMG)
// and how the files beside it are opened.
struct VolumeFilePlace {
  std::string name;
  SiblingOpener siblings;
};
// The place of a host file, and of a file of a volume ("DISKS/GAME.CUE").
VolumeFilePlace HostFilePlace(const std::string& path);
VolumeFilePlace VolumeFilePlaceIn(const Volume& volume, const std::string& relative);

// The same for bytes already open as a file (tests, the fuzz target), with
// no files beside it, or with its place.
base::Result<std::unique_ptr<Volume>> OpenVolumeImage(std::shared_ptr<File> image);
base::Result<std::unique_ptr<Volume>> OpenVolumeImage(std::shared_ptr<File> image,
                                                      const VolumeFilePlace& place,
                                                      std::string* why = nullptr);

// Whether a name ends as a CD image's or its sheet's does: .ISO, .BIN,
// .CUE, .MDF, .NRG, .CCD (a CloneCD .IMG is a disk image name).
bool IsCdImageName(std::string_view name);

// The files a CD image's sheet names beside it, which are part of that
// image rather than disks of their own: a CUE's FILEs, a CCD's IMG and
// SUB. Empty for any other file.
std::vector<std::string> SheetCompanions(File& sheet, const std::string& name);

// The bytes of the disk image that OpenVolumeFile(path) reads a disk image
// from: the host file, a file inside volume files on the way, or the one
// image a ZIP holds. The file itself for any other volume file; fails as
// OpenVolumeFile does when the path leads to no file.
base::Result<std::shared_ptr<File>> OpenVolumeBytes(const std::string& path);

// Whether a name ends as a disk image's does: .IMG, .IMA, .DSK or .VFD,
// without regard to case.
bool IsDiskImageName(std::string_view name);

// Opens a host file (a volume file itself) for reading at offsets. Fails
// with 2 when absent or not a regular file, 5 for a folder.
base::Result<std::shared_ptr<File>> OpenHostFile(const std::string& path);

}  // namespace volume

#endif  // DISKMENU_VOLUME_VOLUME_H_
