/*
 * Keeps bytes in an unnamed temporary file, with size_ marking where the data ends. Append writes
 * past that mark and moves it once all the bytes are in; ReadAt checks its range against it. Both
 * pass explicit positions and leave the descriptor's own alone, so reads and appends can be mixed
 * freely.
 */
#include "host/spill_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "base/error_code.h"
#include "host/errors.h"

namespace host {

base::Result<std::unique_ptr<SpillFile>> SpillFile::Create() {
  const char* tmpdir = getenv("TMPDIR");
  const std::string folder = tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp";
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return HostError(errno);
  return std::unique_ptr<SpillFile>(new SpillFile(fd));
}

base::Status SpillFile::Append(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(size_ + done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // Taken before ftruncate can change errno. A write of 0 bytes sets no errno and is reported
      // as a full disk.
      const int err = wrote < 0 ? errno : ENOSPC;
      // What was written past the old end is dropped.
      if (ftruncate(fd_.get(), static_cast<off_t>(size_)) != 0) {
        // The old end still marks what the file holds; the rest is ignored.
      }
      return HostError(err);
    }
    done += static_cast<std::size_t>(wrote);
  }
  size_ += done;
  return {};
}

base::Status SpillFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) const {
  // Subtracting keeps offset + n from overflowing: with size 100 and offset 90, n = 20 fails
  // because 20 > 10.
  if (offset > size_ || n > size_ - offset) return base::Status::Error(base::kGeneralFailure);
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd_.get(), out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return HostError(errno);
    if (got == 0) return base::Status::Error(base::kGeneralFailure);
    done += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace host
