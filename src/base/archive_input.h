// An archive as the extractors read it: a size and "read these bytes at this
// offset", never the whole file in memory. Host files are read with pread
// (host/file_input.h); a file inside a disk image or zipped disk is read the
// same way through its volume. Readers keep only bounded buffers, so memory
// does not follow the archive's size; a walk over headers reads them
// through one block ahead (ReadAheadInput).
#ifndef DISKMENU_BASE_ARCHIVE_INPUT_H_
#define DISKMENU_BASE_ARCHIVE_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/status.h"

namespace base {

class ArchiveInput {
 public:
  virtual ~ArchiveInput() = default;

  // The number of bytes in the archive; fixed while it is read.
  virtual std::uint64_t size() const = 0;

  // Reads up to n bytes at `offset` into `buffer` and returns how many it
  // read: fewer than n only where the archive ends (0 at or past size()).
  // Fails with the DOS error number when the bytes cannot be read.
  virtual Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
};

// Bytes already in memory (tests, fuzz targets, a member's packed data
// held whole): viewed, when they outlive the input, or held by it.
class MemoryInput final : public ArchiveInput {
 public:
  // Reads `bytes`, which must outlive the input.
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  // An input that holds its own bytes, shared as a volume keeps the file it
  // reads its image from.
  static std::shared_ptr<MemoryInput> Holding(std::string bytes);
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;

  std::uint64_t size() const override { return bytes_.size(); }
  Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  std::string held_;  // the bytes, when the input holds them
  std::string_view bytes_;
};

// An input read through one block kept from its last read: a walk over
// headers that lie close together (one small read after another, each a
// little further on) costs one read of the input per block rather than
// several per header. Reads of a block or more go straight through.
class ReadAheadInput final : public ArchiveInput {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;

  explicit ReadAheadInput(ArchiveInput& input) : input_(input) {}
  ReadAheadInput(const ReadAheadInput&) = delete;
  ReadAheadInput& operator=(const ReadAheadInput&) = delete;

  std::uint64_t size() const override { return input_.size(); }
  Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override;

 private:
  ArchiveInput& input_;
  std::string block_;       // the bytes kept, from `start_`
  std::uint64_t start_ = 0;
};

// Replaces `out` with the n bytes at `offset`. Fails with kEndOfData when
// the archive ends first, or with the DOS error of the read; `out` is then
// empty. n is the caller's bound; nothing is allocated before the bytes are
// known to exist.
Status ReadExact(ArchiveInput& input, std::uint64_t offset, std::size_t n, std::string& out);

// Sequential reading of the range [begin, begin + length) of an input
// through a buffer of a fixed size. The decoders take their packed data from
// here a byte at a time; a buffer of one byte feeds them byte by byte.
class InputReader {
 public:
  static constexpr std::size_t kDefaultBuffer = 64 * 1024;

  InputReader(ArchiveInput& input, std::uint64_t begin, std::uint64_t length,
              std::size_t buffer_size = kDefaultBuffer);
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // The next byte; false at the end of the range or when a read fails
  // (error() tells which).
  bool Next(unsigned char& byte) {
    if (at_ == held_ && !Refill()) return false;
    byte = static_cast<unsigned char>(buffer_[at_++]);
    return true;
  }

  // The bytes buffered now, refilled when none are: empty at the end of the
  // range or on a read failure. Consume(k) takes the first k of them.
  std::string_view Peek() {
    if (at_ == held_) Refill();
    return std::string_view(buffer_.data() + at_, held_ - at_);
  }
  void Consume(std::size_t k) { at_ += k; }

  // Replaces `out` with the next n bytes (n is the caller's bound); false
  // when the range or the archive ends first.
  bool Take(std::size_t n, std::string& out);
  // Passes over the next n bytes without reading them; false when the range
  // ends first.
  bool Skip(std::uint64_t n);

  // Bytes of the range not yet taken.
  std::uint64_t remaining() const { return left_ + (held_ - at_); }
  // 0, or the DOS error number of a read that failed or came up short of the
  // range (kEndOfData: the archive is shorter than it was).
  int error() const { return error_; }

 private:
  bool Refill();

  ArchiveInput& input_;
  std::uint64_t next_;  // offset of the first byte not yet in the buffer
  std::uint64_t left_;  // bytes of the range not yet in the buffer
  std::string buffer_;
  std::size_t at_ = 0, held_ = 0;
  int error_ = 0;
};

}  // namespace base

#endif  // DISKMENU_BASE_ARCHIVE_INPUT_H_
