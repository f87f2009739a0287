// Hard-disk images: a master boot record's four primary partitions and the
// logical ones of an extended partition (types 05h, 0Fh, 85h; a chain of
// extended boot records, each naming one logical partition and the next
// record), and a fixed-size VHD, which is the raw disk followed by a
// 512-byte footer ("conectix"). FAT12, FAT16 and FAT32 partitions (types
// 01h, 04h, 06h, 0Bh, 0Ch, 0Eh and their hidden forms 1xh) are read; one
// opens as that volume, several as a disk whose root holds one image file
// per partition, PART<n>.IMG, n numbered as Linux numbers partitions (1-4
// the primary slots, 5 on the logical ones in chain order). DOS gave the
// drive letters from C: to the first primary FAT partition, then to the
// logical ones, then to the other primary ones; the lines of a collection
// show them. A partition of another kind says what it is.
#ifndef DISKMENU_VOLUME_HARD_DISK_H_
#define DISKMENU_VOLUME_HARD_DISK_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volume/volume.h"

namespace volume {

// The raw disk of a fixed VHD, or the image itself when it has no VHD
// footer. Fails with 11 and *why for a dynamic or differencing VHD.
base::Result<std::shared_ptr<File>> StripVhdFooter(std::shared_ptr<File> image, std::string* why);

// Whether the image opens with a master boot record naming a partition.
bool HasPartitionTable(File& image);

// The disk's FAT partitions as a volume (above); fails with 11 and *why
// saying what the partitions are when none is a readable FAT one.
base::Result<std::unique_ptr<Volume>> OpenPartitionedDisk(std::shared_ptr<File> image,
                                                          std::string* why);

// One FAT partition of a disk opened as several.
struct PartitionLine {
  std::string file;   // its image file in the disk's root: "PART2.IMG"
  int number = 0;     // 1-4 primary, 5 on logical
  char letter = 0;    // the drive letter DOS gave it
  int fat_bits = 0;   // 12, 16 or 32
  std::uint64_t bytes = 0;
  std::string label;  // the volume label, "" when it has none
};

// The partitions of a disk opened as several; empty for any other volume.
std::vector<PartitionLine> DescribePartitions(const Volume& volume);

// "Partition 2 (D:)" and "FAT16, 32 MB, label GAMES": how a collection
// names a partition and what it says about it.
std::string PartitionName(const PartitionLine& line);
std::string PartitionSummary(const PartitionLine& line);

}  // namespace volume

#endif  // DISKMENU_VOLUME_HARD_DISK_H_
