/*
 * Finds the partitions of a raw disk image and presents the FAT ones as a volume. A VHD footer is
 * cut off or refused first; then the partition table and the chain of logical partitions become a
 * list of byte ranges, and each range of a FAT type is probed for a real FAT volume. One such
 * volume is opened directly, while several become a flat, read-only disk with a file per
 * partition. If none is found, the reasons collected on the way are handed back. Ranges refer to
 * the shared image, so no partition is copied.
 */
#include "volume/hard_disk.h"

#include <algorithm>
#include <set>

#include "base/ascii.h"
#include "base/error_code.h"
#include "base/little_endian.h"
#include "volume/fat_image.h"
#include "volume/image_tree.h"

namespace volume {
namespace {

constexpr std::uint64_t kSector = 512;
// Four 16-byte slots from here end at 510, where the two signature bytes stand.
constexpr std::size_t kTable = 446;
constexpr int kMaxLogical = 128;

// VHD footers are big-endian, unlike the partition table. The step through unsigned char matters
// where char is signed: a byte of 80h or more would otherwise set the bits above it. The caller
// makes sure four bytes are there.
std::uint32_t Be32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<unsigned char>(b[at + 3]);
}

struct Slot {
  unsigned char boot = 0, type = 0;
  // The table stores 32-bit values; 64 bits here keep the later multiplication by 512 from
  // overflowing, as it would from 4 GB up.
  std::uint64_t first = 0, sectors = 0;  // in 512-byte sectors
};

// Returns false when the sector cannot be read or lacks its signature, and leaves the slots as
// they were. Used for the master boot record and for each extended boot record, which have the
// same form.
bool ReadTable(File& image, std::uint64_t at, Slot (&slots)[4]) {
  std::string sector;
  if (!ReadImageBytes(image, at, kSector, sector).ok() || sector.compare(510, 2, "\x55\xAA") != 0) {
    return false;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t e = kTable + 16 * i;
    slots[i].boot = static_cast<unsigned char>(sector[e]);
    slots[i].type = static_cast<unsigned char>(sector[e + 4]);
    slots[i].first = base::LoadLe32(sector, e + 8);
    slots[i].sectors = base::LoadLe32(sector, e + 12);
  }
  return true;
}

bool IsExtended(unsigned char type) { return type == 0x05 || type == 0x0F || type == 0x85; }
bool IsFat(unsigned char type) {
  // For example 16h becomes 06h. The type alone does not settle it: SummarizeFat still has to find
  // a FAT volume inside.
  switch (type & 0xEF) {  // 1xh: the same type hidden
    case 0x01: case 0x04: case 0x06: case 0x0B: case 0x0C: case 0x0E: return true;
    default: return false;
  }
}

// A place in the image in bytes, counted from the image's start. The length is what the table
// claims and may reach past the end until OpenPartitionedDisk cuts it.
struct Partition {
  int number = 0;
  bool logical = false;
  unsigned char type = 0;
  std::uint64_t offset = 0, bytes = 0;
};

// Lists primary partitions in slot order, then logical ones. The result is empty when sector 0
// holds no table.
std::vector<Partition> ReadPartitions(File& image) {
  std::vector<Partition> found;
  Slot primary[4];
  if (!ReadTable(image, 0, primary)) return found;
  for (int i = 0; i < 4; ++i) {
    const Slot& s = primary[i];
    // The boot flag has two valid values. A FAT boot sector ends in the same signature as a table,
    // and this check drops slots whose first byte is really something else.
    if (s.type == 0 || s.first == 0 || (s.boot != 0 && s.boot != 0x80)) continue;
    if (IsExtended(s.type)) continue;
    // The number is that of the slot, so an empty slot leaves a gap: a partition in the second
    // slot is 2 even when the first is empty.
    found.push_back({i + 1, false, s.type, s.first * kSector, s.sectors * kSector});
  }
  // The logical partitions, in the order their records chain.
  int number = 5;
  for (const Slot& s : primary) {
    if (!IsExtended(s.type) || s.first == 0) continue;
    const std::uint64_t extended = s.first;
    std::uint64_t record = extended;
    std::set<std::uint64_t> seen;
    // A chain that comes back to an earlier record ends here, and one that keeps finding new
    // records ends after 128.
    for (int n = 0; n < kMaxLogical && seen.insert(record).second; ++n) {
      Slot ebr[4];
      // A broken record ends the chain but keeps the partitions found before it.
      if (!ReadTable(image, record * kSector, ebr)) break;
      if (ebr[0].type != 0 && ebr[0].first != 0) {
        // The two offsets have different bases: a partition counts from its own record, the next
        // record from the start of the extended partition. With the extended partition at 1000, a
        // link of 500 leads to record 1500, and a partition at 63 there starts at 1563.
        found.push_back({number++, true, ebr[0].type, (record + ebr[0].first) * kSector,
                         ebr[0].sectors * kSector});
      }
      if (!IsExtended(ebr[1].type) || ebr[1].first == 0) break;
      record = extended + ebr[1].first;
    }
    break;  // a disk has one extended partition
  }
  return found;
}

std::string Hex(unsigned char v) {
  const char* digits = "0123456789ABCDEF";
  return std::string{digits[v >> 4], digits[v & 0x0F]} + "h";
}

// What a partition that is not read is, by name.
std::string NotRead(File& image, const Partition& p) {
  // The boot sector is asked before the type, because NTFS and exFAT both use type 07h. The type
  // decides when the sector is unreadable or has neither name.
  std::string boot;
  const bool has_boot = ReadImageBytes(image, p.offset, kSector, boot).ok();
  if (has_boot && boot.compare(3, 8, "NTFS    ") == 0) return "NTFS partition, not read";
  if (has_boot && boot.compare(3, 8, "EXFAT   ") == 0) return "exFAT partition, not read";
  switch (p.type) {
    case 0x07: return "NTFS or HPFS partition, not read";
    case 0x82: return "Linux swap partition, not read";
    case 0x83: return "Linux partition, not read";
    case 0xEE: return "GPT disk, not read";
    default: return "partition of type " + Hex(p.type) + ", not read";
  }
}

// Index i means the same partition in lines_ and parts_, so both must keep one order and length.
// The root is the sole folder.
class PartitionedDisk final : public Volume {
 public:
  PartitionedDisk(std::shared_ptr<File> image, std::vector<PartitionLine> lines,
                  std::vector<Partition> parts)
      : image_(std::move(image)), lines_(std::move(lines)), parts_(std::move(parts)) {}
  VolumeKind kind() const override { return VolumeKind::kDiskImage; }
  const std::vector<PartitionLine>& lines() const { return lines_; }

