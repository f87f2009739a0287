// Nero images (.NRG): the disc's sectors, then a chain of chunks that
// describe them, found from a footer at the file's end: "NER5" and a 64-bit
// offset (version 2), or "NERO" and a 32-bit one (version 1); numbers are
// big-endian. The track is placed by what the chunks say, never guessed:
// DAOX / DAOI (disc at once) give each track's sector size, mode and the
// offsets of its INDEX 00 and INDEX 01, so a track written after the
// 150-sector pregap is read from INDEX 01; ETN2 / ETNF (track at once)
// give each track's offset, length and mode. CUEX / CUES say which tracks
// hold data (control bit 40h). The first data track is the CD's.
#ifndef DISKMENU_VOLUME_NRG_IMAGE_H_
#define DISKMENU_VOLUME_NRG_IMAGE_H_

#include <optional>
#include <string>

#include "volume/cd_sectors.h"
#include "volume/volume.h"

namespace volume {

// Whether the image ends with a Nero footer that points inside it.
bool HasNrgFooter(File& image);

// The first data track the chunks describe; fails with 11 and *why when
// the chunk chain is damaged or names no data track.
base::Result<CdTrack> FindNrgTrack(File& image, std::string* why);

}  // namespace volume

#endif  // DISKMENU_VOLUME_NRG_IMAGE_H_
