#include "volume/iso_image.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/little_endian.h"
#include "base/cp437.h"
#include "volume/image_tree.h"
#include "volume/iso_extensions.h"
#include "volume/iso_time.h"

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

// The descriptors the volume reads: the primary one, and the Joliet
// supplementary one when the image has it.
struct Descriptors {
  std::string primary;
  std::string joliet;
  std::uint32_t block = 0;
};

base::Status FindDescriptors(File& image, Descriptors& found) {
  for (int i = 0; i < kMaxDescriptors; ++i) {
    std::string sector;
    if (!ReadImageBytes(image, (kFirstDescriptor + static_cast<std::uint64_t>(i)) * kSector,
                        kSector, sector).ok()) {
      break;
    }
    if (sector.compare(1, 5, "CD001") != 0) break;
    unsigned char type = static_cast<unsigned char>(sector[0]);
    if (type == 255) break;
    if (type == 1 && found.primary.empty()) {
      found.block = LoadLe16(sector, 128);
      if (found.block != 512 && found.block != 1024 && found.block != 2048) {
        return base::Status::Error(kNotAVolume);
      }
      found.primary = std::move(sector);
    } else if (type == 2 && found.joliet.empty() && IsJolietDescriptor(sector) &&
               LoadLe16(sector, 128) == LoadLe16(found.primary.empty() ? sector : found.primary, 128)) {
      found.joliet = std::move(sector);
    }
  }
  return found.primary.empty() ? base::Status::Error(kNotAVolume) : base::Status();
}

// One directory record as stored.
struct Record {
  std::string id;
  std::string system_use;
  unsigned char flags = 0;
  std::uint64_t extent = 0;
  std::uint64_t size = 0;
  std::int64_t mtime = -1;  // the recording date, Unix time
};

constexpr unsigned char kHidden = 0x01;
constexpr unsigned char kDirectory = 0x02;
constexpr unsigned char kAssociated = 0x04;
constexpr unsigned char kMoreExtents = 0x80;

// The records of a folder's bytes, "." first when it is there. A record
// that breaks its sector ends the list.
std::vector<Record> ParseRecords(const std::string& bytes) {
  std::vector<Record> records;
  std::size_t at = 0;
  while (at < bytes.size()) {
    unsigned char length = static_cast<unsigned char>(bytes[at]);
    if (length == 0) {
      // The rest of this sector is padding; records go on in the next.
      at = (at / kSector + 1) * kSector;
      continue;
    }
    std::size_t sector_end = (at / kSector + 1) * kSector;
    if (length < 34 || at + length > std::min(sector_end, bytes.size())) break;
    std::size_t name_length = static_cast<unsigned char>(bytes[at + 32]);
    if (33 + name_length > length) break;
    Record record;
    record.id = bytes.substr(at + 33, name_length);
    // The system use area follows the name and a pad byte after a name of
    // even length.
    std::size_t use = 33 + name_length + (name_length % 2 == 0 ? 1 : 0);
    if (use < length) record.system_use = bytes.substr(at + use, length - use);
    record.flags = static_cast<unsigned char>(bytes[at + 25]);
    record.extent = LoadLe32(bytes, at + 2) + static_cast<unsigned char>(bytes[at + 1]);
    record.size = LoadLe32(bytes, at + 10);
    record.mtime = IsoRecordTime(std::string_view(bytes).substr(at + 18, 7));
    records.push_back(std::move(record));
    at += length;
  }
  return records;
}

bool IsDot(const std::string& id) { return id == std::string(1, '\0'); }
bool IsDotDot(const std::string& id) { return id == std::string(1, '\1'); }

// The records of the folder at a block of `image`; a size of 0 is learnt
// from the folder's own "." record.
base::Status ReadFolderRecords(File& image, std::uint64_t block, std::uint64_t location,
                               std::uint64_t size, std::vector<Record>& records) {
  records.clear();
  std::uint64_t start = location * block;
  if (start >= image.size()) return base::Status::Error(kReadFault);
  if (size == 0) {
    std::string first;
    const auto head_length =
        static_cast<std::size_t>(std::min<std::uint64_t>(kSector, image.size() - start));
    if (base::Status read = ReadImageBytes(image, start, head_length, first); !read.ok()) {
      return read;
    }
    std::vector<Record> head = ParseRecords(first);
    if (head.empty() || !IsDot(head[0].id)) return base::Status::Error(kReadFault);
    size = head[0].size;
  }
  std::uint64_t length = std::min({size, kMaxFolderBytes, image.size() - start});
  std::string bytes;
  if (base::Status read = ReadImageBytes(image, start, static_cast<std::size_t>(length), bytes);
      !read.ok()) {
    return read;
  }
  records = ParseRecords(bytes);
  return {};
}