  base::Status List(std::string_view relative, std::vector<host::DirEntry>& entries) const override {
    // Cleared before the check, so a failed call leaves no old entries behind.
    entries.clear();
    if (!relative.empty()) return base::Status::Error(base::kPathNotFound);
    for (const PartitionLine& line : lines_) {
      host::DirEntry e;
      e.name = line.file;
      e.kind = host::EntryKind::kFile;
      entries.push_back(std::move(e));
    }
    return {};
  }
  base::Result<host::EntryKind> Stat(std::string_view relative) const override {
    if (relative.empty()) return host::EntryKind::kDirectory;
    if (Find(relative) >= 0) return host::EntryKind::kFile;
    // There are no folders below the root, so a missing name with a slash in it fails on its path
    // and one without fails as a file.
    return base::Status::Error(relative.find('/') == std::string_view::npos ? base::kFileNotFound
                                                                          : base::kPathNotFound);
  }
  // A partition keeps no date of its own.
  base::Result<std::int64_t> ModifiedTime(std::string_view relative) const override {
    // Asked first so that a missing name reports its error and not the -1 that stands for no date.
    base::Result<host::EntryKind> kind = Stat(relative);
    if (!kind.ok()) return kind.status();
    return std::int64_t{-1};
  }
  base::Result<std::unique_ptr<File>> Open(std::string_view relative) const override {
    if (relative.empty()) return base::Status::Error(base::kAccessDenied);
    const int i = Find(relative);
    if (i < 0) return base::Status::Error(base::kFileNotFound);
    const Partition& p = parts_[static_cast<std::size_t>(i)];
    // Offset 0 of this file is the partition's boot sector, so it reads as a disk image in its own
    // right.
    return std::unique_ptr<File>(std::make_unique<RangeFile>(image_, p.offset, p.bytes));
  }
  base::Status MakeDirectory(std::string_view) const override {
    return base::Status::Error(kWriteProtected);
  }

 private:
  int Find(std::string_view relative) const {
    // The stored names are in capitals, so "part3.img" finds PART3.IMG.
    const std::string upper = base::AsciiUpper(relative);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].file == upper) return static_cast<int>(i);
    }
    return -1;
  }
  std::shared_ptr<File> image_;
  std::vector<PartitionLine> lines_;
  std::vector<Partition> parts_;
};

}  // namespace

base::Result<std::shared_ptr<File>> StripVhdFooter(std::shared_ptr<File> image, std::string* why) {
  const std::uint64_t size = image->size();
  std::string footer;
  // Two sectors at least, so that something is left of the disk once the footer is gone.
  if (size >= 2 * kSector && ReadImageBytes(*image, size - kSector, kSector, footer).ok() &&
      footer.compare(0, 8, "conectix") == 0) {
    const std::uint32_t type = Be32(footer, 60);
    // Type 2 is a fixed disk, whose data runs from the start up to the footer. Type 3 is reported
    // as dynamic and other values as differencing.
    if (type == 2) {
      return std::shared_ptr<File>(std::make_shared<RangeFile>(image, 0, size - kSector));
    }
    if (why) *why = type == 3 ? "dynamic VHD, not read" : "differencing VHD, not read";
    return base::Status::Error(kNotAVolume);
  }
  // A dynamic VHD keeps a copy of its footer at the start.
  std::string head;
  // Catches a dynamic VHD whose last sector is not a footer, such as one cut short.
  if (ReadImageBytes(*image, 0, 8, head).ok() && head == "conectix") {
    if (why) *why = "dynamic VHD, not read";
    return base::Status::Error(kNotAVolume);
  }
  return image;
}

