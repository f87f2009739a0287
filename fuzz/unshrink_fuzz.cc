// The shrink expander over any bytes. The first two bytes give the declared
// size (times 16, up to about 1 MB); the rest is the compressed data. It must
// not crash, loop, or produce more than the declared size, and kOk must mean
// exactly that size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/zip/unshrink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t declared = (std::uint64_t{data[0]} | std::uint64_t{data[1]} << 8) * 16;
  std::string_view in(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string out;
  const base::DecodeStatus status = zip::Unshrink(in, declared, out);
  if (out.size() > declared) std::abort();
  if (status == base::DecodeStatus::kOk && out.size() != declared) std::abort();
  return 0;
}
