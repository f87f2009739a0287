// The outcome of one member decoder (shrink, reduce, implode): the member
// came out whole, its data is malformed, or the data ended before the
// member's declared size was produced. On kOk the decoder's output holds
// exactly the member's declared size; otherwise the output must not be kept.
#ifndef DISKMENU_ZIP_DECODE_STATUS_H_
#define DISKMENU_ZIP_DECODE_STATUS_H_

namespace cmd {

enum class DecodeStatus { kOk, kCorrupt, kTruncated };

}  // namespace cmd

#endif  // DISKMENU_ZIP_DECODE_STATUS_H_
