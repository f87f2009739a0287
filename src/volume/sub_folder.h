// One folder of a read-only volume presented as a volume of its own, its
// root: a disk folder on a CD image of disk folders ("/cd/SHARE.ISO/DISK1")
// is a drive whose root is that folder, and nothing beside it is reached.
#ifndef DISKMENU_VOLUME_SUB_FOLDER_H_
#define DISKMENU_VOLUME_SUB_FOLDER_H_

#include <memory>
#include <optional>
#include <string>

#include "base/status.h"
#include "volume/volume.h"

namespace volume {

// The folder at a path that leads through a volume file to a folder inside
// it ("/cd/SHARE.ISO/DISKS/DISK1"), as a volume whose root is that folder,
// of the kind of the volume that holds it. Fails with 3 when the path leads
// to no folder inside a volume file (a host folder is none: it opens as
// itself).
base::Result<std::unique_ptr<Volume>> OpenVolumeFolder(const std::string& path);

// The volume file a host path leads into, opened, and the folder inside it
// that the rest of the path names ("" for its root): the longest leading
// part of `path` that opens as a volume file, `path` itself included when
// `whole` is set. Nothing when no part of it opens as one.
struct VolumeOnPath {
  std::unique_ptr<Volume> volume;
  std::string folder;
};
std::optional<VolumeOnPath> OpenVolumeOnPath(const std::string& path, bool whole);

// Whether a volume is a folder of another one (OpenVolumeFolder).
bool IsSubFolder(const Volume& volume);

}  // namespace volume

#endif  // DISKMENU_VOLUME_SUB_FOLDER_H_
