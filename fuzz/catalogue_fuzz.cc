// Any bytes as the catalogue file, read the way the menu reads it: OpenInput
// as file 1, then ReadTextLine and AtEnd until AtEnd says true, then
// CloseAll. Each line and error code is checked against a model of the line
// reading rules over the same bytes (pieces of 256 bytes, CR and CR LF line
// ends, byte 26 ends the data, a line cut at the longest text), and every
// line against what the rules allow: no CR (a CR always ends a line), no
// byte 26 (it is looked for before each byte is taken), at most 32,766
// bytes; the error codes are 0 or 62, never 6 for the open file, and the
// loop ends within one pass per byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error_code.h"
#include "base/text.h"
#include "fuzz/fuzz_world.h"

namespace {

using fuzz::Check;

constexpr std::size_t kPiece = 256;
constexpr char kEndMark = 26;

// The file as the reading rules see it: a position, and reads of at most
// 256 bytes.
class Model {
 public:
  explicit Model(std::string_view bytes) : bytes_(bytes) {}

  std::string ReadTextLine(int& error) {
    error = 0;
    std::size_t read_to = position_;  // where the file position stands
    std::size_t next = position_;     // the next byte to take
    auto has_byte = [&]() {
      if (next == read_to) {
        const std::size_t got = std::min(kPiece, bytes_.size() - read_to);
        if (got == 0) return false;
        read_to += got;
      }
      return bytes_[next] != kEndMark;
    };
    std::string line;
    if (!has_byte()) {
      error = base::kEndOfData;
      position_ = read_to;  // not moved back
      return line;
    }
    for (;;) {
      if (bytes_[next] == '\r') {
        ++next;
        if (has_byte()) {
          if (bytes_[next] == '\n') ++next;
        } else {
          error = base::kEndOfData;
        }
        break;
      }
      if (line.size() == base::kMaxTextLength) break;
      line += bytes_[next++];
      if (!has_byte()) {
        error = base::kEndOfData;
        break;
      }
    }
    position_ = next;
    return line;
  }

  bool AtEnd() {
    if (position_ >= bytes_.size()) return true;
    if (bytes_[position_++] == kEndMark) return true;
    --position_;
    return false;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::World world;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  world.Reset();
  fuzz::World::WriteFile(world.disk() + "/-dirlist", bytes);

  dos::Dos& dos = world.dos();
  base::ErrorCode& error = world.error();
  dos.OpenInput("-dirlist", 1);
  Check(error.value() == 0, "OpenInput of the catalogue failed");

  Model model(bytes);
  // Every pass takes at least one byte unless AtEnd is true after it.
  const std::size_t bound = size + 2;
  std::size_t passes = 0;
  for (;;) {
    Check(++passes <= bound, "the reading loop does not end");
    const base::Text line = dos.ReadTextLine(1);
    const int line_error = error.value();
    Check(line_error == 0 || line_error == base::kEndOfData,
          "ReadTextLine gave an error code other than 0 or 62");
    Check(line.size() <= base::kMaxTextLength, "a line longer than a text");
    Check(line.find('\r') == std::string::npos, "a line holds a CR");
    Check(line.find(kEndMark) == std::string::npos, "a line holds byte 26");

    int model_error = 0;
    const std::string expected = model.ReadTextLine(model_error);
    Check(line == expected, "the line differs from the reading rules");
    Check(line_error == model_error, "the error code differs from the rules");

    const base::Truth at_end = dos.AtEnd(1);
    Check(error.value() == 0, "AtEnd of the open file set an error code");
    Check(at_end == base::kTrue || at_end == base::kFalse, "AtEnd gave no truth value");
    Check((at_end == base::kTrue) == model.AtEnd(), "AtEnd differs from the rules");
    if (at_end == base::kTrue) break;
  }
  dos.CloseAll();
  Check(error.value() == 0, "CloseAll failed");
  dos.OpenInput("-dirlist", 1);
  Check(error.value() == 0, "file 1 is still in use after CloseAll");
  dos.CloseAll();
  return 0;
}
