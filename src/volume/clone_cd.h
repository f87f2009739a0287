// CloneCD images: the sectors in NAME.IMG, always raw (2352 bytes each),
// described by NAME.CCD, an INI-like text ("[CloneCD]", "[TRACK 1]" with
// "MODE=1" and "INDEX 1=0"). The file system is on the first track whose
// mode is 1 or 2, from its INDEX 1. The IMG is the one beside the CCD with
// the same name; an IMG opened alone is read as raw sectors (cd_sectors.h).
#ifndef DISKMENU_VOLUME_CLONE_CD_H_
#define DISKMENU_VOLUME_CLONE_CD_H_

#include <string>
#include <string_view>

#include "volume/volume.h"

namespace volume {

// Whether the bytes are a CloneCD control file.
bool LooksLikeCloneCdControl(std::string_view text);

// The CD image the control file describes; `stem` is its name without the
// ending, for finding the IMG by `siblings`. Fails with 11 and *why when it
// names no data track or the IMG is missing.
base::Result<std::unique_ptr<Volume>> OpenCloneCd(std::string_view text, const std::string& stem,
                                                  const SiblingOpener& siblings,
                                                  std::string* why);

}  // namespace volume

#endif  // DISKMENU_VOLUME_CLONE_CD_H_
