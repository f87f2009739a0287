#include "volume/image_tree.h"

#include "base/error_code.h"
#include "base/path.h"

#include <algorithm>

namespace volume {
namespace {

// Folders kept in memory at most; more are read again when needed.
constexpr std::size_t kMaxCachedFolders = 256;

bool Contains(const std::vector<std::uint64_t>& list, std::uint64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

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
    if (folders_.size() >= kMaxCachedFolders) folders_.clear();
    it = folders_.emplace(folder.location, std::move(read)).first;
  }
  return &it->second;
}

base::Result<ImageEntry> ImageTree::Walk(std::string_view relative,
                                         std::vector<std::uint64_t>* ancestors) const {
  ImageEntry current = Root();
  std::vector<std::uint64_t> path;
  const std::vector<std::string> parts = base::SplitPath(relative, base::kHostSeparators);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!current.directory) return base::Status::Error(base::kPathNotFound);
    path.push_back(current.location);
    base::Result<const std::vector<ImageEntry>*> entries = Folder(current);
    if (!entries.ok()) {
      return last ? entries.status() : base::Status::Error(base::kPathNotFound);
    }
    auto it = std::find_if((*entries)->begin(), (*entries)->end(),
                           [&](const ImageEntry& e) { return e.name == parts[i]; });
    if (it == (*entries)->end() || (it->directory && Contains(path, it->location))) {
      return base::Status::Error(last ? base::kFileNotFound : base::kPathNotFound);
    }
    if (!last && !it->directory) return base::Status::Error(base::kPathNotFound);
    current = *it;
  }
  if (ancestors != nullptr) *ancestors = std::move(path);
  return current;
}

base::Status ImageTree::List(std::string_view relative,
                             std::vector<host::DirEntry>& entries) const {
  entries.clear();
  std::vector<std::uint64_t> ancestors;
  base::Result<ImageEntry> folder = Walk(relative, &ancestors);
  if (!folder.ok()) {
    return folder.error() == base::kFileNotFound ? base::Status::Error(base::kPathNotFound)
                                                 : folder.status();
  }
  if (!folder->directory) return base::Status::Error(base::kPathNotFound);
  ancestors.push_back(folder->location);
  base::Result<const std::vector<ImageEntry>*> read = Folder(*folder);
  if (!read.ok()) return read.status();
  for (const ImageEntry& entry : **read) {
    host::DirEntry out;
    out.name = entry.name;
    out.short_name = entry.short_name;
    out.hidden = entry.hidden;
    out.kind = !entry.directory ? host::EntryKind::kFile
               : Contains(ancestors, entry.location) ? host::EntryKind::kOther
                                                    : host::EntryKind::kDirectory;
    entries.push_back(std::move(out));
  }
  return {};
}

base::Result<host::EntryKind> ImageTree::Stat(std::string_view relative) const {
  base::Result<ImageEntry> entry = Walk(relative, nullptr);
  if (!entry.ok()) return entry.status();
  return entry->directory ? host::EntryKind::kDirectory : host::EntryKind::kFile;
}

base::Result<std::int64_t> ImageTree::ModifiedTime(std::string_view relative) const {
  base::Result<ImageEntry> entry = Walk(relative, nullptr);
  if (!entry.ok()) return entry.status();
  return entry->mtime;
}

base::Result<std::unique_ptr<File>> ImageTree::Open(std::string_view relative) const {
  base::Result<ImageEntry> entry = Walk(relative, nullptr);
  if (!entry.ok()) return entry.status();
  if (entry->directory) return base::Status::Error(base::kAccessDenied);
  return OpenEntry(*entry);
}

base::Status ImageTree::MakeDirectory(std::string_view) const {
  return base::Status::Error(kWriteProtected);
}

}  // namespace volume
