#include "archive/zip/inflater.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#ifdef DISKMENU_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif

namespace zip {

// One back end's decoder state.
class Inflater::Engine {
 public:
  virtual ~Engine() = default;
  virtual Step Run(std::string_view input, char* out, std::size_t out_size) = 0;
  // Ready for a new stream, as if just made.
  virtual void Reset() = 0;
  virtual InflateBackEnd back_end() const = 0;
};

namespace {

// The most either library takes in one call (their counters are 32 bits).
constexpr std::size_t kMaxStep = UINT_MAX / 2;

unsigned char* Bytes(const char* p) {
  return reinterpret_cast<unsigned char*>(const_cast<char*>(p));
}

class ZlibEngine final : public Inflater::Engine {
 public:
  ZlibEngine() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }
  ~ZlibEngine() override {
    if (ready_) inflateEnd(&stream_);
  }
  void Reset() override {
    ready_ = (ready_ ? inflateReset(&stream_) : inflateInit2(&stream_, -MAX_WBITS)) == Z_OK;
  }
  InflateBackEnd back_end() const override { return InflateBackEnd::kZlib; }

  Inflater::Step Run(std::string_view input, char* out, std::size_t out_size) override {
    Inflater::Step step;
    if (!ready_) {
      step.state = Inflater::State::kNoMemory;
      return step;
    }
    stream_.next_in = Bytes(input.data());
    stream_.avail_in = static_cast<uInt>(std::min(input.size(), kMaxStep));
    stream_.next_out = Bytes(out);
    stream_.avail_out = static_cast<uInt>(std::min(out_size, kMaxStep));
    const uInt in_before = stream_.avail_in, out_before = stream_.avail_out;
    const int rc = inflate(&stream_, Z_NO_FLUSH);
    step.used = in_before - stream_.avail_in;
    step.produced = out_before - stream_.avail_out;
    switch (rc) {
      case Z_STREAM_END:  // and on every call after the end
        step.state = Inflater::State::kEnd;
        break;
      case Z_OK:
      case Z_BUF_ERROR:  // no progress was possible: input or room is needed
        step.state = Inflater::State::kMore;
        break;
      case Z_MEM_ERROR:
        step.state = Inflater::State::kNoMemory;
        break;
      default:  // Z_DATA_ERROR, or a dictionary a raw stream cannot ask for
        step.state = Inflater::State::kCorrupt;
        break;
    }
    return step;
  }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

#ifdef DISKMENU_HAVE_ISAL
class IsalEngine final : public Inflater::Engine {
 public:
  IsalEngine() {
    isal_inflate_init(&state_);
    state_.crc_flag = ISAL_DEFLATE;  // a raw stream; the caller checks the CRC
  }
  void Reset() override {
    isal_inflate_reset(&state_);
    state_.crc_flag = ISAL_DEFLATE;
  }
  InflateBackEnd back_end() const override { return InflateBackEnd::kIsal; }

  Inflater::Step Run(std::string_view input, char* out, std::size_t out_size) override {
    Inflater::Step step;
    if (state_.block_state == ISAL_BLOCK_FINISH) {
      step.state = Inflater::State::kEnd;
      return step;
    }
    state_.next_in = Bytes(input.data());
    state_.avail_in = static_cast<std::uint32_t>(std::min(input.size(), kMaxStep));
    state_.next_out = Bytes(out);
    state_.avail_out = static_cast<std::uint32_t>(std::min(out_size, kMaxStep));
    const std::uint32_t in_before = state_.avail_in, out_before = state_.avail_out;
    const int rc = isal_inflate(&state_);
    step.used = in_before - state_.avail_in;
    step.produced = out_before - state_.avail_out;
    if (rc < 0) {  // igzip stays in its fault: every later call fails too
      step.state = Inflater::State::kCorrupt;
    } else if (state_.block_state == ISAL_BLOCK_FINISH) {
      step.state = Inflater::State::kEnd;
    }
    return step;
  }

 private:
  inflate_state state_{};
};
#endif

}  // namespace

InflateBackEnd DefaultInflateBackEnd() {
#ifdef DISKMENU_HAVE_ISAL
  return InflateBackEnd::kIsal;
#else
  return InflateBackEnd::kZlib;
#endif
}

bool HasInflateBackEnd(InflateBackEnd back_end) {
#ifdef DISKMENU_HAVE_ISAL
  (void)back_end;
  return true;
#else
  return back_end == InflateBackEnd::kZlib;
#endif
}

std::string_view InflateBackEndName(InflateBackEnd back_end) {
  return back_end == InflateBackEnd::kIsal ? "ISA-L" : "zlib";
}

namespace {

// The engine of the last Inflater that ended, kept for the next one: an
// extraction of thousands of small members would otherwise make (and, for
// ISA-L, clear 87 KB of) a decoder state for each.
thread_local std::unique_ptr<Inflater::Engine> t_spare;

}  // namespace

Inflater::Inflater(InflateBackEnd back_end) {
  if (t_spare && t_spare->back_end() == back_end) {
    engine_ = std::move(t_spare);
    engine_->Reset();
    return;
  }
#ifdef DISKMENU_HAVE_ISAL
  if (back_end == InflateBackEnd::kIsal) {
    engine_ = std::make_unique<IsalEngine>();
    return;
  }
#else
  (void)back_end;  // only zlib is built in
#endif
  engine_ = std::make_unique<ZlibEngine>();
}

Inflater::~Inflater() { t_spare = std::move(engine_); }

Inflater::Step Inflater::Run(std::string_view input, char* out, std::size_t out_size) {
  return engine_->Run(input, out, out_size);
}

std::uint32_t Crc32(std::uint32_t crc, std::string_view data) {
#ifdef DISKMENU_HAVE_ISAL
  return crc32_gzip_refl(crc, Bytes(data.data()), data.size());
#else
  while (data.size() > kMaxStep) {
    crc = static_cast<std::uint32_t>(crc32(crc, Bytes(data.data()), static_cast<uInt>(kMaxStep)));
    data.remove_prefix(kMaxStep);
  }
  return static_cast<std::uint32_t>(crc32(crc, Bytes(data.data()), static_cast<uInt>(data.size())));
#endif
}

}  // namespace zip
