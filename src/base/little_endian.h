// Little-endian numbers in archive headers and disk structures, read from a
// byte string at an offset; the caller makes sure the bytes are there.
#ifndef DISKMENU_BASE_LITTLE_ENDIAN_H_
#define DISKMENU_BASE_LITTLE_ENDIAN_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace base {

inline std::uint16_t LoadLe16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1]) << 8);
}

inline std::uint32_t LoadLe32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(LoadLe16(bytes, at)) |
         static_cast<std::uint32_t>(LoadLe16(bytes, at + 2)) << 16;
}

inline std::uint64_t LoadLe64(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint64_t>(LoadLe32(bytes, at)) |
         static_cast<std::uint64_t>(LoadLe32(bytes, at + 4)) << 32;
}

}  // namespace base

#endif  // DISKMENU_BASE_LITTLE_ENDIAN_H_
