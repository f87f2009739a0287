#include "volume/fat_image.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/ascii.h"
#include "base/dos_time.h"
#include "base/little_endian.h"
#include "base/cp437.h"
#include "volume/image_tree.h"

namespace volume {
namespace {

using base::LoadLe16;
using base::LoadLe32;

constexpr std::size_t kEntryBytes = 32;
// DOS keeps at most this many entries in one folder; a damaged chain that
// runs on is not read further.
constexpr std::size_t kMaxFolderEntries = 65536;
constexpr std::uint64_t kRootLocation = 0;  // FAT's own number for the root
// FAT32's table is read in pages of this many bytes, a few kept at once.
constexpr std::size_t kFatPage = 4096;
constexpr std::size_t kMaxFatPages = 64;
constexpr std::uint32_t kFat32Mask = 0x0FFFFFFF;


// The formats of the floppies DOS 1 wrote without a parameter block, told
// apart by size and media byte, with the layout DOS gave each.
struct EarlyFloppy {
  std::uint64_t bytes;
  std::uint8_t media;
  std::uint32_t cluster_sectors, root_entries, total_sectors, fat_sectors;
};
constexpr EarlyFloppy kEarlyFloppies[] = {
    {163840, 0xFE, 1, 64, 320, 1},    // 160 KB: 1 side, 8 sectors a track
    {184320, 0xFC, 1, 64, 360, 2},    // 180 KB: 1 side, 9 sectors
    {327680, 0xFF, 2, 112, 640, 1},   // 320 KB: 2 sides, 8 sectors
    {368640, 0xFD, 2, 112, 720, 2},   // 360 KB: 2 sides, 9 sectors
    {737280, 0xF9, 2, 112, 1440, 3},  // 720 KB
    {1228800, 0xF9, 1, 224, 2400, 7}, // 1.2 MB
    {1474560, 0xF0, 1, 224, 2880, 9}, // 1.44 MB
    {2949120, 0xF0, 2, 240, 5760, 9}, // 2.88 MB
};

bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Works out the counts that follow from the sizes; false when they make
// no FAT volume.
bool Complete(FatLayout& l) {
  std::uint64_t root_sectors =
      (static_cast<std::uint64_t>(l.root_entries) * kEntryBytes + l.sector_bytes - 1) /
      l.sector_bytes;
  std::uint64_t data_start = l.reserved_sectors +
                             static_cast<std::uint64_t>(l.fat_count) * l.fat_sectors +
                             root_sectors;
  if (data_start >= l.total_sectors) return false;
  std::uint64_t clusters = (l.total_sectors - data_start) / l.cluster_sectors;
  if (clusters == 0) return false;
  if (l.fat_bits != 32) {
    if (clusters >= 65525) return false;  // a FAT16 block cannot count them
    l.fat_bits = clusters < 4085 ? 12 : 16;
  }
  // A FAT too small for the clusters describes only those it has room for.
  std::uint64_t fat_entries =
      static_cast<std::uint64_t>(l.fat_sectors) * l.sector_bytes * 8 /
      static_cast<std::uint64_t>(l.fat_bits);  // 12, 16 or 32, set above
  if (fat_entries < 3) return false;
  clusters = std::min<std::uint64_t>({clusters, fat_entries - 2, kFat32Mask - 16});
  l.clusters = static_cast<std::uint32_t>(clusters);
  return true;
}

// The parameter block of a boot sector, when it is a valid one; *why says
// what is wrong with a FAT32 one.
bool ParseParameterBlock(const std::string& sector, std::uint64_t base, FatLayout& l,
                         std::string* why) {
  l = FatLayout();
  l.base = base;
  l.sector_bytes = LoadLe16(sector, 11);
  l.cluster_sectors = static_cast<unsigned char>(sector[13]);
  l.reserved_sectors = LoadLe16(sector, 14);
  l.fat_count = static_cast<unsigned char>(sector[16]);
  l.root_entries = LoadLe16(sector, 17);
  l.total_sectors = LoadLe16(sector, 19);
  if (l.total_sectors == 0) l.total_sectors = LoadLe32(sector, 32);
  l.media = static_cast<unsigned char>(sector[21]);
  l.fat_sectors = LoadLe16(sector, 22);
  if (l.sector_bytes < 128 || l.sector_bytes > 4096 || !PowerOfTwo(l.sector_bytes)) {
    return false;
  }
  if (!PowerOfTwo(l.cluster_sectors) || l.reserved_sectors == 0 || l.fat_count == 0 ||
      l.fat_count > 4 || l.media < 0xF0) {
    return false;
  }
  if (l.root_entries == 0 && l.fat_sectors == 0) {
    // FAT32's extended block: the FAT's size, the mirroring flags, the
    // version and the root folder's cluster.
    auto refuse = [&](const std::string& reason) {
      if (why) *why = "FAT32: " + reason;
      return false;
    };
    l.fat_bits = 32;
    l.fat_sectors = LoadLe32(sector, 36);
    const std::uint16_t flags = LoadLe16(sector, 40);
    if (flags & 0x80) l.active_fat = flags & 0x0F;
    if (LoadLe16(sector, 42) != 0) {
      return refuse("version " + std::to_string(static_cast<unsigned char>(sector[43])) + "." +
                    std::to_string(static_cast<unsigned char>(sector[42])) +
                    " of the file system is not read");
    }
    if (l.fat_sectors == 0) return refuse("the parameter block gives no FAT size");
    if (l.active_fat >= l.fat_count) return refuse("the FAT in use is not on the disk");
    l.root_cluster = LoadLe32(sector, 44) & kFat32Mask;
    if (!Complete(l)) return refuse("the parameter block leaves no room for clusters");
    if (l.root_cluster < 2 || l.root_cluster > l.clusters + 1) {
      return refuse("the root folder's cluster " + std::to_string(l.root_cluster) +
                    " lies outside the disk");
    }
    return true;
  }
  if (l.root_entries == 0 || l.fat_sectors == 0) return false;
  return Complete(l);
}

base::Status FindLayout(File& image, FatLayout& layout, std::string* why) {
  std::string sector;
  if (int err = ReadImageBytes(image, 0, 512, sector).error()) {
    return base::Status::Error(err == kReadFault ? kNotAVolume : err);
  }
  if (ParseParameterBlock(sector, 0, layout, why)) return {};

  std::string fat_start;
  if (ReadImageBytes(image, 512, 3, fat_start).ok()) {
    for (const EarlyFloppy& f : kEarlyFloppies) {
      if (image.size() != f.bytes || static_cast<unsigned char>(fat_start[0]) != f.media ||
          fat_start.substr(1) != "\xFF\xFF") {
        continue;
      }
      layout = FatLayout();
      layout.sector_bytes = 512;
      layout.cluster_sectors = f.cluster_sectors;
      layout.reserved_sectors = 1;
      layout.fat_count = 2;
      layout.root_entries = f.root_entries;
      layout.total_sectors = f.total_sectors;
      layout.fat_sectors = f.fat_sectors;
      layout.media = f.media;
      layout.from_parameter_block = false;
      if (Complete(layout)) return {};
    }
  }
  return base::Status::Error(kNotAVolume);
}

class FatVolume;

// A file: the clusters of its chain, worked out when it is opened.
class ClusterFile final : public File {
 public:
  ClusterFile(std::shared_ptr<File> image, const FatLayout& layout,
              std::vector<std::uint32_t> chain, std::uint64_t size)
      : image_(std::move(image)), layout_(layout), chain_(std::move(chain)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    const std::uint64_t cluster_bytes =
        static_cast<std::uint64_t>(layout_.cluster_sectors) * layout_.sector_bytes;
    std::size_t done = 0;
    while (done < n) {
      std::uint64_t at = offset + done;
      std::uint64_t index = at / cluster_bytes;
      std::uint64_t within = at % cluster_bytes;
      std::size_t piece =
          static_cast<std::size_t>(std::min<std::uint64_t>(n - done, cluster_bytes - within));
      base::Result<std::size_t> got = image_->ReadAt(ClusterOffset(chain_[index]) + within,
                                                     static_cast<char*>(buffer) + done, piece);
      if (!got.ok()) return got;
      if (*got < piece) return base::Status::Error(kReadFault);  // image cut short
      done += piece;
    }
    return n;
  }

