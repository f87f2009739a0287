// The pieces that DecodeArcEntry chains together for one member: a bounded
// output, the run-length expander, and the squeeze and LZW decoders. Each
// decoder pushes what it produces into an ArcSink and stops at the first
// failure, which it returns as a DecodeStatus with its own one-line words.
#ifndef DISKMENU_ARCHIVE_ARC_CODECS_H_
#define DISKMENU_ARCHIVE_ARC_CODECS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/archive_input.h"
#include "base/decode_status.h"

namespace archives {

// Where decoded bytes go. Put is false when the bytes cannot be taken;
// failure() then says why (kCorrupt or kStopped, with its words). The sinks
// of one chain share one failure, the one they were made with.
class ArcSink {
 public:
  virtual ~ArcSink() = default;
  virtual bool Put(const std::uint8_t* bytes, std::size_t n) = 0;
  const base::DecodeStatus& failure() const { return failure_; }

 protected:
  explicit ArcSink(base::DecodeStatus& failure) : failure_(failure) {}
  base::DecodeStatus& failure_;
};

// The end of the chain: counts the bytes and takes their CRC-16, refuses
// to go past `limit` bytes, and hands them to `sink` through a buffer of
// fixed size (the limit comes from the archive and may be a lie). Flush
// hands over what is still buffered.
class ArcBoundedOutput : public ArcSink {
 public:
  ArcBoundedOutput(std::uint32_t limit, const base::DecodeSink& sink, base::DecodeStatus& failure);
  bool Put(const std::uint8_t* bytes, std::size_t n) override;
  bool Flush();
  std::uint32_t count() const { return count_; }
  // The CRC-16 of the bytes flushed so far.
  std::uint16_t crc() const { return crc_; }

 private:
  static constexpr std::size_t kBuffer = 64 * 1024;

  std::uint32_t limit_;
  const base::DecodeSink& sink_;
  std::string buffer_;
  std::uint32_t count_ = 0;
  std::uint16_t crc_ = 0;
};

// Expands the packed form: the byte 90h followed by a count n repeats the
// byte before it until n copies stand in all (n of 1 adds nothing), and 90h
// followed by 0 is a literal 90h. A literal 90h is not a byte that a later
// repeat copies. A repeat with no byte before it is malformed.
class ArcRunExpander : public ArcSink {
 public:
  ArcRunExpander(ArcSink& next, base::DecodeStatus& failure);
  bool Put(const std::uint8_t* bytes, std::size_t n) override;

 private:
  ArcSink& next_;
  bool have_last_ = false;
  bool after_marker_ = false;
  std::uint8_t last_ = 0;
};

// Squeezed data: a 16-bit node count (0 to 256), that many nodes of two
// 16-bit children (0 and up: another node; -1 to -257: the leaf for value
// -child-1, where 256 ends the data), then the codes, bits taken from the
// low end of each byte first. The data may also simply end, in or before
// the end code.
base::DecodeStatus ArcUnsqueeze(base::InputReader& data, ArcSink& sink);

// Which slot the fixed-size LZW of methods 5 to 7 gives a new string.
enum class ArcSlotHash {
  kMidSquare,   // methods 5 and 6
  kMultiplier,  // method 7
};

// Fixed 12-bit LZW whose codes are slots of a 4096-slot hash table; two
// codes fill three bytes, high bits first. The data simply ends.
base::DecodeStatus ArcUncrunchFixed(base::InputReader& data, ArcSlotHash hash, ArcSink& sink);

// Dynamic LZW in the manner of Unix compress: codes of 9 bits growing to
// max_bits, low bits first in groups of code-size bytes, 256 clears the
// table, 257 is the first free code. The data simply ends.
base::DecodeStatus ArcUncrunchDynamic(base::InputReader& data, int max_bits, ArcSink& sink);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_ARC_CODECS_H_
