// FAT12 and FAT16 disk images as read-only volumes: floppy images of every
// PC size (160 KB to 2.88 MB), hard-disk images up to 32 MB, bare or as the
// first FAT partition behind a master boot record.
//
// The layout comes from the boot sector's BIOS parameter block when it
// holds a valid one, whatever the image's size. The earliest floppies have
// none; they are told apart by the image's size and the media byte that
// opens the FAT, and get the layout DOS gave that format. The FAT type
// follows from the number of clusters, as DOS decides it.
//
// Folders list their files under the stored 8.3 names; deleted entries,
// long-name entries (attribute 0Fh), the volume label and "." and ".." are
// left out; the hidden and system attributes both make an entry hidden.
// A file whose cluster chain loops, leaves the disk, or ends before its
// size does cannot be opened (error 30); a folder whose chain is damaged
// lists what its readable clusters hold.
#ifndef DISKMENU_VOLUME_FAT_IMAGE_H_
#define DISKMENU_VOLUME_FAT_IMAGE_H_

#include <cstdint>
#include <memory>

#include "volume/volume.h"

namespace volume {

// The layout of a FAT volume, as read from the image.
struct FatLayout {
  std::uint64_t base = 0;           // offset of the boot sector in the image
  std::uint32_t sector_bytes = 0;
  std::uint32_t cluster_sectors = 0;
  std::uint32_t reserved_sectors = 0;
  std::uint32_t fat_count = 0;
  std::uint32_t root_entries = 0;
  std::uint32_t total_sectors = 0;
  std::uint32_t fat_sectors = 0;
  std::uint8_t media = 0;
  bool from_parameter_block = true;  // false: an early floppy's known layout
  int fat_bits = 0;                  // 12 or 16
  std::uint32_t clusters = 0;        // data clusters, numbered from 2
};

// Finds the layout; fails with 11 when the image holds no FAT12/FAT16
// volume, or the DOS error of reading it.
base::Status ReadFatLayout(File& image, FatLayout& layout);

// The image as a volume; fails with ReadFatLayout's error, or when the FAT
// cannot be read.
base::Result<std::unique_ptr<Volume>> OpenFatImage(std::shared_ptr<File> image);

}  // namespace volume

#endif  // DISKMENU_VOLUME_FAT_IMAGE_H_