 private:
  std::uint64_t ClusterOffset(std::uint32_t cluster) const;
  std::shared_ptr<File> image_;
  FatLayout layout_;
  std::vector<std::uint32_t> chain_;
  std::uint64_t size_;
};

std::uint64_t DataStart(const FatLayout& l) {
  std::uint64_t root_sectors =
      (static_cast<std::uint64_t>(l.root_entries) * kEntryBytes + l.sector_bytes - 1) /
      l.sector_bytes;
  return l.base + (l.reserved_sectors + static_cast<std::uint64_t>(l.fat_count) * l.fat_sectors +
                   root_sectors) * l.sector_bytes;
}

std::uint64_t ClusterFile::ClusterOffset(std::uint32_t cluster) const {
  return DataStart(layout_) + static_cast<std::uint64_t>(cluster - 2) *
                                  layout_.cluster_sectors * layout_.sector_bytes;
}

class FatVolume final : public ImageTree {
 public:
  FatVolume(std::shared_ptr<File> image, const FatLayout& layout, std::string fat)
      : image_(std::move(image)), layout_(layout), fat_(std::move(fat)) {}
  VolumeKind kind() const override { return VolumeKind::kDiskImage; }

 protected:
  ImageEntry Root() const override {
    ImageEntry root;
    root.directory = true;
    root.location = layout_.fat_bits == 32 ? layout_.root_cluster : kRootLocation;
    return root;
  }

