// For tests: ZIP archives built in memory, member by member, with the
// layout a test needs to show a fault: stored or deflated data, the central
// directory in another order than the local headers, an end record whose
// counts say what the test wants (65,535 members in FFFFh, no ZIP64 record).
#ifndef DISKMENU_TEST_SUPPORT_ZIP_IMAGE_H_
#define DISKMENU_TEST_SUPPORT_ZIP_IMAGE_H_

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct ZipImageMember {
  std::string name;
  std::string data;  // unpacked
  bool deflate = false;
  // With packed given: the member's method and flags, its data as given.
  std::string packed;
  unsigned method = 0;
  unsigned flags = 0;
};

struct ZipImageOptions {
  bool reverse_directory = false;  // central entries in reverse order
  long count = -1;                 // the end record's counts; -1: the members'
};

inline std::string ZipLe16(unsigned v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}
inline std::string ZipLe32(std::uint32_t v) { return ZipLe16(v & 0xFFFF) + ZipLe16(v >> 16); }

// Raw deflate (no zlib header) of data at level 9.
inline std::string RawDeflate(const std::string& data) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&s, static_cast<uLong>(data.size())) + 16, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

// Local headers and data, then the central directory and its end record.
inline std::string BuildZipImage(const std::vector<ZipImageMember>& members,
                                 const ZipImageOptions& options = {}) {
  std::string image;
  std::vector<std::string> entries;
  for (const ZipImageMember& m : members) {
    const std::uint32_t offset = static_cast<std::uint32_t>(image.size());
    const std::string packed = !m.packed.empty() ? m.packed : m.deflate ? RawDeflate(m.data) : m.data;
    const unsigned method = !m.packed.empty() ? m.method : m.deflate ? 8 : 0;
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(m.data.data()), static_cast<uInt>(m.data.size())));
    const std::string common = ZipLe16(m.flags) + ZipLe16(method) + ZipLe16(0) +
                               ZipLe16(0x5A21) + ZipLe32(crc) +
                               ZipLe32(static_cast<std::uint32_t>(packed.size())) +
                               ZipLe32(static_cast<std::uint32_t>(m.data.size())) +
                               ZipLe16(static_cast<unsigned>(m.name.size()));
    image += ZipLe32(0x04034b50) + ZipLe16(20) + common + ZipLe16(0) + m.name + packed;
    entries.push_back(ZipLe32(0x02014b50) + ZipLe16(20) + ZipLe16(20) + common + ZipLe16(0) +
                      ZipLe16(0) + ZipLe16(0) + ZipLe16(0) + ZipLe32(0) + ZipLe32(offset) +
                      m.name);
  }
  if (options.reverse_directory) std::reverse(entries.begin(), entries.end());
  const std::uint32_t cd_offset = static_cast<std::uint32_t>(image.size());
  for (const std::string& entry : entries) image += entry;
  const unsigned count =
      static_cast<unsigned>(options.count >= 0 ? options.count : static_cast<long>(members.size()));
  image += ZipLe32(0x06054b50) + ZipLe16(0) + ZipLe16(0) + ZipLe16(count) + ZipLe16(count) +
           ZipLe32(static_cast<std::uint32_t>(image.size() - cd_offset)) + ZipLe32(cd_offset) +
           ZipLe16(0);
  return image;
}

}  // namespace test_support

#endif  // DISKMENU_TEST_SUPPORT_ZIP_IMAGE_H_
