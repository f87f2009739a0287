// The ARC directory reader and member decoders over any bytes. The first
// byte chooses: even, the rest is an archive image whose members are all
// decoded; odd, the rest after two size bytes is the packed data of one
// member of the method the first byte names, so that every decoder sees
// arbitrary data and not only what survives a header check. Neither may
// crash, loop, or hand back anything but exactly the declared size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/arc.h"

namespace {

void DecodeChecked(std::string_view image, const archives::ArcEntry& entry) {
  std::string out;
  const base::DecodeStatus status = archives::DecodeArcEntry(image, entry, out);
  if (status.ok() ? out.size() != entry.size : (!out.empty() || status.why().empty())) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    const archives::ArcDirectory dir = archives::ReadArcDirectory(rest);
    const std::vector<archives::ArcEntry> entries = dir.entries;
    if (!dir.status.ok() && dir.status.words().empty()) std::abort();
    for (const archives::ArcEntry& entry : entries) {
      if (entry.data_offset + entry.packed_size > rest.size()) std::abort();
      if (entry.size <= (16u << 20)) DecodeChecked(rest, entry);
    }
    return 0;
  }
  if (rest.size() < 2) return 0;
  archives::ArcEntry entry;
  entry.name = "FUZZ";
  entry.method = 1 + (data[0] >> 1) % 9;
  entry.size = static_cast<std::uint8_t>(rest[0]) | static_cast<std::uint8_t>(rest[1]) << 8;
  entry.data_offset = 2;
  entry.packed_size = static_cast<std::uint32_t>(rest.size() - 2);
  DecodeChecked(rest, entry);
  return 0;
}
