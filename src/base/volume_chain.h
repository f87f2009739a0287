// The volumes of an archive spread over several files (GAME.ARJ, GAME.A01,
// ...; GAME.Z01, ..., GAME.ZIP) read as one input: their bytes one after
// the other, in order. A reader that knows the volumes (where each begins)
// walks them through the volume's own range; one that does not sees one
// long archive.
#ifndef DISKMENU_BASE_VOLUME_CHAIN_H_
#define DISKMENU_BASE_VOLUME_CHAIN_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/archive_input.h"

namespace base {

class VolumeChain final : public ArchiveInput {
 public:
  // One volume: its name for messages (as the user would look for it) and
  // its bytes.
  struct Volume {
    std::string name;
    std::shared_ptr<ArchiveInput> input;
  };

  // `volumes` in order, the first the archive the user named. `missing`:
  // the name of the volume that should follow the last one and was not
  // found (the user stopped the search), "" when the chain is whole as far
  // as its finder knows.
  explicit VolumeChain(std::vector<Volume> volumes, std::string missing = "");

  std::uint64_t size() const override { return size_; }
  Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

  std::size_t count() const { return volumes_.size(); }
  const Volume& volume(std::size_t index) const { return volumes_[index]; }
  // Offset of volume `index`'s first byte in the chain; count() gives size().
  std::uint64_t start(std::size_t index) const { return starts_[index]; }
  const std::string& missing() const { return missing_; }

 private:
  std::vector<Volume> volumes_;
  std::vector<std::uint64_t> starts_;  // count() + 1 entries
  std::uint64_t size_ = 0;
  std::string missing_;
};

}  // namespace base

#endif  // DISKMENU_BASE_VOLUME_CHAIN_H_
