// A ZIP of a whole disk as a read-only volume: the members' stored paths
// make the folders, and the volume's root is the archive's top level, or
// its single top folder when the top level holds nothing but that folder.
//
// Members are read in place. A stored member is a slice of the archive. A
// deflated, shrunk, reduced or imploded one is decoded forward: a read
// after the last one goes on with the same decoder, and only a read before
// the last 1 MB or so held starts it again from the member's start, so a
// copy from start to end decodes it once, in flat memory, whatever its
// size. The later methods (Deflate64, BZip2, LZMA) are decoded from their
// start into a window of up to 1 MB holding the bytes asked for, again for
// a read outside it. A member that fails its CRC or cannot be decoded reads as damaged
// (error 30) where the failure shows.
//
// The tree is built in one pass over the directory, each folder's children
// found through an index, so a disk of 65,535 members opens in the time of
// reading its directory.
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
