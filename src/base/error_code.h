// The program-wide error code: one 16-bit number, 0 while no failure is
// recorded. "Recording" a failure keeps the first one since the last clearing;
// a few operations overwrite it instead. No service raises or shows a failure:
// this number is their only report.
//
// Every DOS error number the program uses is named here, and only here; code
// elsewhere says kPathNotFound, never 3.
#ifndef DISKMENU_BASE_ERROR_CODE_H_
#define DISKMENU_BASE_ERROR_CODE_H_

#include <cstdint>
#include <string>

namespace base {

// DOS's own error numbers, as DOS returns them.
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kNotEnoughMemory = 8;
inline constexpr int kBadEnvironment = 10;
inline constexpr int kBadFormat = 11;
inline constexpr int kInvalidDrive = 15;
inline constexpr int kNoMoreFiles = 18;
inline constexpr int kWriteProtected = 19;
inline constexpr int kReadFault = 30;  // also a disk image that is damaged
inline constexpr int kGeneralFailure = 31;
inline constexpr int kDiskFull = 39;
inline constexpr int kFileExists = 80;  // a name taken when a file was to get it
// The system's own numbers.
inline constexpr int kBadFileNumber = 6;       // not open, or outside 1..15
inline constexpr int kTextStorageFull = 14;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kShortWrite = 61;
inline constexpr int kEndOfData = 62;
inline constexpr int kNoComspec = 101;
// A disk image whose folders name more entries in all than a volume yields
// (volume::kMaxVolumeEntries).
inline constexpr int kTooManyEntries = 102;
// A name longer than the file system takes, where DOS would say only "path
// not found" (the number of the later DOS error "file name exceeds range").
inline constexpr int kNameTooLong = 206;

// A DOS error number in words for a one-line message ("path not found");
// numbers without words of their own read "general failure (error N)".
std::string DosErrorText(int number);

class ErrorCode {
 public:
  int value() const { return value_; }
  void Clear() { value_ = 0; }
  // Keeps an earlier failure: only a clear error code takes the number.
  void Record(int number) {
    if (value_ == 0) value_ = static_cast<std::uint16_t>(number);
  }
  // Replaces whatever is held (text storage exhaustion, short writes).
  void Overwrite(int number) { value_ = static_cast<std::uint16_t>(number); }

 private:
  std::uint16_t value_ = 0;
};

}  // namespace base

#endif  // DISKMENU_BASE_ERROR_CODE_H_
