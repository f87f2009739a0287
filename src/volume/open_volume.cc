// Telling a volume file's kind by its contents, not by its name: a disk
// image called .DSK, .VFD or anything else opens the same way. A ZIP that
// holds one disk image (and perhaps text about it) opens as that image, and
// a path that leads into a volume file (a disk image on a CD image) opens
// the volume file found there.
#include <array>

#include "volume/fat_image.h"
#include "base/ascii.h"
#include "base/error_code.h"
#include "base/path.h"
#include "volume/iso_image.h"
#include "volume/volume.h"
#include "volume/zip_disk.h"

namespace volume {

namespace {

// Volume files inside volume files, at most this deep.
constexpr int kMaxNesting = 4;

bool EndsWithAny(std::string_view name, const std::array<std::string_view, 4>& endings) {
  const std::string upper = base::AsciiUpper(name);
  for (std::string_view ending : endings) {
    if (upper.size() > ending.size() && upper.ends_with(ending)) return true;
  }
  return false;
}

// The one disk image a zipped disk holds, when it holds nothing else but
// text about it (a README, a checksum list); null otherwise.
std::shared_ptr<File> SingleImage(const Volume& zip) {
  std::vector<host::DirEntry> entries;
  if (!zip.List("", entries).ok()) return nullptr;
  std::string image;
  for (const host::DirEntry& entry : entries) {
    if (entry.kind != host::EntryKind::kFile) return nullptr;
    if (IsDiskImageName(entry.name)) {
      if (!image.empty()) return nullptr;
      image = entry.name;
    } else if (!EndsWithAny(entry.name, {".TXT", ".NFO", ".DIZ", ".SFV"})) {
      return nullptr;
    }
  }
  if (image.empty()) return nullptr;
  base::Result<std::unique_ptr<File>> opened = zip.Open(image);
  return opened.ok() ? std::shared_ptr<File>(std::move(*opened)) : nullptr;
}

// The volume file at `inside` (names joined by "/") on a volume.
base::Result<std::unique_ptr<Volume>> OpenInside(const Volume& outer,
                                                 const std::vector<std::string>& inside,
                                                 int depth) {
  // The longest leading part that is a file is the volume file; the rest
  // leads into it.
  for (std::size_t n = inside.size(); n > 0; --n) {
    std::vector<std::string> head(inside.begin(), inside.begin() + static_cast<long>(n));
    const std::string path = base::JoinPath(head, '/');
    base::Result<host::EntryKind> kind = outer.Stat(path);
    if (!kind.ok()) continue;
    if (*kind != host::EntryKind::kFile) break;
    base::Result<std::unique_ptr<File>> file = outer.Open(path);
    if (!file.ok()) return file.status();
    base::Result<std::unique_ptr<Volume>> volume =
        OpenVolumeImage(std::shared_ptr<File>(std::move(*file)));
    if (!volume.ok() || n == inside.size()) return volume;
    if (depth >= kMaxNesting) return base::Status::Error(base::kPathNotFound);
    return OpenInside(**volume, std::vector<std::string>(inside.begin() + static_cast<long>(n),
                                                         inside.end()),
                      depth + 1);
  }
  return base::Status::Error(base::kFileNotFound);
}

// The file at `inside` (names joined by "/") on a volume, through the
// volume files on the way.
base::Result<std::shared_ptr<File>> FileInside(const Volume& outer,
                                               const std::vector<std::string>& inside, int depth) {
  for (std::size_t n = inside.size(); n > 0; --n) {
    std::vector<std::string> head(inside.begin(), inside.begin() + static_cast<long>(n));
    const std::string path = base::JoinPath(head, '/');
    base::Result<host::EntryKind> kind = outer.Stat(path);
    if (!kind.ok()) continue;
    if (*kind != host::EntryKind::kFile) break;
    base::Result<std::unique_ptr<File>> file = outer.Open(path);
    if (!file.ok()) return file.status();
    std::shared_ptr<File> opened(std::move(*file));
    if (n == inside.size()) return opened;
    if (depth >= kMaxNesting) return base::Status::Error(base::kPathNotFound);
    base::Result<std::unique_ptr<Volume>> volume = OpenVolumeImage(opened);
    if (!volume.ok()) return volume.status();
    return FileInside(**volume,
                      std::vector<std::string>(inside.begin() + static_cast<long>(n), inside.end()),
                      depth + 1);
  }
  return base::Status::Error(base::kFileNotFound);
}

// The volume file at a host path, or at a path through volume files.
base::Result<std::shared_ptr<File>> VolumeFileAt(const std::string& path) {
  base::Result<std::shared_ptr<File>> image = OpenHostFile(path);
  if (image.ok() || (image.error() != base::kFileNotFound && image.error() != base::kPathNotFound)) {
    return image;
  }
  std::vector<std::string> parts = base::SplitPath(path, base::kHostSeparators);
  for (std::size_t n = parts.size(); n-- > 1;) {
    std::vector<std::string> head(parts.begin(), parts.begin() + static_cast<long>(n));
    base::Result<std::shared_ptr<File>> outer_file = OpenHostFile("/" + base::JoinPath(head, '/'));
    if (!outer_file.ok()) continue;
    base::Result<std::unique_ptr<Volume>> outer = OpenVolumeImage(std::move(*outer_file));
    if (!outer.ok()) return image.status();
    return FileInside(**outer,
                      std::vector<std::string>(parts.begin() + static_cast<long>(n), parts.end()),
                      1);
  }
  return image.status();
}

}  // namespace

base::Result<std::shared_ptr<File>> OpenVolumeBytes(const std::string& path) {
  base::Result<std::shared_ptr<File>> file = VolumeFileAt(path);
  if (!file.ok()) return file;
  // As OpenVolumeImage tells them: a FAT image before a ZIP of one image.
  if (OpenFatImage(*file).ok()) return file;
  base::Result<std::unique_ptr<Volume>> zip = OpenZipDisk(*file);
  if (zip.ok()) {
    if (std::shared_ptr<File> inner = SingleImage(**zip)) return inner;
  }
  return file;
}

bool IsDiskImageName(std::string_view name) {
  return EndsWithAny(name, {".IMG", ".IMA", ".DSK", ".VFD"});
}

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
  base::Result<std::unique_ptr<Volume>> zip = OpenZipDisk(std::move(image));
  if (!zip.ok()) return zip;
  if (std::shared_ptr<File> inner = SingleImage(**zip)) {
    base::Result<std::unique_ptr<Volume>> disk = OpenFatImage(std::move(inner));
    if (disk.ok()) return disk;
  }
  return zip;
}

base::Result<std::unique_ptr<Volume>> OpenVolumeFile(const std::string& path) {
  base::Result<std::shared_ptr<File>> image = OpenHostFile(path);
  if (image.ok()) return OpenVolumeImage(std::move(*image));
  if (image.error() != base::kFileNotFound && image.error() != base::kPathNotFound) {
    return image.status();
  }
  // A path through a volume file: the host file is the first part that
  // opens, the rest is found inside it.
  std::vector<std::string> parts = base::SplitPath(path, base::kHostSeparators);
  for (std::size_t n = parts.size(); n-- > 1;) {
    std::vector<std::string> head(parts.begin(), parts.begin() + static_cast<long>(n));
    base::Result<std::shared_ptr<File>> outer_file = OpenHostFile("/" + base::JoinPath(head, '/'));
    if (!outer_file.ok()) continue;
    base::Result<std::unique_ptr<Volume>> outer = OpenVolumeImage(std::move(*outer_file));
    if (!outer.ok()) return image.status();
    return OpenInside(**outer,
                      std::vector<std::string>(parts.begin() + static_cast<long>(n), parts.end()),
                      1);
  }
  return image.status();
}

}  // namespace volume
