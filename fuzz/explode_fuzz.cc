// The implode expander over any bytes. The first byte is the low byte of the
// general purpose flags (bits 1 and 2 count), the next two give the declared
// size (times 16, up to about 1 MB); the rest is the compressed data. It must
// not crash, loop, or produce more than the declared size, and kOk must mean
// exactly that size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/zip/explode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint16_t flags = data[0];
  const std::uint64_t declared = (std::uint64_t{data[1]} | std::uint64_t{data[2]} << 8) * 16;
  std::string_view in(reinterpret_cast<const char*>(data + 3), size - 3);
  std::string out;
  const base::DecodeStatus status = zip::Explode(in, flags, declared, out);
  if (out.size() > declared) std::abort();
  if (status == base::DecodeStatus::kOk && out.size() != declared) std::abort();
  return 0;
}