  base::Status ReadFolder(const ImageEntry& folder,
                          std::vector<ImageEntry>& entries) const override {
    entries.clear();
    if (folder.location == kRootLocation) {
      std::string bytes;
      std::uint64_t root_start = DataStart(layout_) -
          ((static_cast<std::uint64_t>(layout_.root_entries) * kEntryBytes +
            layout_.sector_bytes - 1) / layout_.sector_bytes) * layout_.sector_bytes;
      base::Status read =
          ReadImageBytes(*image_, root_start, layout_.root_entries * kEntryBytes, bytes);
      if (!read.ok()) return read;
      ParseEntries(bytes, layout_.fat_bits == 32, entries);
      return {};
    }
    // A sub-folder: its chain as far as it can be followed, since a folder
    // has no size of its own.
    std::vector<std::uint32_t> chain;
    Chain(static_cast<std::uint32_t>(folder.location), 0, chain);
    if (chain.empty()) return base::Status::Error(kReadFault);
    const std::size_t cluster_bytes =
        static_cast<std::size_t>(layout_.cluster_sectors) * layout_.sector_bytes;
    std::string bytes;
    for (std::uint32_t cluster : chain) {
      if (bytes.size() >= kMaxFolderEntries * kEntryBytes) break;
      std::string piece;
      const std::uint64_t at =
          DataStart(layout_) + static_cast<std::uint64_t>(cluster - 2) * cluster_bytes;
      if (!ReadImageBytes(*image_, at, cluster_bytes, piece).ok()) {
        break;
      }
      bytes += piece;
      if (!ParseEntries(piece, layout_.fat_bits == 32, entries)) break;
    }
    return base::Status::FromNumber(bytes.empty() ? kReadFault : 0);
  }

  base::Result<std::unique_ptr<File>> OpenEntry(const ImageEntry& entry) const override {
    const std::uint64_t cluster_bytes =
        static_cast<std::uint64_t>(layout_.cluster_sectors) * layout_.sector_bytes;
    const std::uint64_t needed = (entry.size + cluster_bytes - 1) / cluster_bytes;
    std::vector<std::uint32_t> chain;
    if (needed > 0) {
      if (needed > layout_.clusters) return base::Status::Error(kReadFault);
      if (!Chain(static_cast<std::uint32_t>(entry.location), needed, chain)) {
        return base::Status::Error(kReadFault);
      }
      if (chain.size() < needed) return base::Status::Error(kReadFault);
    }
    return std::unique_ptr<File>(
        std::make_unique<ClusterFile>(image_, layout_, std::move(chain), entry.size));
  }

