/*
 * Serves reads at an offset from memory or from one kept block, and builds exact and sequential
 * reading on top. Below them a short count is no error and zero means the end, so ReadExact loops
 * until it has everything, and Refill takes a zero inside its range as an archive that ended
 * early.
 */
#include "base/archive_input.h"

#include <algorithm>
#include <cstring>

#include "base/error_code.h"

namespace base {

std::shared_ptr<MemoryInput> MemoryInput::Holding(std::string bytes) {
  std::shared_ptr<MemoryInput> input(new MemoryInput(std::string_view()));
  input->held_ = std::move(bytes);
  // The view is set only after the move: a short string keeps its characters inside the object, so
  // a view of `bytes` would dangle.
  input->bytes_ = input->held_;
  return input;
}

Result<std::size_t> MemoryInput::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (offset >= bytes_.size()) return std::size_t{0};
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(n, bytes_.size() - offset));
  std::memcpy(buffer, bytes_.data() + offset, count);
  return count;
}

Result<std::size_t> ReadAheadInput::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  if (n >= kBlock) return input_.ReadAt(offset, buffer, n);
  // The first test keeps the subtraction from wrapping. A request only partly in the block counts
  // as not held: with a full block from 0, 10 bytes at 65531 find 5 there, so a new block starts
  // at 65531.
  const bool held = offset >= start_ && offset - start_ < block_.size() &&
                    block_.size() - (offset - start_) >= n;
  if (!held) {
    if (offset >= input_.size()) return std::size_t{0};
    // The block from `offset`: as much of it as the input has, read until
    // full or the input ends (a read may come back short only there).
    block_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, input_.size() - offset)));
    std::size_t got = 0;
    while (got < block_.size()) {
      Result<std::size_t> read = input_.ReadAt(offset + got, block_.data() + got, block_.size() - got);
      if (!read.ok()) {
        // Somewhere in the block cannot be read: read only what was asked
        // for, which may lie before the fault.
        block_.clear();
        return input_.ReadAt(offset, buffer, n);
      }
      if (*read == 0) break;
      got += *read;
    }
    block_.resize(got);
    start_ = offset;
  }
  const std::size_t from = static_cast<std::size_t>(offset - start_);
  const std::size_t count = std::min(n, block_.size() - from);
  std::memcpy(buffer, block_.data() + from, count);
  return count;
}

Status ReadExact(ArchiveInput& input, std::uint64_t offset, std::size_t n, std::string& out) {
  out.clear();
  // Subtracting rather than adding avoids overflow: of 10 bytes, a huge n at offset 1 is compared
  // with 9 and refused.
  if (offset > input.size() || n > input.size() - offset) return Status::Error(kEndOfData);
  out.resize(n);
  std::size_t got = 0;
  while (got < n) {
    Result<std::size_t> r = input.ReadAt(offset + got, out.data() + got, n - got);
    if (!r.ok() || *r == 0) {
      out.clear();
      return r.ok() ? Status::Error(kEndOfData) : r.status();
    }
    got += *r;
  }
  return {};
}

InputReader::InputReader(ArchiveInput& input, std::uint64_t begin,
                         std::uint64_t length, std::size_t buffer_size)
    : input_(input), next_(begin), left_(length) {
  // At least one byte, since a refill asking for 0 bytes would mistake the answer for the
  // archive's end.
  buffer_.resize(static_cast<std::size_t>(
      std::max<std::uint64_t>(1, std::min<std::uint64_t>(buffer_size, length))));
}

bool InputReader::Take(std::size_t n, std::string& out) {
  out.clear();
  if (n > remaining()) {
    // Asking for too much uses up the range and leaves `out` empty; a read that fails later leaves
    // the bytes gathered so far.
    Skip(remaining());
    return false;
  }
  out.reserve(n);
  while (out.size() < n) {
    std::string_view piece = Peek();
    if (piece.empty()) return false;
    const std::size_t k = std::min(piece.size(), n - out.size());
    out.append(piece.data(), k);
    Consume(k);
  }
  return true;
}

bool InputReader::Skip(std::uint64_t n) {
  const std::size_t buffered = held_ - at_;
  if (n <= buffered) {
    at_ += static_cast<std::size_t>(n);
    return true;
  }
  // With 1 byte buffered, next_ 4 and left_ 5, Skip(4) drops that byte and moves on 3, to next_ 7
  // and left_ 2.
  n -= buffered;
  at_ = held_;
  const std::uint64_t step = std::min(n, left_);
  next_ += step;
  left_ -= step;
  return step == n;
}

bool InputReader::Refill() {
  at_ = held_ = 0;
  if (left_ == 0 || error_ != 0) return false;
  const std::size_t want = static_cast<std::size_t>(
      std::min<std::uint64_t>(buffer_.size(), left_));
  Result<std::size_t> r = input_.ReadAt(next_, buffer_.data(), want);
  if (!r.ok() || *r == 0) {
    error_ = r.ok() ? kEndOfData : r.error();
    // Clearing left_ makes remaining() 0, so Take and Skip stop as well.
    left_ = 0;
    return false;
  }
  held_ = *r;
  next_ += held_;
  left_ -= held_;
  return true;
}

}  // namespace base
