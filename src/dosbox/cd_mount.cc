#include "dosbox/cd_mount.h"

#include <memory>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "base/error_code.h"
#include "host/fs_beneath.h"
#include "volume/cd_sectors.h"
#include "volume/clone_cd.h"
#include "volume/cue_sheet.h"
#include "volume/iso_image.h"
#include "volume/nrg_image.h"
#include "volume/volume.h"

namespace cmd {
namespace {

// The most a CUE or CloneCD sheet is read of: sheets are a few lines.
constexpr std::size_t kLongestSheet = 1 << 16;

// Whether DOSBox reads the file as it stands: an ISO, or raw 2352-byte
// sectors from LBA 0 at its first byte.
bool ReadInPlace(volume::File& image) {
  if (volume::LooksLikeIso(image)) return true;
  volume::CdTrack track;
  return volume::FindRawTrack(image, track) && track.start == 0 && track.pitch == 2352;
}

// The data track DOSBox cannot read in place: raw sectors of another pitch
// or after a stored pregap, or the track a Nero footer places.
std::optional<volume::CdTrack> TrackToCopy(volume::File& image) {
  volume::CdTrack track;
  if (volume::FindRawTrack(image, track)) return track;
  if (volume::HasNrgFooter(image)) {
    std::string why;
    base::Result<volume::CdTrack> nrg = volume::FindNrgTrack(image, &why);
    if (nrg.ok()) return *nrg;
  }
  return std::nullopt;
}

// The host path of the file named `name` without regard to case in the
// folder of `beside`, as the sheet readers find it; "" when there is none.
std::string FileBeside(const std::string& beside, const std::string& name) {
  const std::size_t slash = beside.rfind('/');
  const std::string folder = slash == 0 ? "/" : beside.substr(0, slash);
  std::vector<host::DirEntry> entries;
  if (!host::ListDirectory(folder, "", entries).ok()) return "";
  for (const host::DirEntry& entry : entries) {
    if (entry.kind == host::EntryKind::kFile && base::EqualsIgnoringAsciiCase(entry.name, name)) {
      return folder + (folder == "/" ? "" : "/") + entry.name;
    }
  }
  return "";
}

// The track of `image` copied into the scratch folder as an ISO.
CdMount CopyTrack(std::shared_ptr<volume::File> image, const volume::CdTrack& track,
                  const std::string& copy_name, host::ScratchFolder& scratch) {
  volume::CdTrackFile data(std::move(image), track);
  const std::string copy = scratch.File(copy_name);
  const base::Status copied = copy.empty() ? base::Status::Error(base::kNotEnoughMemory)
                                           : host::CopyInputToNewFile(data, copy);
  if (!copied.ok()) {
    return {"", "", false,
            "its data track could not be copied (" + base::DosErrorText(copied.error()) + ")"};
  }
  return {copy, "-t iso", true, ""};
}

// The image file itself (or the IMG of a CloneCD sheet): in place, or its
// track copied.
CdMount ImageMount(const std::string& path, const std::string& copy_name,
                   host::ScratchFolder& scratch) {
  base::Result<std::shared_ptr<volume::File>> image = volume::OpenHostFile(path);
  if (!image.ok() || ReadInPlace(**image)) return {path, "-t iso"};
  if (std::optional<volume::CdTrack> track = TrackToCopy(**image)) {
    return CopyTrack(*image, *track, copy_name, scratch);
  }
  return {path, "-t iso"};
}

}  // namespace

CdMount CdMountOf(const std::string& image, const std::string& copy_name,
                  host::ScratchFolder& scratch) {
  const std::optional<std::string> text = host::ReadShortFile(image, kLongestSheet);
  if (text && volume::LooksLikeCloneCdControl(*text)) {
    const std::size_t slash = image.rfind('/');
    const std::size_t dot = image.rfind('.');
    const std::string stem =
        image.substr(slash + 1, dot != std::string::npos && dot > slash ? dot - slash - 1
                                                                        : std::string::npos);
    const std::string img = FileBeside(image, stem + ".img");
    if (!img.empty()) return ImageMount(img, copy_name, scratch);
    return {image, "-t iso"};
  }
  if (text && volume::LooksLikeCueSheet(*text)) {
    const std::vector<std::string> files = volume::CueSheetFiles(*text);
    const std::string bin = files.empty() ? "" : FileBeside(image, files.front());
    base::Result<std::shared_ptr<volume::File>> data =
        bin.empty() ? base::Result<std::shared_ptr<volume::File>>(base::Status::Error(2))
                    : volume::OpenHostFile(bin);
    // A BIN DOSBox reads in place, or one of no raw sectors (2048-byte
    // ones): DOSBox reads the sheet with its tracks.
    if (!data.ok() || ReadInPlace(**data)) return {image, "-t cdrom"};
    if (std::optional<volume::CdTrack> track = TrackToCopy(**data)) {
      return CopyTrack(*data, *track, copy_name, scratch);
    }
    return {image, "-t cdrom"};
  }
  return ImageMount(image, copy_name, scratch);
}

}  // namespace cmd
