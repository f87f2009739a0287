// The part that every read-only volume inside a file shares: walking a path
// through folders read from the image, one folder at a time, and refusing
// writes. Each kind supplies its root, how a folder's entries are read and
// how a file is opened.
//
// A damaged or hostile image may hold a folder entry that points back at
// itself or at a folder above it (a loop), or several entries that point at
// one folder (32 levels of folders that each name the next one twice make
// 2^32 paths in a few sectors). A folder is reached through one entry only:
// the first that names it among the folders read (the folders on the way
// are read before it, so a walk from the root takes its first path). Any
// other entry for it is left out of listings and paths (its kind is kOther,
// which the DOS view hides), so every walk over the tree reads each folder
// once. On top of that the entries of all the folders read are counted: a
// volume yields kMaxVolumeEntries at most, and reading a folder past them
// fails with base::kTooManyEntries.
#ifndef DISKMENU_VOLUME_IMAGE_TREE_H_
#define DISKMENU_VOLUME_IMAGE_TREE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "volume/volume.h"

namespace volume {

// The entries a volume inside a file yields in all its folders at most;
// an image that needs more (a CD's largest hold some hundred thousand)
// is refused past this count with "too many entries".
inline constexpr std::size_t kMaxVolumeEntries = 1'000'000;

// One entry of a folder inside an image.
struct ImageEntry {
  // The name List gives and paths use: the name the host shows for the
  // entry (a CD's long name), else its 8.3 name; CP437 as UTF-8.
  std::string name;
  // The 8.3 name the image also keeps for an entry with a long name (a CD
  // entry's primary name), or "".
  std::string short_name;
  bool directory = false;
  bool hidden = false;          // hidden or system
  std::uint64_t location = 0;   // where the kind finds its data
  std::uint64_t alternate = 0;  // a second place the kind reads for it, or 0
  std::uint64_t size = 0;       // bytes of a file
  std::int64_t mtime = -1;      // Unix time of its last change; -1 when not kept
};

// A read-only slice [offset, offset + size) of a larger file.
class RangeFile final : public File {
 public:
  RangeFile(std::shared_ptr<File> image, std::uint64_t offset, std::uint64_t size)
      : image_(std::move(image)), offset_(offset), size_(size) {}
  std::uint64_t size() const override { return size_; }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  std::shared_ptr<File> image_;
  std::uint64_t offset_, size_;
};

// Reads the n bytes at offset that the image's own structures place there
// into out (base::ReadExact). An image that ends first is damaged: that
// fails with kReadFault; a read that fails, with its DOS error.
base::Status ReadImageBytes(File& image, std::uint64_t offset, std::size_t n, std::string& out);

class ImageTree : public Volume {
 public:
  base::Status List(std::string_view relative,
                    std::vector<host::DirEntry>& entries) const override;
  base::Result<host::EntryKind> Stat(std::string_view relative) const override;
  base::Result<std::int64_t> ModifiedTime(std::string_view relative) const override;
  base::Result<std::unique_ptr<File>> Open(std::string_view relative) const override;
  base::Status MakeDirectory(std::string_view relative) const override;

  // The count of entries past which folders are refused (kMaxVolumeEntries
  // unless set; tests set a small one).
  void set_max_entries(std::size_t count) { max_entries_ = count; }

 protected:
  virtual ImageEntry Root() const = 0;
  // The entries of a folder ("." and ".." left out); fails with a DOS error.
  virtual base::Status ReadFolder(const ImageEntry& folder,
                                  std::vector<ImageEntry>& entries) const = 0;
  virtual base::Result<std::unique_ptr<File>> OpenEntry(const ImageEntry& entry) const = 0;

 private:
  // The entry that reaches a folder: the parent's location and the
  // entry's place among the parent's entries.
  struct Owner {
    std::uint64_t parent = 0;
    std::size_t index = 0;
    bool operator==(const Owner&) const = default;
  };

  // The folder's entries, read once and kept (images do not change);
  // reading a folder first counts its entries and records the owner of
  // each folder it names. Fails with the kind's DOS error, or
  // kTooManyEntries past the volume's count.
  base::Result<const std::vector<ImageEntry>*> Folder(const ImageEntry& folder) const;
  // Whether the entry at `index` of the folder at `parent` is the one that
  // reaches what it names (always so for a file).
  bool Reaches(std::uint64_t parent, std::size_t index, const ImageEntry& entry) const;
  // Follows the path to the entry it names (the root for ""), or fails
  // with a DOS error.
  base::Result<ImageEntry> Walk(std::string_view relative) const;

  std::size_t max_entries_ = kMaxVolumeEntries;
  mutable std::mutex mutex_;
  mutable std::map<std::uint64_t, std::vector<ImageEntry>> folders_;
  // Every folder named so far by the entry that reaches it (the root by
  // none), kept when the folders themselves are dropped.
  mutable std::map<std::uint64_t, Owner> owners_;
  // The folders whose entries are counted, and the count.
  mutable std::set<std::uint64_t> counted_;
  mutable std::size_t entries_counted_ = 0;
};

}  // namespace volume

#endif  // DISKMENU_VOLUME_IMAGE_TREE_H_
