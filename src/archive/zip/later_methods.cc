/*
 * Decodes bzip2 and raw LZMA1 members piece by piece. Both decoders run the same loop: peek at the
 * input, let the library fill a 64 KB buffer, consume from the reader just what the library took,
 * then pass the buffer through Counted to the sink. Counted's total decides at the end whether the
 * member came out whole. The library states sit in small owners whose destructors release them on
 * every return path.
 */
#include "archive/zip/later_methods.h"

#include <bzlib.h>
#include <lzma.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/little_endian.h"

namespace zip {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr std::size_t kOutput = 64 * 1024;

// Hands the bytes a library put into `buffer` to the sink, keeping count
// and stopping at the declared size: kCorrupt when the library gives more.
struct Counted {
  std::uint64_t size;
  const DecodeSink& sink;
  std::uint64_t total = 0;

  DecodeStatus::Code Hand(const char* bytes, std::size_t n) {
    // total never exceeds size, so the subtraction cannot wrap. With size 10 and total 8, a piece
    // of 3 is refused whole, as 3 > 2.
    if (n > size - total) return DecodeStatus::kCorrupt;
    total += n;
    // A library call may take input and yield nothing yet; the sink is not called for that.
    if (n > 0 && !sink(std::string_view(bytes, n))) return DecodeStatus::kStopped;
    return DecodeStatus::kOk;
  }
  bool full() const { return total == size; }
};

// A bzip2 stream: the library's state, ended however the member ends.
struct BzipStream {
  bz_stream s{};
  // Set only after the init succeeds, so the destructor ends only a state that was made.
  bool started = false;
  ~BzipStream() {
    if (started) BZ2_bzDecompressEnd(&s);
  }
};

struct LzmaStream {
  lzma_stream s = LZMA_STREAM_INIT;
  ~LzmaStream() { lzma_end(&s); }
};

}  // namespace

DecodeStatus Bunzip2(base::InputReader& in, std::uint64_t size, const DecodeSink& sink) {
  BzipStream stream;
  const int init = BZ2_bzDecompressInit(&stream.s, 0, 0);
  if (init == BZ_MEM_ERROR) return DecodeStatus::kNoMemory;
  if (init != BZ_OK) return DecodeStatus::kCorrupt;
  stream.started = true;
  Counted out{size, sink};
  const std::unique_ptr<char[]> buffer(new char[kOutput]);
  for (;;) {
    std::string_view piece;
    // New input is fetched only when the last piece is used up; until then next_in already stands
    // at its unread rest.
    if (stream.s.avail_in == 0) {
      piece = in.Peek();
      // The library keeps no pointer into what it was given between
      // calls but the unread rest, consumed below.
      stream.s.next_in = const_cast<char*>(piece.data());
      stream.s.avail_in = static_cast<unsigned>(piece.size());
    }
    const unsigned offered = stream.s.avail_in;
    stream.s.next_out = buffer.get();
    stream.s.avail_out = kOutput;
    const int result = BZ2_bzDecompress(&stream.s);
    in.Consume(offered - stream.s.avail_in);
    if (result != BZ_OK && result != BZ_STREAM_END) {
      return result == BZ_MEM_ERROR ? DecodeStatus::kNoMemory : DecodeStatus::kCorrupt;
    }
    // The call that reports the end can also deliver the last bytes, so output is handed over
    // before the end is looked at.
    if (DecodeStatus::Code status =
            out.Hand(buffer.get(), kOutput - stream.s.avail_out);
        status != DecodeStatus::kOk) {
      return status;
    }
    if (result == BZ_STREAM_END) return out.full() ? DecodeStatus::kOk : DecodeStatus::kCorrupt;
    // With no input left the library may still hold output; only a call that also produces nothing
    // means the stream was cut short.
    if (offered == 0 && stream.s.avail_out == kOutput) return DecodeStatus::kTruncated;
  }
}

DecodeStatus UnpackLzma(base::InputReader& in, std::uint64_t size, const DecodeSink& sink) {
  // ZIP's header: two bytes of packer version, the properties' size (5)
  // and the properties: lc/lp/pb in one byte, then the dictionary size.
  char header[9];
  // Taken byte by byte because the nine bytes may be split over several pieces of input.
  for (char& byte : header) {
    std::string_view piece = in.Peek();
    if (piece.empty()) return DecodeStatus::kTruncated;
    byte = piece[0];
    in.Consume(1);
  }
  const std::string_view fields(header, sizeof header);
  if (base::LoadLe16(fields, 2) != 5) return DecodeStatus(DecodeStatus::kCorrupt, "LZMA header is damaged");
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr,
                             reinterpret_cast<const std::uint8_t*>(header + 4), 5) != LZMA_OK) {
    return DecodeStatus(DecodeStatus::kCorrupt, "LZMA header is damaged");
  }
  auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
  // With no allocator given, liblzma allocates the options with malloc, hence std::free.
  const std::unique_ptr<lzma_options_lzma, void (*)(void*)> owned(options, std::free);
  options->dict_size = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
      size, LZMA_DICT_SIZE_MIN, options->dict_size));
  LzmaStream stream;
  const lzma_ret init = lzma_raw_decoder(&stream.s, filters);
  if (init == LZMA_MEM_ERROR) return DecodeStatus::kNoMemory;
  if (init != LZMA_OK) return DecodeStatus::kCorrupt;
  Counted out{size, sink};
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kOutput]);
  // The raw stream need not end with a marker: the member's size ends it.
  while (!out.full()) {
    std::string_view piece;
    if (stream.s.avail_in == 0) {
      piece = in.Peek();
      stream.s.next_in = reinterpret_cast<const std::uint8_t*>(piece.data());
      stream.s.avail_in = piece.size();
    }
    const std::size_t offered = stream.s.avail_in;
    stream.s.next_out = buffer.get();
    // Room is cut to what the member still lacks: for 100000 bytes, 65536 at first, then 34464
    // once that is filled.
    stream.s.avail_out = static_cast<std::size_t>(
        std::min<std::uint64_t>(kOutput, size - out.total));
    const std::size_t room = stream.s.avail_out;
    // An empty piece means the input is over; LZMA_FINISH says so while the decoder may still have
    // output to give.
    const lzma_ret result = lzma_code(&stream.s, offered == 0 ? LZMA_FINISH : LZMA_RUN);
    in.Consume(offered - stream.s.avail_in);
    if (result != LZMA_OK && result != LZMA_STREAM_END) {
      if (result == LZMA_MEM_ERROR) return DecodeStatus::kNoMemory;
      return offered == 0 && result == LZMA_BUF_ERROR ? DecodeStatus::kTruncated
                                                      : DecodeStatus::kCorrupt;
    }
    const std::size_t made = room - stream.s.avail_out;
    if (DecodeStatus::Code status =
            out.Hand(reinterpret_cast<const char*>(buffer.get()), made);
        status != DecodeStatus::kOk) {
      return status;
    }
    if (result == LZMA_STREAM_END) break;
    if (offered == 0 && made == 0) return DecodeStatus::kTruncated;
  }
  // An end marker can leave the loop before size is reached, which is kCorrupt. A size of 0 skips
  // the loop and gives kOk.
  return out.full() ? DecodeStatus::kOk : DecodeStatus::kCorrupt;
}

}  // namespace zip
