// A ZIP of a whole disk as a read-only volume: the members' stored paths
// make the folders, and the volume's root is the archive's top level, or
// its single top folder when the top level holds nothing but that folder.
//
// Members are read in place. A stored member is a slice of the archive. A
// compressed one (shrunk, reduced, imploded, deflated) is decoded from its
// start into a window of up to 1 MB that holds the bytes asked for; a read
// outside the window, before it (a read that goes backwards) or after it,
// decodes again from the start, since the old methods cannot be resumed in
// the middle. Whole-file reads of floppy-sized members decode once or
// twice. A member that fails its CRC or cannot be decoded reads as
// damaged (error 30) where the failure shows.
#ifndef DISKMENU_VOLUME_ZIP_DISK_H_
#define DISKMENU_VOLUME_ZIP_DISK_H_

#include <memory>

#include "volume/volume.h"

namespace volume {

// The archive as a volume; fails with 11 when the file holds no ZIP
// central directory.
base::Result<std::unique_ptr<Volume>> OpenZipDisk(std::shared_ptr<File> archive);

}  // namespace volume

#endif  // DISKMENU_VOLUME_ZIP_DISK_H_
