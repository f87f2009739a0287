// FAT12, FAT16 and FAT32 disk images as read-only volumes: floppy images of
// every PC size (160 KB to 2.88 MB) and hard-disk partitions of any size
// (hard_disk.h finds them behind a partition table).
//
// The layout comes from the boot sector's BIOS parameter block when it
// holds a valid one, whatever the image's size. The earliest floppies have
// none; they are told apart by the image's size and the media byte that
// opens the FAT, and get the layout DOS gave that format. A parameter block
// with no root folder entries and no 16-bit FAT size is FAT32's (its root
// folder is a cluster chain, its FAT read a few sectors at a time as
// chains are followed); otherwise the FAT type follows from the number of
// clusters, as DOS decides it.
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
#include <string>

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
  int fat_bits = 0;                  // 12, 16 or 32
  std::uint32_t root_cluster = 0;    // FAT32: the root folder's first cluster
  std::uint32_t active_fat = 0;      // FAT32: the copy in use when not mirrored
  std::uint32_t clusters = 0;        // data clusters, numbered from 2
};

// Finds the layout; fails with 11 when the image holds no FAT volume
// (with *why, "FAT32: ...", when it is a FAT32 one this reader refuses),
// or the DOS error of reading it.
base::Status ReadFatLayout(File& image, FatLayout& layout, std::string* why = nullptr);

// What a collection says of a FAT volume: its FAT type and label (the
// root folder's label entry, else the boot sector's; "" for none).
struct FatSummary {
  int fat_bits = 0;
  std::string label;
};
base::Result<FatSummary> SummarizeFat(File& image, std::string* why);

// The image as a volume; fails with ReadFatLayout's error, or when the FAT
// cannot be read.
base::Result<std::unique_ptr<Volume>> OpenFatImage(std::shared_ptr<File> image);

}  // namespace volume

#endif  // DISKMENU_VOLUME_FAT_IMAGE_H_
