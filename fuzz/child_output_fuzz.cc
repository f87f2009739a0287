// Any bytes as a child program's terminal output through the decoder that
// makes them into teletype bytes, whole and cut into pieces at arbitrary
// points. Checked: every cutting gives the same bytes as the whole feed
// (Flush included); no escape sequence gets through: an ESC byte in the
// output only ever stands for U+2190, whose glyph is code 27 in the PC
// character set, so there are never more of them than that character's
// UTF-8 form occurs in the input; and the output is never longer than the
// input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/child_output.h"
#include "fuzz/fuzz_world.h"
#include "fuzz/split.h"

namespace {

using fuzz::Check;

std::string Decode(const std::vector<std::string_view>& pieces) {
  console::ChildOutputDecoder decoder;
  std::string out;
  for (std::string_view piece : pieces) out += decoder.Feed(piece);
  out += decoder.Flush();
  return out;
}

std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string whole = Decode({input});
  Check(whole.size() <= input.size(), "more bytes out than in");
  Check(Decode(fuzz::SplitBytes(input)) == whole,
        "fed one byte at a time, the output differs from the whole feed");
  Check(Decode(fuzz::SplitBySeed(input, data[0], 1 + data[0] % 8)) == whole,
        "fed in pieces, the output differs from the whole feed");
  Check(Occurrences(whole, "\x1b") <= Occurrences(input, "\xE2\x86\x90"),
        "an ESC byte came through that stands for no arrow glyph");

  // The same stream after output that left a sequence open: still no ESC
  // from the input's own escape bytes.
  console::ChildOutputDecoder decoder;
  std::string out = decoder.Feed("\x1b[");
  out += decoder.Feed(input);
  Check(Occurrences(out, "\x1b") <= Occurrences(input, "\xE2\x86\x90"),
        "an ESC byte came through after an open sequence");
  return 0;
}