// Partitions of other kinds count too, so a disk with just a Linux partition gives true. An
// extended partition without logical ones gives false.
bool HasPartitionTable(File& image) { return !ReadPartitions(image).empty(); }

base::Result<std::unique_ptr<Volume>> OpenPartitionedDisk(std::shared_ptr<File> image,
                                                          std::string* why) {
  std::vector<Partition> all = ReadPartitions(*image);
  std::vector<Partition> fat;
  std::vector<PartitionLine> lines;
  std::string reasons;
  // Keeps a reason once: three Linux partitions give one "Linux partition, not read".
  auto add_reason = [&](const std::string& r) {
    if (reasons.find(r) == std::string::npos) reasons += (reasons.empty() ? "" : "; ") + r;
  };
  for (Partition p : all) {
    // This test must come before the subtraction below, which is unsigned and would wrap for an
    // offset past the end.
    if (p.offset >= image->size()) {
      add_reason("partition " + std::to_string(p.number) + " lies past the image's end");
      continue;
    }
    // An image cut short still offers the part of the partition it holds.
    p.bytes = std::min(p.bytes, image->size() - p.offset);
    if (!IsFat(p.type)) {
      add_reason(NotRead(*image, p));
      continue;
    }
    auto range = std::make_shared<RangeFile>(image, p.offset, p.bytes);
    std::string fat_why;
    base::Result<FatSummary> summary = SummarizeFat(*range, &fat_why);
    if (!summary.ok()) {
      add_reason(fat_why.empty() ? "partition " + std::to_string(p.number) + " (type " +
                                       Hex(p.type) + ") holds no FAT volume"
                                 : fat_why);
      continue;
    }
    PartitionLine line;
    line.file = "PART" + std::to_string(p.number) + ".IMG";
    line.number = p.number;
    line.fat_bits = summary->fat_bits;
    line.bytes = p.bytes;
    line.label = summary->label;
    // Pushed together with the partition below, which keeps the two lists in step.
    lines.push_back(line);
    fat.push_back(p);
  }
  if (lines.empty()) {
    if (why) *why = reasons;
    return base::Status::Error(kNotAVolume);
  }
  // DOS's letters: the first primary FAT partition, the logical ones, then
  // the other primary ones.
  char letter = 'C';
  // Holds indexes in lettering order, while the lines stay in table order. With partitions 1, 3, 5
  // and 6 it becomes 0, 2, 3, 1, so 1 gets C, 5 gets D, 6 gets E and 3 gets F.
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < fat.size(); ++i) {
    if (!fat[i].logical) {
      order.push_back(i);
      break;
    }
  }
  for (std::size_t i = 0; i < fat.size(); ++i) {
    if (fat[i].logical) order.push_back(i);
  }
  for (std::size_t i = 0; i < fat.size(); ++i) {
    if (std::find(order.begin(), order.end(), i) == order.end()) order.push_back(i);
  }
  // Letters run out after Z; later partitions get 0, which PartitionName leaves out.
  for (std::size_t i : order) lines[i].letter = letter <= 'Z' ? letter++ : 0;
  // The volume returned here is not a PartitionedDisk, so DescribePartitions gives an empty list
  // for it.
  if (lines.size() == 1) {
    return OpenFatImage(std::make_shared<RangeFile>(image, fat[0].offset, fat[0].bytes));
  }
  return std::unique_ptr<Volume>(
      std::make_unique<PartitionedDisk>(std::move(image), std::move(lines), std::move(fat)));
}

std::vector<PartitionLine> DescribePartitions(const Volume& volume) {
  const auto* disk = dynamic_cast<const PartitionedDisk*>(&volume);
  return disk ? disk->lines() : std::vector<PartitionLine>();
}

std::string PartitionName(const PartitionLine& line) {
  std::string name = "Partition " + std::to_string(line.number);
  if (line.letter) name += std::string(" (") + line.letter + ":)";
  return name;
}

std::string PartitionSummary(const PartitionLine& line) {
  // Adding half a megabyte rounds to the nearest one: 46,080,000 bytes are 43.9 MB and show as 44
  // MB. Less than 512 KB rounds to 0 and is shown in KB; from 10240 MB on the size is in GB.
  const std::uint64_t mb = (line.bytes + (1u << 19)) >> 20;
  std::string size = mb >= 10240 ? std::to_string((mb + 512) / 1024) + " GB"
                     : mb >= 1   ? std::to_string(mb) + " MB"
                                 : std::to_string((line.bytes + 512) / 1024) + " KB";
  std::string text = "FAT" + std::to_string(line.fat_bits) + ", " + size;
  if (!line.label.empty()) text += ", label " + line.label;
  return text;
}

}  // namespace volume
