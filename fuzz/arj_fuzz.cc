// The ARJ header reader and member decoders over any bytes. The first byte
// chooses: even, the rest is an archive image whose members are all
// decoded; odd, the rest after two size bytes is the packed data of one
// member of the method (0 to 4) the first byte names, so that every decoder
// sees arbitrary data and not only what survives a header CRC. Neither may
// crash, loop, write past the declared size, or report a member whole when
// it did not produce exactly that size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/archive_input.h"
#include "archive/arj.h"
#include "archive/arj_decode.h"

namespace {

void DecodeChecked(int method, std::string_view packed, std::uint64_t size) {
  std::uint64_t produced = 0;
  base::MemoryInput input(packed);
  // A small buffer, so that the reader is refilled inside bit fields too.
  base::InputReader reader(input, 0, packed.size(), 7);
  const base::DecodeStatus status =
      archives::DecodeArjData(method, reader, size, [&](std::string_view piece) {
        if (piece.empty() || piece.size() > 256 * 1024) std::abort();  // the window
        produced += piece.size();
        if (produced > size) std::abort();
        return true;
      });
  if (status == base::DecodeStatus::kOk && produced != size) std::abort();
  if (status == base::DecodeStatus::kStopped) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 1) == 0) {
    archives::ArjArchive archive;
    base::MemoryInput input(rest);
    const base::ReadStatus read = archives::ReadArjArchive(input, &archive);
    if (!read.ok() && read.words().empty()) std::abort();
    for (const archives::ArjEntry& entry : archive.entries) {
      if (entry.data_offset > rest.size() ||
          rest.size() - entry.data_offset < entry.packed_size) {
        std::abort();
      }
      if (entry.size <= (16u << 20)) {
        DecodeChecked(entry.method,
                      rest.substr(static_cast<std::size_t>(entry.data_offset), entry.packed_size),
                      entry.size);
      }
    }
    return 0;
  }
  if (rest.size() < 2) return 0;
  const int method = (data[0] >> 1) % 5;
  // Up to about 1 MB declared.
  const std::uint64_t declared =
      (static_cast<std::uint64_t>(static_cast<std::uint8_t>(rest[0])) |
       static_cast<std::uint64_t>(static_cast<std::uint8_t>(rest[1])) << 8) * 16;
  DecodeChecked(method, rest.substr(2), declared);
  return 0;
}