 private:
  std::uint32_t Next(std::uint32_t cluster) const {
    if (layout_.fat_bits == 32) return Fat32Entry(cluster);
    if (layout_.fat_bits == 12) {
      std::size_t at = static_cast<std::size_t>(cluster) * 3 / 2;
      std::uint16_t pair = LoadLe16(fat_, at);
      return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
    }
    return LoadLe16(fat_, static_cast<std::size_t>(cluster) * 2);
  }

  // The chain from first: up to `limit` clusters (0: to its end). False
  // when it leaves the disk, runs into a bad or free cluster, or meets a
  // cluster twice before it ends; chain then holds the clusters before.
  bool Chain(std::uint32_t first, std::uint64_t limit, std::vector<std::uint32_t>& chain) const {
    const std::uint32_t end_mark = layout_.fat_bits == 12   ? 0xFF8
                                   : layout_.fat_bits == 16 ? 0xFFF8
                                                            : 0x0FFFFFF8;
    const std::uint32_t last = layout_.clusters + 1;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t cluster = first;
    for (;;) {
      if (cluster < 2 || cluster > last || !seen.insert(cluster).second) return false;
      chain.push_back(cluster);
      if (limit != 0 && chain.size() == limit) return true;
      cluster = Next(cluster);
      if (cluster >= end_mark) return true;
    }
  }

  // Adds the entries of a run of folder bytes; false at the end mark.
  static bool ParseEntries(const std::string& bytes, bool fat32, std::vector<ImageEntry>& entries) {
    for (std::size_t at = 0; at + kEntryBytes <= bytes.size(); at += kEntryBytes) {
      std::string raw = bytes.substr(at, kEntryBytes);
      unsigned char first = static_cast<unsigned char>(raw[0]);
      unsigned char attributes = static_cast<unsigned char>(raw[11]);
      if (first == 0x00) return false;
      if (first == 0xE5 || first == '.') continue;  // deleted, "." and ".."
      if ((attributes & 0x0F) == 0x0F || (attributes & 0x08)) continue;
      if (first == 0x05) raw[0] = static_cast<char>(0xE5);  // stored as 05h
      std::string base = raw.substr(0, 8), extension = raw.substr(8, 3);
      base.erase(base.find_last_not_of(' ') + 1);
      extension.erase(extension.find_last_not_of(' ') + 1);
      if (base.empty()) continue;
      if (base.find('\0') != std::string::npos ||
          extension.find('\0') != std::string::npos) {
        continue;
      }
      ImageEntry entry;
      entry.name = base::Cp437ToUtf8(extension.empty() ? base : base + "." + extension);
      entry.directory = (attributes & 0x10) != 0;
      entry.hidden = (attributes & 0x06) != 0;
      entry.location = LoadLe16(raw, 26);
      if (fat32) entry.location |= static_cast<std::uint64_t>(LoadLe16(raw, 20)) << 16;
      entry.size = entry.directory ? 0 : LoadLe32(raw, 28);
      entry.mtime = base::UnixTimeFromDos(LoadLe16(raw, 24), LoadLe16(raw, 22));
      entries.push_back(std::move(entry));
    }
    return true;
  }

  // A FAT32 entry, from the page of the table that holds it (read when
  // first needed); a page that cannot be read gives a free entry, which
  // ends the chain as damaged.
  std::uint32_t Fat32Entry(std::uint32_t cluster) const {
    const std::uint64_t at = static_cast<std::uint64_t>(cluster) * 4;
    const std::uint64_t page = at / kFatPage;
    std::lock_guard<std::mutex> lock(pages_mutex_);
    auto it = pages_.find(page);
    if (it == pages_.end()) {
      const std::uint64_t table =
          layout_.base + (static_cast<std::uint64_t>(layout_.reserved_sectors) +
                          static_cast<std::uint64_t>(layout_.active_fat) * layout_.fat_sectors) *
                             layout_.sector_bytes;
      const std::uint64_t table_bytes =
          static_cast<std::uint64_t>(layout_.fat_sectors) * layout_.sector_bytes;
      const std::uint64_t begin = page * kFatPage;
      if (begin >= table_bytes) return 0;
      std::string bytes;
      const auto length =
          static_cast<std::size_t>(std::min<std::uint64_t>(kFatPage, table_bytes - begin));
      if (!ReadImageBytes(*image_, table + begin, length, bytes).ok()) return 0;
      if (pages_.size() >= kMaxFatPages) pages_.clear();
      it = pages_.emplace(page, std::move(bytes)).first;
    }
    const std::size_t within = static_cast<std::size_t>(at % kFatPage);
    if (within + 4 > it->second.size()) return 0;
    return LoadLe32(it->second, within) & kFat32Mask;
  }

