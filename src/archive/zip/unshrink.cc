#include "archive/zip/unshrink.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "archive/zip/legacy_output.h"
#include "archive/zip/lsb_bit_reader.h"

namespace zip {

using base::DecodeSink;
using base::DecodeStatus;

namespace {

constexpr int kMinWidth = 9;
constexpr int kMaxWidth = 13;
constexpr int kCodeCount = 1 << kMaxWidth;
constexpr std::uint32_t kControl = 256;
constexpr int kFirstFree = 257;
constexpr std::uint32_t kWiden = 1;
constexpr std::uint32_t kPartialClear = 2;
constexpr std::int16_t kUnused = -1;

// The string table. A code names its string by the code of the string one
// byte shorter (its prefix) and its last byte; codes 0-255 are the single
// bytes and have no prefix.
class StringTable {
 public:
  StringTable() {
    prefix_.fill(kUnused);
    for (std::size_t c = 0; c < 256; ++c) last_[c] = static_cast<char>(c);
  }

  bool Defined(std::uint32_t code) const {
    return code < 256 || (code >= kFirstFree && prefix_[code] != kUnused);
  }

  // The code the next string will take, or kCodeCount when the table is full.
  std::uint32_t next_free() const { return next_free_; }

  void Add(std::uint32_t prefix, char last) {
    if (next_free_ == kCodeCount) return;
    prefix_[next_free_] = static_cast<std::int16_t>(prefix);
    last_[next_free_] = last;
    FindNextFree(next_free_ + 1);
  }

  // Writes the string of a defined code into `scratch` so that it ends just
  // before `end`, and sets `begin` to where it starts. A string added right
  // after a partial clear may extend a code that the clear freed; such a
  // string means whatever string later takes that code, as it does for the
  // encoder. Returns false when the chain reaches a free code or runs longer
  // than the table (a loop), which no valid data produces.
  bool Spell(std::uint32_t code, std::array<char, kCodeCount + 1>& scratch,
             std::size_t end, std::size_t& begin) const {
    begin = end;
    while (code >= 256) {
      if (begin == 1 || prefix_[code] == kUnused) return false;
      scratch[--begin] = last_[code];
      code = static_cast<std::uint32_t>(prefix_[code]);
    }
    scratch[--begin] = static_cast<char>(code);
    return true;
  }

  // Frees every string that is not the prefix of another. Both passes are
  // free of branches (a free code marks the spare last flag), as a member
  // with many clears spends much of its time here.
  void PartialClear() {
    std::array<bool, kCodeCount + 1> is_prefix{};
    for (std::size_t c = kFirstFree; c < kCodeCount; ++c) {
      // kUnused reads as 0xFFFF and lands on the spare flag.
      const std::uint16_t prefix = static_cast<std::uint16_t>(prefix_[c]);
      is_prefix[std::min<std::uint16_t>(prefix, kCodeCount)] = true;
    }
    for (std::size_t c = kFirstFree; c < kCodeCount; ++c) {
      prefix_[c] = static_cast<std::int16_t>(prefix_[c] | (is_prefix[c] ? 0 : kUnused));
    }
    FindNextFree(kFirstFree);
  }

 private:
  void FindNextFree(std::uint32_t from) {
    std::uint32_t code = from;
    while (code < kCodeCount && prefix_[code] != kUnused) ++code;
    next_free_ = code;
  }

  std::array<std::int16_t, kCodeCount> prefix_;
  std::array<char, kCodeCount> last_{};
  std::uint32_t next_free_ = kFirstFree;
};

class Unshrinker final : public LegacyDecoder {
 public:
  Unshrinker(base::InputReader& in, std::uint64_t size, const DecodeSink& sink, bool pausing)
      : LegacyDecoder(size, sink, pausing), bits_(in) {}

 private:
  DecodeStatus::Code DecodeOn() override { return pausing() ? Loop<true>() : Loop<false>(); }

  template <bool kPausing>
  DecodeStatus::Code Loop() {
    const std::size_t end = scratch_.size();
    while (more<kPausing>()) {
      std::uint32_t code;
      if (!bits_.Read(width_, code)) return DecodeStatus::kTruncated;
      if (code == kControl) {
        std::uint32_t control;
        if (!bits_.Read(width_, control)) return DecodeStatus::kTruncated;
        if (control == kWiden && width_ < kMaxWidth) {
          ++width_;
        } else if (control == kPartialClear) {
          table_.PartialClear();
        } else {
          return DecodeStatus::kCorrupt;
        }
        continue;
      }

      std::size_t begin;
      if (table_.Defined(code)) {
        if (!table_.Spell(code, scratch_, end, begin)) return DecodeStatus::kCorrupt;
        if (have_previous_) table_.Add(previous_, scratch_[begin]);
      } else if (have_previous_ && code == table_.next_free()) {
        // The string being defined right now: the previous one plus its own
        // first byte.
        if (!table_.Spell(previous_, scratch_, end - 1, begin)) return DecodeStatus::kCorrupt;
        scratch_[end - 1] = scratch_[begin];
        table_.Add(previous_, scratch_[begin]);
      } else {
        return DecodeStatus::kCorrupt;
      }

      out_.Append(scratch_.data() + begin, end - begin);
      previous_ = code;
      have_previous_ = true;
    }
    return DecodeStatus::kOk;
  }

  LsbBitReader bits_;
  StringTable table_;
  std::array<char, kCodeCount + 1> scratch_;
  int width_ = kMinWidth;
  bool have_previous_ = false;
  std::uint32_t previous_ = 0;
};

}  // namespace

DecodeStatus Unshrink(base::InputReader& in, std::uint64_t size, const DecodeSink& sink) {
  Unshrinker decoder(in, size, sink, /*pausing=*/false);
  return decoder.Resume();
}

std::unique_ptr<LegacyDecoder> MakeUnshrinker(base::InputReader& in, std::uint64_t size,
                                              const DecodeSink& sink) {
  return std::make_unique<Unshrinker>(in, size, sink, /*pausing=*/true);
}

DecodeStatus Unshrink(std::string_view in, std::uint64_t size, std::string& out) {
  out.clear();
  base::MemoryInput input(in);
  base::InputReader reader(input, 0, in.size());
  return Unshrink(reader, size, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
}

}  // namespace zip
