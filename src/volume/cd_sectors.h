// The data track of a CD image kept in raw sectors, read as the 2048-byte
// sectors its ISO 9660 file system addresses. A raw sector is 2352 bytes
// (12 of sync, 4 of header, then Mode 1's 2048 of data or Mode 2's 8 of
// subheader and 2048 of form 1 data, then error codes), 2448 with 96 bytes
// of subchannel after it, or 2336 (Mode 2 without sync and header). The
// sectors are read in place: logical sector n is the data of raw sector n
// of the track, nothing is converted or copied out first.
#ifndef DISKMENU_VOLUME_CD_SECTORS_H_
#define DISKMENU_VOLUME_CD_SECTORS_H_

#include <cstdint>
#include <memory>
#include <string>

#include "volume/volume.h"

namespace volume {

inline constexpr std::uint32_t kCdSector = 2048;

// Where a data track's sectors lie in its file.
struct CdTrack {
  std::uint64_t start = 0;          // offset of the raw sector of LBA 0
  std::uint32_t pitch = kCdSector;  // bytes from one raw sector to the next
  std::uint32_t data = 0;           // offset of the 2048 data bytes in one
  std::uint64_t sectors = 0;        // sectors of the track in the file
};

// The data offset of a raw sector of `pitch` bytes whose header (bytes
// 12-15, or the subheader of a 2336-byte one) says `mode`: 16 for Mode 1,
// 24 for Mode 2, 8 for 2336-byte sectors; 0 for 2048.
std::uint32_t CdDataOffset(std::uint32_t pitch, int mode);

// The logical 2048-byte view of a track; a read past the file's end is
// damage (error 30).
class CdTrackFile final : public File {
 public:
  CdTrackFile(std::shared_ptr<File> image, const CdTrack& track)
      : image_(std::move(image)), track_(track) {}
  std::uint64_t size() const override { return track_.sectors * kCdSector; }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  std::shared_ptr<File> image_;
  CdTrack track_;
};

// Whether the bytes at `at` of the image open a raw sector: 00, ten FFh, 00.
bool HasSyncAt(File& image, std::uint64_t at);

// A file of raw sectors without a sheet (a BIN without its CUE, an MDF, a
// CloneCD IMG): told by the sync pattern that opens each sector, its pitch
// (2352 or 2448) by where the next one stands, its mode by the header of
// the sector holding the volume descriptor. A file whose first sectors are
// the 150 of a pregap (their headers say so) has LBA 0 after them. False
// when the file does not begin with raw sectors.
bool FindRawTrack(File& image, CdTrack& track);

// The ISO 9660 volume of a data track; fails with 11 (and *why) when the
// track holds none.
base::Result<std::unique_ptr<Volume>> OpenCdTrack(std::shared_ptr<File> image,
                                                  const CdTrack& track, std::string* why);

}  // namespace volume

#endif  // DISKMENU_VOLUME_CD_SECTORS_H_
