#include "volume/image_tree.h"

#include "base/error_code.h"
#include "base/path.h"

#include <algorithm>
#include <cstring>

namespace volume {
namespace {

// Folders kept in memory at most; more are read again when needed.
constexpr std::size_t kMaxCachedFolders = 256;

bool Contains(const std::vector<std::uint64_t>& list, std::uint64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

long RangeFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  long got = image_->ReadAt(offset_ + offset, buffer, n);
  // The slice lies inside the image by what the image says; an image cut
  // short reads as damaged rather than as a shorter file.
  if (got >= 0 && static_cast<std::size_t>(got) < n) return -kReadFault;
  return got;
}

long MemoryFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset >= bytes_.size()) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
  std::memcpy(buffer, bytes_.data() + offset, n);
  return static_cast<long>(n);
}

int ReadExact(File& file, std::uint64_t offset, std::size_t n, std::string& out) {
  out.resize(n);
  std::size_t done = 0;
  while (done < n) {
    long got = file.ReadAt(offset + done, out.data() + done, n - done);
    if (got < 0) return static_cast<int>(-got);
    if (got == 0) return kReadFault;
    done += static_cast<std::size_t>(got);
  }
  return 0;
}

int ImageTree::Folder(const ImageEntry& folder,
                      const std::vector<ImageEntry>*& entries) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = folders_.find(folder.location);
  if (it == folders_.end()) {
    std::vector<ImageEntry> read;
    if (int err = ReadFolder(folder, read)) return err;
    if (folders_.size() >= kMaxCachedFolders) folders_.clear();
    it = folders_.emplace(folder.location, std::move(read)).first;
  }
  entries = &it->second;
  return 0;
}

int ImageTree::Walk(std::string_view relative, ImageEntry& found,
                    std::vector<std::uint64_t>* ancestors) const {
  ImageEntry current = Root();
  std::vector<std::uint64_t> path;
  const std::vector<std::string> parts = base::SplitPath(relative, base::kHostSeparators);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!current.directory) return base::kPathNotFound;
    path.push_back(current.location);
    const std::vector<ImageEntry>* entries = nullptr;
    if (int err = Folder(current, entries)) return last ? err : base::kPathNotFound;
    auto it = std::find_if(entries->begin(), entries->end(),
                           [&](const ImageEntry& e) { return e.name == parts[i]; });
    if (it == entries->end() || (it->directory && Contains(path, it->location))) {
      return last ? base::kFileNotFound : base::kPathNotFound;
    }
    if (!last && !it->directory) return base::kPathNotFound;
    current = *it;
  }
  found = current;
  if (ancestors != nullptr) *ancestors = std::move(path);
  return 0;
}

int ImageTree::List(std::string_view relative,
                    std::vector<host::DirEntry>& entries) const {
  entries.clear();
  ImageEntry folder;
  std::vector<std::uint64_t> ancestors;
  if (int err = Walk(relative, folder, &ancestors)) {
    return err == base::kFileNotFound ? base::kPathNotFound : err;
  }
  if (!folder.directory) return base::kPathNotFound;
  ancestors.push_back(folder.location);
  const std::vector<ImageEntry>* read = nullptr;
  if (int err = Folder(folder, read)) return err;
  for (const ImageEntry& entry : *read) {
    host::DirEntry out;
    out.name = entry.name;
    out.hidden = entry.hidden;
    out.kind = !entry.directory ? host::EntryKind::kFile
               : Contains(ancestors, entry.location) ? host::EntryKind::kOther
                                                    : host::EntryKind::kDirectory;
    entries.push_back(std::move(out));
  }
  return 0;
}

int ImageTree::Stat(std::string_view relative, host::EntryKind& kind) const {
  ImageEntry entry;
  if (int err = Walk(relative, entry, nullptr)) return err;
  kind = entry.directory ? host::EntryKind::kDirectory : host::EntryKind::kFile;
  return 0;
}

int ImageTree::Open(std::string_view relative, std::unique_ptr<File>& file) const {
  ImageEntry entry;
  if (int err = Walk(relative, entry, nullptr)) return err;
  if (entry.directory) return base::kAccessDenied;
  return OpenEntry(entry, file);
}

int ImageTree::MakeDirectory(std::string_view) const { return kWriteProtected; }

}  // namespace volume
