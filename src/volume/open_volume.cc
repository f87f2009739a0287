// Telling a volume file's kind by its contents, not by its name: a disk
// image called .DSK, .VFD or anything else opens the same way.
#include "volume/fat_image.h"
#include "base/error_code.h"
#include "volume/iso_image.h"
#include "volume/volume.h"
#include "volume/zip_disk.h"

namespace volume {

base::Result<std::unique_ptr<Volume>> OpenVolumeImage(std::shared_ptr<File> image) {
  // A boot sector with a valid parameter block is a FAT disk whatever its
  // data holds; a CD image keeps its first 32 KB for a system area.
  FatLayout layout;
  const bool fat_boot_sector = ReadFatLayout(*image, layout).ok() && layout.base == 0 &&
                               layout.from_parameter_block;
  if (!fat_boot_sector && LooksLikeIso(*image)) return OpenIsoImage(std::move(image));
  // FAT before ZIP: a disk image whose last file is a ZIP ends with that
  // ZIP's directory, while no ZIP opens with a boot sector.
  base::Result<std::unique_ptr<Volume>> fat = OpenFatImage(image);
  if (fat.ok() || fat.error() != base::kBadFormat) return fat;
  return OpenZipDisk(std::move(image));
}

base::Result<std::unique_ptr<Volume>> OpenVolumeFile(const std::string& path) {
  base::Result<std::shared_ptr<File>> image = OpenHostFile(path);
  if (!image.ok()) return image.status();
  return OpenVolumeImage(std::move(*image));
}

}  // namespace volume
