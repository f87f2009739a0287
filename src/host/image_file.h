// Opening a volume file (a disk image, zipped disk or CD image) that the
// user named: any host path, not one beneath a drive root.
#ifndef DISKMENU_HOST_IMAGE_FILE_H_
#define DISKMENU_HOST_IMAGE_FILE_H_

#include <string>

#include "base/status.h"

namespace host {

// Opens a regular file read-only (close-on-exec): a descriptor that the
// caller closes. Fails with 2 when absent or not a regular file, 5 for a
// directory.
base::Result<int> OpenFileReadOnly(const std::string& path);

}  // namespace host

#endif  // DISKMENU_HOST_IMAGE_FILE_H_
