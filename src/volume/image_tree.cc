#include "volume/image_tree.h"

#include "base/error_code.h"
#include "base/path.h"

#include <algorithm>

namespace volume {
namespace {

// Folders kept in memory at most; more are read again when needed.
constexpr std::size_t kMaxCachedFolders = 256;

// The index the root's own owner carries: no entry names the root.
constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

}  // namespace

base::Result<std::size_t> RangeFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  base::Result<std::size_t> got = image_->ReadAt(offset_ + offset, buffer, n);
  // The slice lies inside the image by what the image says; an image cut
  // short reads as damaged rather than as a shorter file.
  if (got.ok() && *got < n) return base::Status::Error(kReadFault);
  return got;
}

base::Status ReadImageBytes(File& image, std::uint64_t offset, std::size_t n, std::string& out) {
  base::Status read = base::ReadExact(image, offset, n, out);
  if (read.error() == base::kEndOfData) return base::Status::Error(kReadFault);
  return read;
}

base::Result<const std::vector<ImageEntry>*> ImageTree::Folder(
    const ImageEntry& folder) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = folders_.find(folder.location);
  if (it == folders_.end()) {
    std::vector<ImageEntry> read;
    if (base::Status status = ReadFolder(folder, read); !status.ok()) return status;
    if (!counted_.contains(folder.location)) {
      if (read.size() > max_entries_ - entries_counted_) {
        return base::Status::Error(base::kTooManyEntries);
      }
      entries_counted_ += read.size();
      counted_.insert(folder.location);
    }
    owners_.try_emplace(Root().location, Owner{Root().location, kNoIndex});
    for (std::size_t i = 0; i < read.size(); ++i) {
      if (read[i].directory) owners_.try_emplace(read[i].location, Owner{folder.location, i});
    }
    if (folders_.size() >= kMaxCachedFolders) folders_.clear();
    it = folders_.emplace(folder.location, std::move(read)).first;
  }
  return &it->second;
}

bool ImageTree::Reaches(std::uint64_t parent, std::size_t index, const ImageEntry& entry) const {
  if (!entry.directory) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = owners_.find(entry.location);
  return it != owners_.end() && it->second == Owner{parent, index};
}

base::Result<ImageEntry> ImageTree::Walk(std::string_view relative) const {
  ImageEntry current = Root();
  const std::vector<std::string> parts = base::SplitPath(relative, base::kHostSeparators);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!current.directory) return base::Status::Error(base::kPathNotFound);
    base::Result<const std::vector<ImageEntry>*> entries = Folder(current);
    if (!entries.ok()) {
      return last || entries.error() == base::kTooManyEntries
                 ? entries.status()
                 : base::Status::Error(base::kPathNotFound);
    }
    auto it = std::find_if((*entries)->begin(), (*entries)->end(),
                           [&](const ImageEntry& e) { return e.name == parts[i]; });
    if (it == (*entries)->end() ||
        !Reaches(current.location, static_cast<std::size_t>(it - (*entries)->begin()), *it)) {
      return base::Status::Error(last ? base::kFileNotFound : base::kPathNotFound);
    }
    if (!last && !it->directory) return base::Status::Error(base::kPathNotFound);
    current = *it;
  }
  return current;
}

base::Status ImageTree::List(std::string_view relative,
                             std::vector<host::DirEntry>& entries) const {
  entries.clear();
  base::Result<ImageEntry> folder = Walk(relative);
  if (!folder.ok()) {
    return folder.error() == base::kFileNotFound ? base::Status::Error(base::kPathNotFound)
                                                 : folder.status();
  }
  if (!folder->directory) return base::Status::Error(base::kPathNotFound);
  base::Result<const std::vector<ImageEntry>*> read = Folder(*folder);
  if (!read.ok()) return read.status();
  for (std::size_t i = 0; i < (*read)->size(); ++i) {
    const ImageEntry& entry = (**read)[i];
    host::DirEntry out;
    out.name = entry.name;
    out.short_name = entry.short_name;
    out.hidden = entry.hidden;
    out.kind = !entry.directory                          ? host::EntryKind::kFile
               : Reaches(folder->location, i, entry) ? host::EntryKind::kDirectory
                                                     : host::EntryKind::kOther;
    entries.push_back(std::move(out));
  }
  return {};
}

base::Result<host::EntryKind> ImageTree::Stat(std::string_view relative) const {
  base::Result<ImageEntry> entry = Walk(relative);
  if (!entry.ok()) return entry.status();
  return entry->directory ? host::EntryKind::kDirectory : host::EntryKind::kFile;
}

base::Result<std::int64_t> ImageTree::ModifiedTime(std::string_view relative) const {
  base::Result<ImageEntry> entry = Walk(relative);
  if (!entry.ok()) return entry.status();
  return entry->mtime;
}

base::Result<std::unique_ptr<File>> ImageTree::Open(std::string_view relative) const {
  base::Result<ImageEntry> entry = Walk(relative);
  if (!entry.ok()) return entry.status();
  if (entry->directory) return base::Status::Error(base::kAccessDenied);
  return OpenEntry(*entry);
}

base::Status ImageTree::MakeDirectory(std::string_view) const {
  return base::Status::Error(kWriteProtected);
}

}  // namespace volume
