/*
 * Presents a folder inside a volume file as a volume by putting the folder's path in front of each
 * path asked for and passing the call to the volume that holds it. OpenVolumeFolder has
 * OpenVolumeOnPath split a host path into an opened volume and the folder within, checks that the
 * folder is there, and hands both to a SubFolderVolume, which then owns the outer volume.
 */
#include "volume/sub_folder.h"

#include <algorithm>
#include <vector>

#include "base/error_code.h"
#include "base/path.h"

namespace volume {
namespace {

class SubFolderVolume : public Volume {
 public:
  SubFolderVolume(std::unique_ptr<Volume> outer, std::string folder)
      : outer_(std::move(outer)), folder_(std::move(folder)) {}

  VolumeKind kind() const override { return outer_->kind(); }
  base::Status List(std::string_view relative,
                    std::vector<host::DirEntry>& entries) const override {
    return outer_->List(Inner(relative), entries);
  }
  base::Result<host::EntryKind> Stat(std::string_view relative) const override {
    return outer_->Stat(Inner(relative));
  }
  base::Result<std::int64_t> ModifiedTime(std::string_view relative) const override {
    return outer_->ModifiedTime(Inner(relative));
  }
  base::Result<std::unique_ptr<File>> Open(std::string_view relative) const override {
    return outer_->Open(Inner(relative));
  }
  base::Status MakeDirectory(std::string_view relative) const override {
    return outer_->MakeDirectory(Inner(relative));
  }

 private:
  // The path on the outer volume of `relative` below the folder. The
  // volumes take ".." for no name (a FAT folder's ".." entry is never
  // followed), so no path leads out of the folder.
  std::string Inner(std::string_view relative) const {
    // With folder_ "DISKS/DISK1", "DATA/LEVEL.DAT" becomes "DISKS/DISK1/DATA/LEVEL.DAT", and ""
    // the folder itself, with no trailing slash.
    return relative.empty() ? folder_ : folder_ + "/" + std::string(relative);
  }

  std::unique_ptr<Volume> outer_;
  std::string folder_;
};

}  // namespace

std::optional<VolumeOnPath> OpenVolumeOnPath(const std::string& path, bool whole) {
  const std::vector<std::string> parts = base::SplitPath(path, base::kHostSeparators);
  // Longest first, so that a disk image on a CD image is found before the CD image around it. The
  // min keeps an empty path from wrapping the count below zero.
  for (std::size_t n = whole ? parts.size() : parts.size() - std::min<std::size_t>(parts.size(), 1);
       n > 0; --n) {
    const std::string outer =
        "/" + base::JoinPath(std::vector<std::string>(parts.begin(),
                                                      parts.begin() + static_cast<long>(n)),
                             '/');
    base::Result<std::unique_ptr<Volume>> volume = OpenVolumeFile(outer);
    if (!volume.ok()) continue;
    return VolumeOnPath{
        std::move(*volume),
        base::JoinPath(std::vector<std::string>(parts.begin() + static_cast<long>(n), parts.end()),
                       '/')};
  }
  return std::nullopt;
}

base::Result<std::unique_ptr<Volume>> OpenVolumeFolder(const std::string& path) {
  // With `whole` false the last name is always left over for the folder, so a path that ends at
  // the volume file itself is not opened here.
  std::optional<VolumeOnPath> found = OpenVolumeOnPath(path, false);
  if (!found) return base::Status::Error(base::kPathNotFound);
  base::Result<host::EntryKind> kind = found->volume->Stat(found->folder);
  if (!kind.ok() || *kind != host::EntryKind::kDirectory) {
    return base::Status::Error(base::kPathNotFound);
  }
  return std::unique_ptr<Volume>(
      std::make_unique<SubFolderVolume>(std::move(found->volume), found->folder));
}

bool IsSubFolder(const Volume& volume) {
  // kind() answers for the outer volume, so only the type tells a folder from a whole volume.
  return dynamic_cast<const SubFolderVolume*>(&volume) != nullptr;
}

}  // namespace volume
