#include "volume/iso_image.h"

#include <algorithm>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "base/little_endian.h"
#include "host/cp437.h"
#include "volume/image_tree.h"

namespace volume {
namespace {

using base::LoadLe16;
using base::LoadLe32;

constexpr std::uint64_t kSector = 2048;
constexpr std::uint64_t kFirstDescriptor = 16;
constexpr int kMaxDescriptors = 64;
// A folder larger than this is read only this far (a CD's largest folders
// hold a few thousand names).
constexpr std::uint64_t kMaxFolderBytes = 4u << 20;


// The DOS name of a stored identifier: the version and a final "." dropped.
std::string DosName(std::string id) {
  std::size_t semicolon = id.find(';');
  if (semicolon != std::string::npos) id.erase(semicolon);
  if (!id.empty() && id.back() == '.') id.pop_back();
  return base::AsciiUpper(id);
}

base::Status FindPrimary(File& image, std::string& descriptor, std::uint32_t& block) {
  for (int i = 0; i < kMaxDescriptors; ++i) {
    std::string sector;
    if (!ReadImageBytes(image, (kFirstDescriptor + static_cast<std::uint64_t>(i)) * kSector,
                        kSector, sector).ok()) {
      return base::Status::Error(kNotAVolume);
    }
    if (sector.compare(1, 5, "CD001") != 0) return base::Status::Error(kNotAVolume);
    unsigned char type = static_cast<unsigned char>(sector[0]);
    if (type == 255) return base::Status::Error(kNotAVolume);
    if (type == 1) {
      block = LoadLe16(sector, 128);
      if (block != 512 && block != 1024 && block != 2048) return base::Status::Error(kNotAVolume);
      descriptor = std::move(sector);
      return {};
    }
  }
  return base::Status::Error(kNotAVolume);
}

class IsoVolume final : public ImageTree {
 public:
  IsoVolume(std::shared_ptr<File> image, std::uint32_t block, ImageEntry root)
      : image_(std::move(image)), block_(block), root_(std::move(root)) {}
  Kind kind() const override { return Kind::kCdImage; }

 protected:
  ImageEntry Root() const override { return root_; }

  base::Status ReadFolder(const ImageEntry& folder,
                          std::vector<ImageEntry>& entries) const override {
    entries.clear();
    std::uint64_t start = folder.location * block_;
    std::uint64_t length = std::min(folder.size, kMaxFolderBytes);
    if (start >= image_->size()) return base::Status::Error(kReadFault);
    length = std::min(length, image_->size() - start);
    std::string bytes;
    if (base::Status read = ReadImageBytes(*image_, start, static_cast<std::size_t>(length), bytes);
        !read.ok()) {
      return read;
    }
    std::size_t at = 0;
    while (at < bytes.size()) {
      unsigned char record = static_cast<unsigned char>(bytes[at]);
      if (record == 0) {
        // The rest of this sector is padding; records go on in the next.
        at = (at / kSector + 1) * kSector;
        continue;
      }
      std::size_t sector_end = (at / kSector + 1) * kSector;
      if (record < 34 || at + record > std::min(sector_end, bytes.size())) break;
      std::size_t name_length = static_cast<unsigned char>(bytes[at + 32]);
      if (33 + name_length > record) break;
      std::string id = bytes.substr(at + 33, name_length);
      unsigned char flags = static_cast<unsigned char>(bytes[at + 25]);
      std::uint64_t extent = LoadLe32(bytes, at + 2) + static_cast<unsigned char>(bytes[at + 1]);
      std::uint64_t size = LoadLe32(bytes, at + 10);
      at += record;
      if (id.empty() || id == std::string(1, '\0') || id == std::string(1, '\1')) continue;
      if (flags & 0x80) continue;  // a piece of a file of several extents
      std::string name = DosName(id);
      if (name.empty() || name.find('\0') != std::string::npos) continue;
      ImageEntry entry;
      entry.name = host::Cp437ToUtf8(name);
      entry.directory = (flags & 0x02) != 0;
      entry.hidden = (flags & 0x01) != 0;
      entry.location = extent;
      entry.size = size;
      entries.push_back(std::move(entry));
    }
    return {};
  }

  base::Result<std::unique_ptr<File>> OpenEntry(const ImageEntry& entry) const override {
    std::uint64_t start = entry.location * block_;
    if (start > image_->size() || entry.size > image_->size() - start) {
      return base::Status::Error(kReadFault);
    }
    return std::unique_ptr<File>(std::make_unique<RangeFile>(image_, start, entry.size));
  }

 private:
  std::shared_ptr<File> image_;
  std::uint64_t block_;
  ImageEntry root_;
};

}  // namespace

bool LooksLikeIso(File& image) {
  std::string sector;
  return ReadImageBytes(image, kFirstDescriptor * kSector, 6, sector).ok() &&
         sector.compare(1, 5, "CD001") == 0;
}

base::Result<std::unique_ptr<Volume>> OpenIsoImage(std::shared_ptr<File> image) {
  std::string descriptor;
  std::uint32_t block = 0;
  if (base::Status found = FindPrimary(*image, descriptor, block); !found.ok()) return found;
  // The root's own record sits in the descriptor at byte 156.
  if (static_cast<unsigned char>(descriptor[156]) < 34) return base::Status::Error(kNotAVolume);
  ImageEntry root;
  root.directory = true;
  root.location = LoadLe32(descriptor, 156 + 2);
  root.size = LoadLe32(descriptor, 156 + 10);
  return std::unique_ptr<Volume>(std::make_unique<IsoVolume>(std::move(image), block, root));
}

}  // namespace volume
