// Any bytes as a volume file (FAT image, zipped disk, ISO 9660 image): the
// tree is walked three folders deep, every folder listed and every file read
// whole. A damaged image may fail anywhere, but must neither hang nor crash,
// and no read may give more bytes than the file's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "volume/image_tree.h"
#include "volume/volume.h"

namespace {

void Walk(const volume::Volume& v, const std::string& folder, int depth) {
  std::vector<host::DirEntry> entries;
  if (!v.List(folder, entries).ok()) return;
  for (const host::DirEntry& entry : entries) {
    std::string path = folder.empty() ? entry.name : folder + "/" + entry.name;
    if (entry.kind == host::EntryKind::kDirectory) {
      if (depth < 3) Walk(v, path, depth + 1);
      continue;
    }
    if (entry.kind != host::EntryKind::kFile) continue;
    base::Result<std::unique_ptr<volume::File>> opened = v.Open(path);
    if (!opened.ok()) continue;
    std::unique_ptr<volume::File>& file = *opened;
    char buffer[4096];
    std::uint64_t total = 0;
    for (std::uint64_t at = 0; at < file->size() && at < (4u << 20);) {
      base::Result<std::size_t> got = file->ReadAt(at, buffer, sizeof buffer);
      if (!got.ok() || *got == 0) break;
      if (*got > sizeof buffer) std::abort();
      at += *got;
      total += *got;
    }
    if (total > file->size()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto image = base::MemoryInput::Holding(
      std::string(reinterpret_cast<const char*>(data), size));
  base::Result<std::unique_ptr<volume::Volume>> v = volume::OpenVolumeImage(image);
  if (!v.ok()) return 0;
  Walk(**v, "", 0);
  return 0;
}