  std::shared_ptr<File> image_;
  FatLayout layout_;
  std::string fat_;  // FAT12/16: the first copy of the FAT, as much as the clusters use
  mutable std::mutex pages_mutex_;
  mutable std::map<std::uint64_t, std::string> pages_;  // FAT32: pages read so far
};

}  // namespace

base::Status ReadFatLayout(File& image, FatLayout& layout, std::string* why) {
  return FindLayout(image, layout, why);
}

base::Result<std::unique_ptr<Volume>> OpenFatImage(std::shared_ptr<File> image) {
  FatLayout layout;
  if (base::Status found = FindLayout(*image, layout, nullptr); !found.ok()) return found;
  std::string fat;
  if (layout.fat_bits != 32) {
    // The entries of every cluster, plus the two reserved ones, and a byte
    // to spare for the last FAT12 pair.
    std::size_t fat_bytes = (static_cast<std::size_t>(layout.clusters) + 2) *
                                static_cast<std::size_t>(layout.fat_bits) / 8 + 2;
    std::uint64_t fat_start = layout.base + static_cast<std::uint64_t>(layout.reserved_sectors) *
                                                layout.sector_bytes;
    if (int err = ReadImageBytes(*image, fat_start, fat_bytes, fat).error()) {
      return base::Status::Error(err == kReadFault ? kNotAVolume : err);
    }
  }
  return std::unique_ptr<Volume>(
      std::make_unique<FatVolume>(std::move(image), layout, std::move(fat)));
}

base::Result<FatSummary> SummarizeFat(File& image, std::string* why) {
  FatLayout layout;
  if (base::Status found = FindLayout(image, layout, why); !found.ok()) return found;
  FatSummary summary;
  summary.fat_bits = layout.fat_bits;
  // The label entry among the root folder's first entries.
  const std::uint64_t cluster_bytes =
      static_cast<std::uint64_t>(layout.cluster_sectors) * layout.sector_bytes;
  std::uint64_t at = 0, length = 0;
  if (layout.fat_bits == 32) {
    at = DataStart(layout) + static_cast<std::uint64_t>(layout.root_cluster - 2) * cluster_bytes;
    length = cluster_bytes;
  } else {
    length = static_cast<std::uint64_t>(layout.root_entries) * kEntryBytes;
    at = DataStart(layout) - ((length + layout.sector_bytes - 1) / layout.sector_bytes) *
                                 layout.sector_bytes;
  }
  std::string root;
  if (ReadImageBytes(image, at, static_cast<std::size_t>(std::min<std::uint64_t>(length, 16384)),
                     root).ok()) {
    for (std::size_t e = 0; e + kEntryBytes <= root.size(); e += kEntryBytes) {
      const auto first = static_cast<unsigned char>(root[e]);
      const auto attributes = static_cast<unsigned char>(root[e + 11]);
      if (first == 0) break;
      if (first == 0xE5 || (attributes & 0x0F) == 0x0F || !(attributes & 0x08)) continue;
      summary.label = root.substr(e, 11);
      break;
    }
  }
  if (summary.label.empty() && layout.from_parameter_block) {
    // The boot sector's copy, behind the extended boot signature 29h.
    std::string boot;
    const std::size_t signature = layout.fat_bits == 32 ? 66 : 38;
    if (ReadImageBytes(image, 0, 512, boot).ok() && boot[signature] == 0x29) {
      summary.label = boot.substr(signature + 5, 11);
      if (summary.label == "NO NAME    ") summary.label.clear();
    }
  }
  summary.label.erase(summary.label.find_last_not_of(' ') + 1);
  summary.label = base::Cp437ToUtf8(summary.label);
  return summary;
}

}  // namespace volume
