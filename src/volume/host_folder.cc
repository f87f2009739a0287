// The host folder as a volume: every access goes through fs_beneath.h, so
// nothing outside the root is reached.
#include "host/fs_beneath.h"
#include "host/file_input.h"
#include "host/image_file.h"
#include "volume/volume.h"

namespace volume {
namespace {

base::Result<std::unique_ptr<File>> Adopt(int fd) {
  base::Result<std::unique_ptr<host::FileInput>> input = host::FileInput::Adopt(fd);
  if (!input.ok()) return input.status();
  return std::unique_ptr<File>(std::move(*input));
}

class HostFolder final : public Volume {
 public:
  explicit HostFolder(std::string root) : root_(std::move(root)) {}
  VolumeKind kind() const override { return VolumeKind::kFolder; }
  base::Status List(std::string_view relative,
                    std::vector<host::DirEntry>& entries) const override {
    return host::ListDirectory(root_, relative, entries);
  }
  base::Status ListListed(std::string_view relative,
                          std::vector<host::DirEntry>& entries) const override {
    // A link on the way or among the entries: the full walk, which follows
    // the links that stay inside the root.
    if (host::ListDirectoryStrictly(root_, relative, entries).ok()) return base::Status();
    return host::ListDirectory(root_, relative, entries);
  }
  base::Result<host::EntryKind> Stat(std::string_view relative) const override {
    return host::StatBeneath(root_, relative);
  }
  base::Result<std::int64_t> ModifiedTime(std::string_view relative) const override {
    return host::ModificationTimeBeneath(root_, relative);
  }
  base::Result<std::unique_ptr<File>> Open(std::string_view relative) const override {
    base::Result<int> fd = host::OpenReadOnly(root_, relative);
    if (!fd.ok()) return fd.status();
    return Adopt(*fd);
  }
  base::Result<std::unique_ptr<File>> OpenListed(std::string_view relative) const override {
    base::Result<int> fd = host::OpenFileStrictly(root_, relative);
    if (!fd.ok()) return fd.status();
    return Adopt(*fd);
  }
  base::Status MakeDirectory(std::string_view relative) const override {
    return host::MakeDirectoryBeneath(root_, relative);
  }

 private:
  std::string root_;
};

}  // namespace

std::unique_ptr<Volume> OpenHostFolder(const std::string& root) {
  return std::make_unique<HostFolder>(root);
}

base::Result<std::shared_ptr<File>> OpenHostFile(const std::string& path) {
  base::Result<int> fd = host::OpenFileReadOnly(path);
  if (!fd.ok()) return fd.status();
  base::Result<std::unique_ptr<File>> opened = Adopt(*fd);
  if (!opened.ok()) return opened.status();
  return std::shared_ptr<File>(std::move(*opened));
}

}  // namespace volume
