// A spill file: an unnamed temporary file (O_TMPFILE in $TMPDIR, else
// /tmp) that bytes are appended to and read back at offsets. It has no name
// from the start, so nothing else can open it, and it is gone when it is
// closed or the program ends however it ends. Readers of a stream that
// cannot seek keep what they decoded here rather than in memory.
#ifndef DISKMENU_HOST_SPILL_FILE_H_
#define DISKMENU_HOST_SPILL_FILE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/status.h"
#include "host/unique_fd.h"

namespace host {

class SpillFile {
 public:
  // Makes one (mode 0600). Fails with the DOS error when the folder cannot
  // hold an unnamed file (a file system without O_TMPFILE among them).
  static base::Result<std::unique_ptr<SpillFile>> Create();

  // Appends the bytes; fails with the DOS error (39 when the disk is full),
  // after which the file holds what it held before.
  base::Status Append(std::string_view bytes);
  // Reads n bytes at offset, all of them below size(); fails with the DOS
  // error, or 31 when they are not all there.
  base::Status ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const;
  std::uint64_t size() const { return size_; }

 private:
  explicit SpillFile(int fd) : fd_(fd) {}
  UniqueFd fd_;
  std::uint64_t size_ = 0;
};

}  // namespace host

#endif  // DISKMENU_HOST_SPILL_FILE_H_
