// Telling a volume file's kind by its contents, not by its name: a disk
// image called .DSK, .VFD or anything else opens the same way. A ZIP that
// holds one disk image (and perhaps text about it) opens as that image, and
// a path that leads into a volume file (a disk image on a CD image) opens
// the volume file found there.
#include <array>
#include <optional>

#include "volume/fat_image.h"
#include "base/ascii.h"
#include "base/error_code.h"
#include "base/path.h"
#include "host/fs_beneath.h"
#include "volume/cd_sectors.h"
#include "volume/clone_cd.h"
#include "volume/cue_sheet.h"
#include "volume/hard_disk.h"
#include "volume/image_tree.h"
#include "volume/iso_image.h"
#include "volume/nrg_image.h"
#include "volume/volume.h"
#include "volume/zip_disk.h"

namespace volume {

namespace {

// Volume files inside volume files, at most this deep.
constexpr int kMaxNesting = 4;
// A CD image's sheet (CUE, CCD) is a short text; a longer file is none.
constexpr std::uint64_t kMaxSheetBytes = 64 * 1024;

template <std::size_t N>
bool EndsWithAny(std::string_view name, const std::array<std::string_view, N>& endings) {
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
    } else if (!EndsWithAny(entry.name, std::array<std::string_view, 4>{".TXT", ".NFO", ".DIZ", ".SFV"})) {
      return nullptr;
    }
  }
  if (image.empty()) return nullptr;
  base::Result<std::unique_ptr<File>> opened = zip.Open(image);
  return opened.ok() ? std::shared_ptr<File>(std::move(*opened)) : nullptr;
}

// The longest leading part of `inside` (names joined by "/") that is a
// file on `outer`, opened: the names it takes, its path and the file.
struct LeadingFile {
  std::size_t names = 0;
  std::string path;
  std::shared_ptr<File> file;
};

base::Result<LeadingFile> OpenLeadingFile(const Volume& outer,
                                          const std::vector<std::string>& inside) {
  for (std::size_t n = inside.size(); n > 0; --n) {
    std::vector<std::string> head(inside.begin(), inside.begin() + static_cast<long>(n));
    std::string path = base::JoinPath(head, '/');
    base::Result<host::EntryKind> kind = outer.Stat(path);
    if (!kind.ok()) continue;
    if (*kind != host::EntryKind::kFile) break;
    base::Result<std::unique_ptr<File>> file = outer.Open(path);
    if (!file.ok()) return file.status();
    return LeadingFile{n, std::move(path), std::shared_ptr<File>(std::move(*file))};
  }
  return base::Status::Error(base::kFileNotFound);
}

// The names of `inside` after its first `names`.
std::vector<std::string> After(const std::vector<std::string>& inside, std::size_t names) {
  return std::vector<std::string>(inside.begin() + static_cast<long>(names), inside.end());
}

// The volume file at `inside` (names joined by "/") on a volume: the
// longest leading part that is a file is the volume file; the rest leads
// into it.
base::Result<std::unique_ptr<Volume>> OpenInside(const Volume& outer,
                                                 const std::vector<std::string>& inside,
                                                 int depth) {
  base::Result<LeadingFile> lead = OpenLeadingFile(outer, inside);
  if (!lead.ok()) return lead.status();
  base::Result<std::unique_ptr<Volume>> volume =
      OpenVolumeImage(lead->file, VolumeFilePlaceIn(outer, lead->path));
  if (!volume.ok() || lead->names == inside.size()) return volume;
  if (depth >= kMaxNesting) return base::Status::Error(base::kPathNotFound);
  return OpenInside(**volume, After(inside, lead->names), depth + 1);
}

// The file at `inside` (names joined by "/") on a volume, through the
// volume files on the way.
base::Result<std::shared_ptr<File>> FileInside(const Volume& outer,
                                               const std::vector<std::string>& inside, int depth) {
  base::Result<LeadingFile> lead = OpenLeadingFile(outer, inside);
  if (!lead.ok()) return lead.status();
  if (lead->names == inside.size()) return lead->file;
  if (depth >= kMaxNesting) return base::Status::Error(base::kPathNotFound);
  base::Result<std::unique_ptr<Volume>> volume = OpenVolumeImage(lead->file);
  if (!volume.ok()) return volume.status();
  return FileInside(**volume, After(inside, lead->names), depth + 1);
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
  return EndsWithAny(name, std::array<std::string_view, 4>{".IMG", ".IMA", ".DSK", ".VFD"});
}

