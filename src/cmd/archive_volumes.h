// The volumes of a multi-volume archive: GAME.ARJ followed by GAME.A01,
// GAME.A02 ... . Each next volume is looked for beside the one before it
// (in the same folder of the same disk: a host folder, a disk image, a
// zipped disk or a CD), then in the same folder or the root of the other
// disks of the set the archive's disk belongs to (DISK1, DISK2 folders;
// "(Disk 1 of 3)" images), in the order of the set; when it is on none,
// the user is asked for it, as the DOS program asked for the next disk.
// The volumes found are read as one input (base/volume_chain.h) that the
// format's reader walks volume by volume.
#ifndef DISKMENU_CMD_ARCHIVE_VOLUMES_H_
#define DISKMENU_CMD_ARCHIVE_VOLUMES_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/safe_writer.h"
#include "base/archive_input.h"
#include "cmd/dos_files.h"
#include "dos/drives.h"
#include "volume/volume.h"

namespace cmd {

// Where the volumes after the first are looked for.
struct VolumePlaces {
  // The disk that holds the first volume, and the folder in it that does
  // ("" for its root, '/' between names as volume.h has them).
  std::shared_ptr<const volume::Volume> own;
  std::string folder;
  // Host paths of the set's other disks (images or folders), in the order
  // they are tried.
  std::vector<std::string> other_disks;
};

// The places of an archive found through the drive table.
VolumePlaces PlacesOfFound(const dos::Drives& drives, const Found& found);
// The places of an archive given as a host path (the front end).
VolumePlaces PlacesOfHostFile(const std::string& path);

// The name volume `index` (1 for the first after the archive's own) of
// the archive named `first` has, its ending the letter `letter` and two
// digits: GAME.A01 for GAME.ARJ.
std::string ArjVolumeName(const std::string& first, unsigned index, char letter = 'A');

// Whether `name` is one of the disks before the last of a split ZIP:
// GAME.Z01 to GAME.Z99 (any case), whose directory is in GAME.ZIP.
bool IsZipSplitPart(const std::string& name);

// `first` (named `first_name`) as the format's reader is to read it: when
// it is the first volume of a multi-volume ARJ archive, the chain of its
// volumes as far as they are found, the user asked through `answers` (the
// question written to `out`) for one found nowhere; otherwise `first`.
// A self-extractor's volumes are named after its ending (GAME.EXE, GAME.E01
// as arj names them), or GAME.A01 when a stub was put before GAME.ARJ.
// A ZIP opened from one of its earlier disks (GAME.Z01) is read from its
// last, GAME.ZIP, found or asked for the same way, with every disk before it.
std::shared_ptr<base::ArchiveInput> FollowVolumes(const archives::ArchiveFormat& format,
                                                  const std::string& first_name,
                                                  std::shared_ptr<base::ArchiveInput> first,
                                                  const VolumePlaces& places,
                                                  archives::AnswerSource& answers,
                                                  std::ostream& out);

}  // namespace cmd

#endif  // DISKMENU_CMD_ARCHIVE_VOLUMES_H_
