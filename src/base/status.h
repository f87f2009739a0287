// The outcome of an operation that can fail with a DOS error number: Status
// says success or which number, Result<T> carries a value or that number.
// Host functions return them instead of 0-or-number, fd-or-negative or an
// out-parameter, and callers turn them into the program-wide error code
// where the services record it.
//
//   base::Result<int> fd = host::OpenReadOnly(root, path);
//   if (!fd.ok()) return error_.Record(fd.error());
#ifndef DISKMENU_BASE_STATUS_H_
#define DISKMENU_BASE_STATUS_H_

#include <cassert>
#include <optional>
#include <utility>

namespace base {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;
  // A failure with DOS error number `number` (not 0).
  static Status Error(int number) {
    assert(number != 0);
    return Status(number);
  }
  // Success for 0, else the failure `number`: for values that already hold
  // 0-or-number, such as ErrorCode::value().
  static Status FromNumber(int number) { return Status(number); }

  bool ok() const { return number_ == 0; }
  // The DOS error number; 0 on success.
  int error() const { return number_; }
  bool operator==(const Status&) const = default;

 private:
  explicit Status(int number) : number_(number) {}
  int number_ = 0;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts
  // A failure; `failure` must not be success.
  Result(Status failure) : error_(failure.error()) {  // NOLINT
    assert(!failure.ok());
  }

  bool ok() const { return value_.has_value(); }
  // The DOS error number; 0 when there is a value.
  int error() const { return error_; }
  Status status() const { return Status::FromNumber(error_); }

  // The value; only when ok().
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  int error_ = 0;
};

}  // namespace base

#endif  // DISKMENU_BASE_STATUS_H_
