/*
 * Turns an image whose sectors carry sync, headers and error codes into a plain file of 2048-byte
 * sectors that an ISO 9660 reader can use. A CdTrack carries the geometry, which FindRawTrack can
 * derive from the sync patterns and headers of the image itself. OpenCdTrack joins image and track
 * in a CdTrackFile, checks that view for ISO 9660 and hands it to OpenIsoImage; reads of the view
 * go through ReadAt, which maps logical offsets to raw ones.
 */
#include "volume/cd_sectors.h"

#include <algorithm>
#include <cstring>

#include "volume/image_tree.h"
#include "volume/iso_image.h"

namespace volume {
namespace {

constexpr char kSync[12] = {'\0',   '\xFF', '\xFF', '\xFF', '\xFF', '\xFF',
                            '\xFF', '\xFF', '\xFF', '\xFF', '\xFF', '\0'};
// Raw sectors read at once by one read of the image.
constexpr std::uint64_t kBatch = 32;
constexpr std::uint64_t kPregap = 150;

int FromBcd(unsigned char v) { return (v >> 4) * 10 + (v & 0x0F); }

// The LBA a raw sector's header gives (minute, second, frame in BCD, from
// 00:02:00 for LBA 0), or nullopt when the header holds no such address.
bool HeaderLba(const std::string& header, std::int64_t& lba) {
  // Both halves of a byte must be decimal digits; otherwise 1Ah would decode to 20, the same as a
  // real 20h.
  for (int i = 0; i < 3; ++i) {
    const auto v = static_cast<unsigned char>(header[static_cast<std::size_t>(i)]);
    if ((v >> 4) > 9 || (v & 0x0F) > 9) return false;
  }
  const int m = FromBcd(static_cast<unsigned char>(header[0]));
  const int s = FromBcd(static_cast<unsigned char>(header[1]));
  const int f = FromBcd(static_cast<unsigned char>(header[2]));
  if (s > 59 || f > 74) return false;
  // Signed, so that pregap addresses come out negative: 00:01:74 is 149 - 150 = -1.
  lba = (static_cast<std::int64_t>(m) * 60 + s) * 75 + f - static_cast<std::int64_t>(kPregap);
  return true;
}

}  // namespace

std::uint32_t CdDataOffset(std::uint32_t pitch, int mode) {
  if (pitch == kCdSector) return 0;
  if (pitch == 2336) return 8;
  return mode == 2 ? 24 : 16;
}

base::Result<std::size_t> CdTrackFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset >= size()) return 0;
  // From here on offset + n stays within the view. With n at 0 the loop is never entered, so
  // offset + n - 1 below cannot wrap.
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size() - offset));
  char* out = static_cast<char*>(buffer);
  std::string raw;
  std::size_t done = 0;
  while (done < n) {
    const std::uint64_t at = offset + done;
    const std::uint64_t first = at / kCdSector;
    const std::uint64_t last = (offset + n - 1) / kCdSector;
    // For offset 2000 and n 100 the sectors are 0 and 1, so count is 2. The copy loop then takes
    // 48 bytes from the end of sector 0 and 52 from the start of sector 1.
    const std::uint64_t count = std::min(kBatch, last - first + 1);
    // One read for a run of raw sectors, from the first one's data to the
    // last one's.
    const std::uint64_t from = track_.start + first * track_.pitch + track_.data;
    const std::size_t span =
        static_cast<std::size_t>((count - 1) * track_.pitch + kCdSector);
    if (base::Status read = ReadImageBytes(*image_, from, span, raw); !read.ok()) return read;
    for (std::uint64_t k = 0; k < count && done < n; ++k) {
      const std::uint64_t within = (offset + done) % kCdSector;
      const std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(n - done, kCdSector - within));
      std::memcpy(out + done, raw.data() + k * track_.pitch + within, piece);
      done += piece;
    }
  }
  return n;
}

bool HasSyncAt(File& image, std::uint64_t at) {
  std::string bytes;
  return ReadImageBytes(image, at, sizeof kSync, bytes).ok() &&
         std::memcmp(bytes.data(), kSync, sizeof kSync) == 0;
}

bool FindRawTrack(File& image, CdTrack& track) {
  if (!HasSyncAt(image, 0)) return false;
  for (std::uint32_t pitch : {2352u, 2448u}) {
    if (!HasSyncAt(image, pitch)) continue;
    // Sectors before LBA 0 (a stored pregap) say so in their headers,
    // when two headers in a row agree.
    std::string h0, h1;
    std::uint64_t skip = 0;
    std::int64_t lba0 = 0, lba1 = 0;
    if (ReadImageBytes(image, 12, 4, h0).ok() && ReadImageBytes(image, pitch + 12, 4, h1).ok() &&
        HeaderLba(h0, lba0) && HeaderLba(h1, lba1) && lba1 == lba0 + 1 && lba0 < 0 &&
        lba0 >= -static_cast<std::int64_t>(kPregap)) {
      // A first header of 00:00:00 gives LBA -150, so 150 sectors are skipped and, at pitch 2352,
      // LBA 0 starts at byte 352800.
      skip = static_cast<std::uint64_t>(-lba0);
    }
    const std::uint64_t start = skip * pitch;
    if (start >= image.size()) continue;
    std::string mode;
    // ISO 9660 puts its first volume descriptor in sector 16; byte 15 of that raw sector is the
    // mode.
    const std::uint64_t descriptor = start + 16 * static_cast<std::uint64_t>(pitch);
    if (!ReadImageBytes(image, descriptor + 15, 1, mode).ok()) continue;
    // The track is written once the checks have passed, so a false result leaves the caller's
    // value untouched.
    track.start = start;
    track.pitch = pitch;
    track.data = CdDataOffset(pitch, mode[0] == 2 ? 2 : 1);
    track.sectors = (image.size() - start) / pitch;
    return true;
  }
  return false;
}

base::Result<std::unique_ptr<Volume>> OpenCdTrack(std::shared_ptr<File> image,
                                                  const CdTrack& track, std::string* why) {
  auto view = std::make_shared<CdTrackFile>(std::move(image), track);
  if (!LooksLikeIso(*view)) {
    if (why) *why = "CD image: its data track holds no ISO 9660 file system";
    return base::Status::Error(kNotAVolume);
  }
  return OpenIsoImage(std::move(view));
}

}  // namespace volume
