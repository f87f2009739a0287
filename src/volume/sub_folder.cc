#include "volume/sub_folder.h"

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
    return relative.empty() ? folder_ : folder_ + "/" + std::string(relative);
  }

  std::unique_ptr<Volume> outer_;
  std::string folder_;
};

}  // namespace

base::Result<std::unique_ptr<Volume>> OpenVolumeFolder(const std::string& path) {
  const std::vector<std::string> parts = base::SplitPath(path, base::kHostSeparators);
  for (std::size_t n = parts.size(); n-- > 1;) {
    const std::string outer =
        "/" + base::JoinPath(std::vector<std::string>(parts.begin(),
                                                      parts.begin() + static_cast<long>(n)),
                             '/');
    base::Result<std::unique_ptr<Volume>> volume = OpenVolumeFile(outer);
    if (!volume.ok()) continue;
    const std::string folder =
        base::JoinPath(std::vector<std::string>(parts.begin() + static_cast<long>(n), parts.end()),
                       '/');
    base::Result<host::EntryKind> kind = (*volume)->Stat(folder);
    if (!kind.ok() || *kind != host::EntryKind::kDirectory) break;
    return std::unique_ptr<Volume>(std::make_unique<SubFolderVolume>(std::move(*volume), folder));
  }
  return base::Status::Error(base::kPathNotFound);
}

bool IsSubFolder(const Volume& volume) {
  return dynamic_cast<const SubFolderVolume*>(&volume) != nullptr;
}

}  // namespace volume
