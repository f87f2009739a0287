// Any bytes as the Rock Ridge and Joliet parts of a CD image, read on their
// own: the first byte gives the length of one record's system use area,
// which follows; the rest are the image's blocks of 2048 bytes, where
// continuation areas are read. The same bytes are read as a Joliet
// identifier and as the root's system use area. A name may come out empty,
// but the reading must end after a bounded number of continuation areas,
// keep a name within its bound, and give Joliet names as valid UTF-8
// without their version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "volume/iso_extensions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;
  const std::size_t area_length = std::min<std::size_t>(static_cast<unsigned char>(bytes[0]),
                                                        bytes.size() - 1);
  const std::string_view area = bytes.substr(1, area_length);
  const std::string_view blocks = bytes.substr(1 + area_length);
  constexpr std::uint64_t kBlock = 2048;
  int reads = 0;
  volume::ContinuationReader read = [&](std::uint64_t block, std::uint64_t offset,
                                        std::uint64_t length, std::string& out) {
    ++reads;
    if (offset >= kBlock || length > kBlock - offset || block >= blocks.size() / kBlock + 1) {
      return false;
    }
    const std::uint64_t at = block * kBlock + offset;
    if (at > blocks.size()) return false;
    out = std::string(blocks.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(length)));
    return true;
  };
  const volume::RockRidge rr = volume::ReadRockRidge(area, read);
  // Every area is at most a block, and every entry at least 4 bytes.
  if (reads > 17 * static_cast<int>(kBlock / 4) || rr.name.size() > 1024) std::abort();

  const std::string joliet = volume::JolietName(bytes);
  if (!base::IsValidUtf8(joliet) || joliet.find(';') != std::string::npos) std::abort();
  if (volume::UsableLongName(joliet) &&
      (joliet.find('/') != std::string::npos || joliet == "." || joliet == "..")) {
    std::abort();
  }
  static_cast<void>(volume::SharingProtocolSkip(bytes));
  static_cast<void>(volume::IsJolietDescriptor(bytes));
  return 0;
}
