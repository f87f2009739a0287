// Telling a volume file's kind by its contents, not by its name: a disk
// image called .DSK, .VFD or anything else opens the same way.
#include "volume/fat_image.h"
#include "base/error_code.h"
#include "volume/iso_image.h"
#include "volume/volume.h"
#include "volume/zip_disk.h"

namespace volume {

std::unique_ptr<Volume> OpenVolumeImage(std::shared_ptr<File> image, int* error) {
  // A boot sector with a valid parameter block is a FAT disk whatever its
  // data holds; a CD image keeps its first 32 KB for a system area.
  FatLayout layout;
  const bool fat_boot_sector = ReadFatLayout(*image, layout) == 0 && layout.base == 0 &&
                               layout.from_parameter_block;
  if (!fat_boot_sector && LooksLikeIso(*image)) return OpenIsoImage(std::move(image), error);
  // FAT before ZIP: a disk image whose last file is a ZIP ends with that
  // ZIP's directory, while no ZIP opens with a boot sector.
  if (std::unique_ptr<Volume> fat = OpenFatImage(image, error)) return fat;
  if (*error != base::kBadFormat) return nullptr;
  return OpenZipDisk(std::move(image), error);
}

std::unique_ptr<Volume> OpenVolumeFile(const std::string& path, int* error) {
  std::shared_ptr<File> image;
  if (int err = OpenHostFile(path, image)) {
    *error = err;
    return nullptr;
  }
  return OpenVolumeImage(std::move(image), error);
}

}  // namespace volume
