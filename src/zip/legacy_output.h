// Output helpers shared by the pre-deflate ZIP decoders (shrink, reduce,
// implode). None of those streams marks its end: each decoder stops at the
// size the member header declares, and never writes past it.
#ifndef DISKMENU_ZIP_LEGACY_OUTPUT_H_
#define DISKMENU_ZIP_LEGACY_OUTPUT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cmd {

// How much of the declared size a decoder reserves before it starts: a
// damaged or hostile header may declare gigabytes, so beyond this the output
// grows only with what the data really produces.
inline constexpr std::uint64_t kInitialReserve = std::uint64_t{1} << 20;

// Empties `out` and reserves room for up to `size` bytes, at most
// kInitialReserve.
inline void StartOutput(std::string& out, std::uint64_t size) {
  out.clear();
  out.reserve(static_cast<std::size_t>(std::min(size, kInitialReserve)));
}

// Appends `length` bytes copied from `distance` (>= 1) bytes back, byte by
// byte so that a copy may overlap what it writes. Where that lies before the
// first byte the copy yields zeros, as the original expanders' zero-filled
// windows did. Stops at `size` bytes in all.
inline void AppendRepeat(std::string& out, std::uint64_t distance, std::uint64_t length,
                         std::uint64_t size) {
  length = std::min(length, size - out.size());
  if (length == 0) return;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(length));  // the new bytes start as zeros
  char* const p = out.data();
  std::size_t i = 0;
  if (distance > at) i = static_cast<std::size_t>(std::min(length, distance - at));
  for (; i < length; ++i) p[at + i] = p[at + i - distance];
}

}  // namespace cmd

#endif  // DISKMENU_ZIP_LEGACY_OUTPUT_H_
