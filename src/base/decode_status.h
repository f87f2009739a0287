// What every member decoder reports (ZIP's inflate, shrink, reduce and
// implode, ARJ's methods, ARC's squeeze and LZW), and what decoding a whole
// member with its check value reports: the member came out whole, or which
// kind of failure ended it, with the decoder's own one-line words where it
// has them. On ok() the sink was handed exactly the member's declared size;
// otherwise what it was handed must not be kept.
//
// The decoders' inner steps (reading one code, one table) return a bare
// Code, which converts, so that the hot loops carry no string.
#ifndef DISKMENU_BASE_DECODE_STATUS_H_
#define DISKMENU_BASE_DECODE_STATUS_H_

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace base {

class [[nodiscard]] DecodeStatus {
 public:
  enum Code {
    kOk,
    kCorrupt,      // malformed data
    kTruncated,    // the data ended before the declared size came out
    kStopped,      // the sink refused the output (a write failed)
    kUnsupported,  // a method or a form of member the decoder does not know
    kCrcMismatch,  // decoded to its size, but the check value disagrees
    kReadError,    // the archive's bytes could not be read
    kNoMemory,     // the decoder's own tables could not be had
  };

  DecodeStatus(Code code = kOk) : code_(code) {}  // NOLINT: a code converts
  DecodeStatus(Code code, std::string why) : code_(code), why_(std::move(why)) {}

  bool ok() const { return code_ == kOk; }
  Code code() const { return code_; }
  // The decoder's words for a failure ("CRC error", "squeezed data ends
  // inside its code tree"); empty on success and where it gave none.
  const std::string& why() const { return why_; }

  // Two statuses are equal when they report the same kind of outcome,
  // whatever their words.
  friend bool operator==(const DecodeStatus& a, const DecodeStatus& b) {
    return a.code_ == b.code_;
  }

 private:
  Code code_;
  std::string why_;
};

// Takes a decoder's output in pieces; false to stop the decoder.
using DecodeSink = std::function<bool(std::string_view)>;

}  // namespace base

#endif  // DISKMENU_BASE_DECODE_STATUS_H_
