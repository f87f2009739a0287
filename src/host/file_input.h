// A host file as an archive input: read at offsets with pread, so nothing of
// it is held in memory beyond what the reader asks for.
#ifndef DISKMENU_HOST_FILE_INPUT_H_
#define DISKMENU_HOST_FILE_INPUT_H_

#include <cstdint>
#include <memory>

#include "base/archive_input.h"
#include "base/status.h"

namespace host {

class FileInput final : public base::ArchiveInput {
 public:
  // Takes over an open descriptor (closed with the input, or at once when
  // this fails). Fails with the DOS error when its size cannot be learnt.
  static base::Result<std::unique_ptr<FileInput>> Adopt(int fd);
  ~FileInput() override;
  FileInput(const FileInput&) = delete;
  FileInput& operator=(const FileInput&) = delete;

  std::uint64_t size() const override { return size_; }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  FileInput(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

  int fd_;
  std::uint64_t size_;
};

}  // namespace host

#endif  // DISKMENU_HOST_FILE_INPUT_H_
