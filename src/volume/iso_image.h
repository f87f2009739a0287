// ISO 9660 CD images as read-only volumes, read from the directory records
// of the primary volume descriptor: only the descriptor, the folders on a
// path and the file itself are read, so opening one file of a 650 MB image
// reads a few sectors and that file.
//
// Each entry has the name a Linux mount shows (its Rock Ridge name, else
// its Joliet name, else its primary name) and keeps its primary name as
// the short name, which the DOS view takes when the long name is no valid
// 8.3 name. Primary names are the stored ones with the version suffix
// (";1") and a trailing "." dropped. With Rock Ridge the primary tree is
// walked and the names read from its records; with Joliet alone the Joliet
// tree's names are matched to the primary records: files by their extent,
// folders by the same name or else in the order both trees sort them. A
// record that points outside the image
// or breaks its sector makes the rest of that folder unreadable; a file
// whose extent leaves the image cannot be opened (error 30).
#ifndef DISKMENU_VOLUME_ISO_IMAGE_H_
#define DISKMENU_VOLUME_ISO_IMAGE_H_

#include <memory>

#include "volume/volume.h"

namespace volume {

// Whether the image holds a primary volume descriptor at sector 16.
bool LooksLikeIso(File& image);

// The image as a volume; fails with 11 when it is no ISO 9660 image, or
// the DOS error of reading it.
base::Result<std::unique_ptr<Volume>> OpenIsoImage(std::shared_ptr<File> image);

}  // namespace volume

#endif  // DISKMENU_VOLUME_ISO_IMAGE_H_
