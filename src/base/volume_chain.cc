#include "base/volume_chain.h"

#include <algorithm>

namespace base {

VolumeChain::VolumeChain(std::vector<Volume> volumes, std::string missing)
    : volumes_(std::move(volumes)), missing_(std::move(missing)) {
  starts_.reserve(volumes_.size() + 1);
  for (const Volume& v : volumes_) {
    starts_.push_back(size_);
    size_ += v.input->size();
  }
  starts_.push_back(size_);
}

Result<std::size_t> VolumeChain::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset >= size_ || n == 0) return std::size_t{0};
  // The volume that holds `offset`: the last whose start is at or before it.
  std::size_t index = static_cast<std::size_t>(
      std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin() - 1);
  std::size_t done = 0;
  auto* out = static_cast<char*>(buffer);
  while (done < n && index < volumes_.size()) {
    const std::uint64_t at = offset + done - starts_[index];
    const std::uint64_t left = starts_[index + 1] - starts_[index] - at;
    if (left == 0) {
      ++index;
      continue;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n - done, left));
    Result<std::size_t> got = volumes_[index].input->ReadAt(at, out + done, want);
    if (!got.ok()) return got.status();
    if (*got == 0) break;  // the volume is shorter than it was
    done += *got;
  }
  return done;
}

}  // namespace base