class IsoVolume final : public ImageTree {
 public:
  IsoVolume(std::shared_ptr<File> image, std::uint32_t block, ImageEntry root,
            std::optional<std::size_t> rock_ridge_skip)
      : image_(std::move(image)), block_(block), root_(std::move(root)),
        rock_ridge_skip_(rock_ridge_skip) {}
  VolumeKind kind() const override { return VolumeKind::kCdImage; }

  base::Status ReadRecords(std::uint64_t location, std::uint64_t size,
                           std::vector<Record>& records) const {
    return ReadFolderRecords(*image_, block_, location, size, records);
  }

 protected:
  ImageEntry Root() const override { return root_; }

  base::Status ReadFolder(const ImageEntry& folder,
                          std::vector<ImageEntry>& entries) const override {
    entries.clear();
    std::vector<Record> records;
    if (base::Status read = ReadRecords(folder.location, folder.size, records); !read.ok()) {
      return read;
    }
    std::map<std::uint64_t, std::string> blocks;  // continuation areas read so far
    for (const Record& record : records) {
      std::optional<ImageEntry> entry = EntryOf(record, blocks);
      if (entry) entries.push_back(std::move(*entry));
    }
    // Without Rock Ridge, the Joliet tree gives the long names; a Joliet
    // folder that cannot be read leaves the primary names.
    std::vector<Record> joliet;
    if (!rock_ridge_skip_ && folder.alternate != 0 &&
        ReadRecords(folder.alternate, 0, joliet).ok()) {
      TakeJolietNames(joliet, entries);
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
  // The entry of a primary record, with its Rock Ridge name; nullopt for
  // records that name no entry of the folder.
  std::optional<ImageEntry> EntryOf(const Record& record,
                                    std::map<std::uint64_t, std::string>& blocks) const {
    if (record.id.empty() || IsDot(record.id) || IsDotDot(record.id)) return std::nullopt;
    if (record.flags & (kMoreExtents | kAssociated)) return std::nullopt;
    std::string name = DosName(record.id);
    if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
    ImageEntry entry;
    entry.name = base::Cp437ToUtf8(name);
    entry.directory = (record.flags & kDirectory) != 0;
    entry.hidden = (record.flags & kHidden) != 0;
    entry.location = record.extent;
    entry.size = record.size;
    entry.mtime = record.mtime;
    if (rock_ridge_skip_) {
      std::string_view use = record.system_use;
      use.remove_prefix(std::min(use.size(), *rock_ridge_skip_));
      RockRidge rr = ReadRockRidge(use, [&](std::uint64_t block, std::uint64_t offset,
                                            std::uint64_t length, std::string& out) {
        return ReadContinuation(block, offset, length, blocks, out);
      });
      if (rr.relocated) return std::nullopt;  // shown where its CL stands
      if (rr.child_link) {
        entry.directory = true;
        entry.location = *rr.child_link;
        entry.size = 0;
      }
      if (rr.modified) entry.mtime = *rr.modified;
      TakeLongName(rr.name, entry);
    }
    return entry;
  }

  bool ReadContinuation(std::uint64_t block, std::uint64_t offset, std::uint64_t length,
                        std::map<std::uint64_t, std::string>& blocks, std::string& out) const {
    if (offset >= block_ || length > block_ - offset) return false;
    auto it = blocks.find(block);
    if (it == blocks.end()) {
      std::string bytes;
      if (block > image_->size() / block_ || !ReadImageBytes(*image_, block * block_, block_, bytes).ok()) {
        return false;
      }
      it = blocks.emplace(block, std::move(bytes)).first;
    }
    out = it->second.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
    return true;
  }

  // The Joliet records' names given to the primary entries they stand
  // for: a file by its extent and size, a folder by the same name or, for
  // the folders left, in order. The records are indexed once (files by
  // extent and size, folders by upper-cased name), so a folder of many
  // entries pairs in time linear in its size.
  static void TakeJolietNames(const std::vector<Record>& joliet, std::vector<ImageEntry>& entries) {
    // Each usable record's name, decoded once; records that name no entry
    // are left out.
    struct Candidate {
      std::string name;
      bool directory = false;
      bool used = false;
    };
    std::vector<Candidate> candidates(joliet.size());
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<std::size_t>> files;
    std::unordered_map<std::string, std::vector<std::size_t>> folders;
    std::vector<std::size_t> folder_order;
    for (std::size_t j = joliet.size(); j-- > 0;) {  // last first: each list ends with the first
      const Record& r = joliet[j];
      if (r.id.empty() || IsDot(r.id) || IsDotDot(r.id) || (r.flags & (kMoreExtents | kAssociated))) {
        candidates[j].used = true;
        continue;
      }
      candidates[j].name = JolietName(r.id);
      candidates[j].directory = (r.flags & kDirectory) != 0;
      if (candidates[j].directory) {
        folders[base::AsciiUpper(candidates[j].name)].push_back(j);
      } else {
        files[{r.extent, r.size}].push_back(j);
      }
    }
    for (std::size_t j = 0; j < joliet.size(); ++j) {
      if (candidates[j].directory) folder_order.push_back(j);
    }
    auto take = [&](ImageEntry& entry, std::size_t j) {
      candidates[j].used = true;
      if (entry.directory) entry.alternate = joliet[j].extent;
      TakeLongName(candidates[j].name, entry);
    };
    // The first record of a list not yet taken, or nullopt.
    auto first_free = [&](std::vector<std::size_t>& list) -> std::optional<std::size_t> {
      while (!list.empty() && candidates[list.back()].used) list.pop_back();
      if (list.empty()) return std::nullopt;
      return list.back();
    };
    std::vector<ImageEntry*> folders_left;
    for (ImageEntry& entry : entries) {
      std::optional<std::size_t> j;
      if (entry.directory) {
        if (auto it = folders.find(entry.name); it != folders.end()) j = first_free(it->second);
      } else if (auto it = files.find({entry.location, entry.size}); it != files.end()) {
        j = first_free(it->second);
      }
      if (j) {
        take(entry, *j);
      } else if (entry.directory) {
        folders_left.push_back(&entry);
      }
    }
    std::size_t next = 0;
    for (ImageEntry* entry : folders_left) {
      while (next < folder_order.size() && candidates[folder_order[next]].used) ++next;
      if (next == folder_order.size()) break;
      take(*entry, folder_order[next]);
    }
  }

  // A long name that the host can show becomes the entry's name; the
  // primary name stays as its short name.
  static void TakeLongName(const std::string& long_name, ImageEntry& entry) {
    if (!UsableLongName(long_name) || long_name == entry.name) return;
    entry.short_name = std::move(entry.name);
    entry.name = long_name;
  }

  std::shared_ptr<File> image_;
  std::uint64_t block_;
  ImageEntry root_;
  std::optional<std::size_t> rock_ridge_skip_;
};

}  // namespace

bool LooksLikeIso(File& image) {
  std::string sector;
  return ReadImageBytes(image, kFirstDescriptor * kSector, 6, sector).ok() &&
         sector.compare(1, 5, "CD001") == 0;
}

base::Result<std::unique_ptr<Volume>> OpenIsoImage(std::shared_ptr<File> image) {
  Descriptors found;
  if (base::Status status = FindDescriptors(*image, found); !status.ok()) return status;
  // The root's own record sits in each descriptor at byte 156.
  if (static_cast<unsigned char>(found.primary[156]) < 34) return base::Status::Error(kNotAVolume);
  ImageEntry root;
  root.directory = true;
  root.location = LoadLe32(found.primary, 156 + 2);
  root.size = LoadLe32(found.primary, 156 + 10);
  if (!found.joliet.empty() && static_cast<unsigned char>(found.joliet[156]) >= 34) {
    root.alternate = LoadLe32(found.joliet, 156 + 2);
  }
  // Rock Ridge announces itself by an SP entry in the root's "." record.
  std::vector<Record> top;
  std::optional<std::size_t> rock_ridge_skip;
  if (ReadFolderRecords(*image, found.block, root.location, root.size, top).ok() &&
      !top.empty() && IsDot(top[0].id)) {
    rock_ridge_skip = SharingProtocolSkip(top[0].system_use);
  }
  return std::unique_ptr<Volume>(
      std::make_unique<IsoVolume>(std::move(image), found.block, root, rock_ridge_skip));
}

}  // namespace volume
