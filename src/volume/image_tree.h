// The part that every read-only volume inside a file shares: walking a path
// through folders read from the image, one folder at a time, and refusing
// writes. Each kind supplies its root, how a folder's entries are read and
// how a file is opened.
//
// A damaged image may hold a folder whose entry points back at itself or at
// a folder above it. Such an entry is left out of listings and paths (its
// kind is kOther, which the DOS view hides), so a walk over the tree always
// ends.
#ifndef DISKMENU_VOLUME_IMAGE_TREE_H_
#define DISKMENU_VOLUME_IMAGE_TREE_H_

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "volume/volume.h"

namespace volume {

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

 protected:
  virtual ImageEntry Root() const = 0;
  // The entries of a folder ("." and ".." left out); fails with a DOS error.
  virtual base::Status ReadFolder(const ImageEntry& folder,
                                  std::vector<ImageEntry>& entries) const = 0;
  virtual base::Result<std::unique_ptr<File>> OpenEntry(const ImageEntry& entry) const = 0;

 private:
  // The folder's entries, read once and kept (images do not change).
  base::Result<const std::vector<ImageEntry>*> Folder(const ImageEntry& folder) const;
  // Follows the path to the entry it names (the root for ""), or fails
  // with a DOS error; ancestors gets the folders on the way, root first.
  base::Result<ImageEntry> Walk(std::string_view relative,
                                std::vector<std::uint64_t>* ancestors) const;

  mutable std::mutex mutex_;
  mutable std::map<std::uint64_t, std::vector<ImageEntry>> folders_;
};

}  // namespace volume

#endif  // DISKMENU_VOLUME_IMAGE_TREE_H_
