// UniqueFd: a file descriptor closed when its owner goes; WriteFully: every
// byte of a buffer written to a descriptor, retrying after interruptions.
#ifndef DISKMENU_HOST_UNIQUE_FD_H_
#define DISKMENU_HOST_UNIQUE_FD_H_

#include <cstddef>

namespace host {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes the descriptor held, if any, and holds fd instead.
  void reset(int fd = -1);
  // Gives the descriptor up without closing it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Writes all `size` bytes, retrying after EINTR and short writes. Returns 0,
// or the errno that stopped it (ENOSPC when the descriptor takes nothing);
// *written (when given) is the count of bytes that went. Async-signal-safe;
// errno is left as it was.
int WriteFully(int fd, const void* data, std::size_t size,
               std::size_t* written = nullptr);

}  // namespace host

#endif  // DISKMENU_HOST_UNIQUE_FD_H_
