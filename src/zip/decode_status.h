// The outcome of one member decoder (shrink, reduce, implode): the member
// came out whole, its data is malformed, the data ended before the member's
// declared size was produced, or the sink that takes the output refused it
// (a write failed). On kOk the sink was handed exactly the member's declared
// size; otherwise what it was handed must not be kept.
#ifndef DISKMENU_ZIP_DECODE_STATUS_H_
#define DISKMENU_ZIP_DECODE_STATUS_H_

#include <functional>
#include <string_view>

namespace zip {

enum class DecodeStatus { kOk, kCorrupt, kTruncated, kStopped };

// Takes a decoder's output in pieces; false to stop the decoder.
using DecodeSink = std::function<bool(std::string_view)>;

}  // namespace zip

#endif  // DISKMENU_ZIP_DECODE_STATUS_H_
