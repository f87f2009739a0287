// Ways to cut a byte stream into the pieces a reader may get it in: one
// byte at a time, or pieces of lengths drawn from a seed.
#ifndef DISKMENU_FUZZ_SPLIT_H_
#define DISKMENU_FUZZ_SPLIT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fuzz {

// Pieces of 0 to 2 * mean bytes (mean at least 1; empty pieces included, as
// a read may bring nothing), chosen by a small xorshift generator from seed.
inline std::vector<std::string_view> SplitBySeed(std::string_view bytes, std::uint32_t seed,
                                                 std::size_t mean = 4) {
  if (mean == 0) mean = 1;
  std::vector<std::string_view> pieces;
  std::uint32_t state = seed * 2654435761u + 1;
  while (!bytes.empty()) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const std::size_t length = state % (2 * mean + 1);
    pieces.push_back(bytes.substr(0, length));
    bytes.remove_prefix(pieces.back().size());
  }
  return pieces;
}

inline std::vector<std::string_view> SplitBytes(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  for (std::size_t i = 0; i < bytes.size(); ++i) pieces.push_back(bytes.substr(i, 1));
  return pieces;
}

}  // namespace fuzz

#endif  // DISKMENU_FUZZ_SPLIT_H_