bool IsCdImageName(std::string_view name) {
  return EndsWithAny(name,
                     std::array<std::string_view, 6>{".ISO", ".BIN", ".CUE", ".MDF", ".NRG", ".CCD"});
}

namespace {

std::string Stem(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The text of a short file (a sheet), or "" for a longer one.
std::string SheetText(File& file) {
  std::string text;
  if (file.size() == 0 || file.size() > kMaxSheetBytes) return text;
  if (!ReadImageBytes(file, 0, static_cast<std::size_t>(file.size()), text).ok()) text.clear();
  return text;
}

// The first of the names that matches `wanted` without regard to case.
std::optional<std::string> MatchName(const std::vector<host::DirEntry>& entries,
                                     const std::string& wanted) {
  for (const host::DirEntry& e : entries) {
    if (e.name == wanted) return e.name;
  }
  const std::string upper = base::AsciiUpper(wanted);
  for (const host::DirEntry& e : entries) {
    if (e.kind == host::EntryKind::kFile && base::AsciiUpper(e.name) == upper) return e.name;
  }
  return std::nullopt;
}

// A CD image: its data track's volume. nullopt when the image is no CD
// image in raw sectors, an NRG or a sheet.
std::optional<base::Result<std::unique_ptr<Volume>>> OpenCdForms(
    const std::shared_ptr<File>& image, const VolumeFilePlace& place, std::string* why) {
  if (HasNrgFooter(*image)) {
    base::Result<CdTrack> track = FindNrgTrack(*image, why);
    if (!track.ok()) {
      // A footer a plain ISO happens to end with says nothing.
      if (LooksLikeIso(*image)) return OpenIsoImage(image);
      return track.status();
    }
    return OpenCdTrack(image, *track, why);
  }
  if (LooksLikeIso(*image)) return OpenIsoImage(image);
  CdTrack raw;
  if (FindRawTrack(*image, raw)) return OpenCdTrack(image, raw, why);
  const std::string text = SheetText(*image);
  if (text.empty()) return std::nullopt;
  if (LooksLikeCloneCdControl(text)) return OpenCloneCd(text, Stem(place.name), place.siblings, why);
  if (LooksLikeCueSheet(text)) return OpenCueSheet(text, place.siblings, why);
  return std::nullopt;
}

}  // namespace

VolumeFilePlace HostFilePlace(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  VolumeFilePlace place;
  place.name = slash == std::string::npos ? path : path.substr(slash + 1);
  place.siblings = [folder](const std::string& name) -> base::Result<std::shared_ptr<File>> {
    std::vector<host::DirEntry> entries;
    if (!host::ListDirectory(folder, "", entries).ok()) {
      return base::Status::Error(base::kFileNotFound);
    }
    std::optional<std::string> found = MatchName(entries, name);
    if (!found) return base::Status::Error(base::kFileNotFound);
    return OpenHostFile(folder + "/" + *found);
  };
  return place;
}

VolumeFilePlace VolumeFilePlaceIn(const Volume& volume, const std::string& relative) {
  const std::size_t slash = relative.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : relative.substr(0, slash);
  VolumeFilePlace place;
  place.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
  place.siblings = [&volume, folder](const std::string& name) -> base::Result<std::shared_ptr<File>> {
    std::vector<host::DirEntry> entries;
    if (!volume.List(folder, entries).ok()) return base::Status::Error(base::kFileNotFound);
    std::optional<std::string> found = MatchName(entries, name);
    if (!found) return base::Status::Error(base::kFileNotFound);
    base::Result<std::unique_ptr<File>> file = volume.Open(folder.empty() ? *found : folder + "/" + *found);
    if (!file.ok()) return file.status();
    return std::shared_ptr<File>(std::move(*file));
  };
  return place;
}

std::vector<std::string> SheetCompanions(File& sheet, const std::string& name) {
  const std::string text = SheetText(sheet);
  if (text.empty()) return {};
  if (LooksLikeCloneCdControl(text)) return {Stem(name) + ".img", Stem(name) + ".sub"};
  if (LooksLikeCueSheet(text)) return CueSheetFiles(text);
  return {};
}

base::Result<std::unique_ptr<Volume>> OpenVolumeImage(std::shared_ptr<File> image) {
  return OpenVolumeImage(std::move(image), VolumeFilePlace());
}

base::Result<std::unique_ptr<Volume>> OpenVolumeImage(std::shared_ptr<File> image,
                                                      const VolumeFilePlace& place,
                                                      std::string* why) {
  // A fixed VHD is the raw disk in front of its footer.
  base::Result<std::shared_ptr<File>> raw_disk = StripVhdFooter(image, why);
  if (!raw_disk.ok()) return raw_disk.status();
  image = std::move(*raw_disk);
  // A boot sector with a valid parameter block is a FAT disk whatever its
  // data holds; a CD image keeps its first 32 KB for a system area.
  FatLayout layout;
  const bool fat_boot_sector = ReadFatLayout(*image, layout).ok() && layout.base == 0 &&
                               layout.from_parameter_block;
  if (!fat_boot_sector) {
    if (auto cd = OpenCdForms(image, place, why)) return std::move(*cd);
  }
  // FAT before ZIP: a disk image whose last file is a ZIP ends with that
  // ZIP's directory, while no ZIP opens with a boot sector.
  base::Result<std::unique_ptr<Volume>> fat = OpenFatImage(image);
  if (fat.ok() || fat.error() != base::kBadFormat) return fat;
  // A boot sector whose FAT32 block is refused says why.
  std::string refused;
  if (!ReadFatLayout(*image, layout, &refused).ok() && !refused.empty()) {
    if (why) *why = refused;
    return fat;
  }
  std::string partitions_why;
  if (HasPartitionTable(*image)) {
    base::Result<std::unique_ptr<Volume>> partitioned = OpenPartitionedDisk(image, &partitions_why);
    if (partitioned.ok() || partitioned.error() != base::kBadFormat) return partitioned;
  }
  base::Result<std::unique_ptr<Volume>> zip = OpenZipDisk(std::move(image));
  if (!zip.ok()) {
    if (why && !partitions_why.empty()) *why = partitions_why;
    return zip;
  }
  if (std::shared_ptr<File> inner = SingleImage(**zip)) {
    base::Result<std::unique_ptr<Volume>> disk = OpenFatImage(std::move(inner));
    if (disk.ok()) return disk;
  }
  return zip;
}

base::Result<std::unique_ptr<Volume>> OpenVolumeFile(const std::string& path) {
  return OpenVolumeFile(path, nullptr);
}

base::Result<std::unique_ptr<Volume>> OpenVolumeFile(const std::string& path, std::string* why) {
  base::Result<std::shared_ptr<File>> image = OpenHostFile(path);
  if (image.ok()) return OpenVolumeImage(std::move(*image), HostFilePlace(path), why);
  if (image.error() != base::kFileNotFound && image.error() != base::kPathNotFound) {
    return image.status();
  }
  // A path through a volume file: the host file is the first part that
  // opens, the rest is found inside it.
  std::vector<std::string> parts = base::SplitPath(path, base::kHostSeparators);
  for (std::size_t n = parts.size(); n-- > 1;) {
    std::vector<std::string> head(parts.begin(), parts.begin() + static_cast<long>(n));
    const std::string outer_path = "/" + base::JoinPath(head, '/');
    base::Result<std::shared_ptr<File>> outer_file = OpenHostFile(outer_path);
    if (!outer_file.ok()) continue;
    base::Result<std::unique_ptr<Volume>> outer =
        OpenVolumeImage(std::move(*outer_file), HostFilePlace(outer_path));
    if (!outer.ok()) return image.status();
    return OpenInside(**outer,
                      std::vector<std::string>(parts.begin() + static_cast<long>(n), parts.end()),
                      1);
  }
  return image.status();
}

}  // namespace volume
