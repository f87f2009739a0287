// The host folder as a volume: every access goes through fs_beneath.h, so
// nothing outside the root is reached.
#include "host/fs_beneath.h"
#include "host/file_input.h"
#include "host/image_file.h"
#include "volume/volume.h"

namespace volume {
namespace {

int Adopt(int fd, std::unique_ptr<File>& file) {
  int error = 0;
  file = host::FileInput::Adopt(fd, &error);
  return file ? 0 : error;
}

class HostFolder final : public Volume {
 public:
  explicit HostFolder(std::string root) : root_(std::move(root)) {}
  Kind kind() const override { return Kind::kFolder; }
  int List(std::string_view relative, std::vector<host::DirEntry>& entries) const override {
    return host::ListDirectory(root_, relative, entries).error();
  }
  int Stat(std::string_view relative, host::EntryKind& kind) const override {
    base::Result<host::EntryKind> found = host::StatBeneath(root_, relative);
    if (found.ok()) kind = *found;
    return found.error();
  }
  int Open(std::string_view relative, std::unique_ptr<File>& file) const override {
    base::Result<int> fd = host::OpenReadOnly(root_, relative);
    if (!fd.ok()) return fd.error();
    return Adopt(*fd, file);
  }
  int MakeDirectory(std::string_view relative) const override {
    return host::MakeDirectoryBeneath(root_, relative).error();
  }

 private:
  std::string root_;
};

}  // namespace

std::unique_ptr<Volume> OpenHostFolder(const std::string& root) {
  return std::make_unique<HostFolder>(root);
}

int OpenHostFile(const std::string& path, std::shared_ptr<File>& file) {
  int fd = host::OpenFileReadOnly(path);
  if (fd < 0) return -fd;
  std::unique_ptr<File> opened;
  if (int err = Adopt(fd, opened)) return err;
  file = std::move(opened);
  return 0;
}

}  // namespace volume
