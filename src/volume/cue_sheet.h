// CUE sheets: the text beside a BIN that says which tracks it holds.
//
//   FILE "My Game (Disc 1).bin" BINARY
//     TRACK 01 MODE1/2352
//       INDEX 01 00:00:00
//     TRACK 02 AUDIO
//       INDEX 00 45:10:20
//       INDEX 01 45:12:20
//
// The CD's file system is on its first data track (MODE1/2048, MODE1/2352,
// MODE2/2352, MODE2/2336), from that track's INDEX 01. Positions are in
// sectors (75 a second) of the FILE the track is in; where tracks of one
// file have sectors of different sizes, each one's bytes are counted with
// its own size. A FILE's name may be quoted (then spaces and quotes inside
// count until the last quote of the line) or not; it is looked for beside
// the sheet by its last component only, so a sheet never leads elsewhere.
#ifndef DISKMENU_VOLUME_CUE_SHEET_H_
#define DISKMENU_VOLUME_CUE_SHEET_H_

#include <optional>
#include <string>
#include <vector>

#include "volume/cd_sectors.h"
#include "volume/volume.h"

namespace volume {

// Whether the bytes read as a CUE sheet: lines of its commands, one FILE
// and one TRACK at least.
bool LooksLikeCueSheet(std::string_view text);

// The names of the files a sheet names, as written (last component only).
std::vector<std::string> CueSheetFiles(std::string_view text);

// The CD image a sheet describes, its files opened by `siblings`; fails
// with 11 and *why when the sheet names no data track, or its file is
// missing or too short.
base::Result<std::unique_ptr<Volume>> OpenCueSheet(std::string_view text,
                                                   const SiblingOpener& siblings,
                                                   std::string* why);

}  // namespace volume

#endif  // DISKMENU_VOLUME_CUE_SHEET_H_
