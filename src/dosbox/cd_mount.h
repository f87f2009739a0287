// A CD image as DOSBox 0.74 is given it: the file DOSBox reads the CD's
// data track from, and imgmount's type for it.
//
// DOSBox reads in place an ISO, a file of 2352-byte raw sectors (Mode 1, or
// Mode 2 form 1) whose first sector is the track's LBA 0 (a BIN without
// its CUE, an MDF of 2352-byte sectors, a CloneCD IMG), and a CUE sheet
// whose first file is one of those (MODE1/2048, MODE1/2352, MODE2/2352);
// a CloneCD control file it does not read, so the IMG beside it is given.
// It reads no 2448-byte sectors (an MDF kept with its subchannel), no
// Nero footer, and no pregap stored in front of the first track (a NRG or
// BIN of a disc-at-once recording, with or without a CUE sheet that says
// INDEX 00 and INDEX 01): of those the data track's 2048-byte sectors are
// copied into the scratch folder as an ISO, and that copy is given.
#ifndef DISKMENU_DOSBOX_CD_MOUNT_H_
#define DISKMENU_DOSBOX_CD_MOUNT_H_

#include <string>

#include "host/process.h"

namespace cmd {

struct CdMount {
  std::string path;        // the file for imgmount; "" when there is none
  std::string type;        // "-t iso", or "-t cdrom" for a CUE sheet
  bool copied = false;     // path is a copy of the data track in the scratch folder
  std::string left_out;    // why there is none: "its data track could not be copied (...)"
};

// How DOSBox gets the CD image held in the host file `image` (a CUE or
// CloneCD sheet, or the image itself), a copy made as `copy_name` in
// `scratch` where DOSBox cannot read the form in place.
CdMount CdMountOf(const std::string& image, const std::string& copy_name,
                  host::ScratchFolder& scratch);

}  // namespace cmd

#endif  // DISKMENU_DOSBOX_CD_MOUNT_H_
