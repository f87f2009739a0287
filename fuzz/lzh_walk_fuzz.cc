// Any bytes as an LZH archive through LHA x: no crash, and no member lost
// in silence. Every member that our own header walk lists (folders aside)
// comes out as a line of its own (written, kept, skipped or failed), unless
// the run says the archive is damaged or cannot be read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "base/archive_input.h"
#include "archive/archive_formats.h"
#include "archive/archive_listing.h"
#include "archive/extraction.h"
#include "archive/format_readers.h"
#include "archive/lzh_headers.h"
#include "archive/safe_writer.h"
#include "fuzz/fuzz_world.h"
#include "host/output_dir.h"

namespace {

class NoAnswers : public archives::AnswerSource {
 public:
  std::optional<std::string> ReadLine() override { return std::nullopt; }
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::World world;
  const std::string out_dir = world.base() + "/out";
  std::error_code ignored;
  std::filesystem::remove_all(out_dir, ignored);
  std::filesystem::create_directories(out_dir);

  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  base::MemoryInput archive(bytes);
  std::size_t listed = 0;
  if (std::optional<std::uint64_t> start = archives::FindLzhStart(archive, archive.size())) {
    for (const archives::LzhHeaderSpan& member : archives::WalkLzh(archive, *start).members) {
      if (bytes.substr(member.offset + 2, 5) != "-lhd-") ++listed;
    }
  }

  base::Result<std::unique_ptr<host::OutputDirectory>> opened =
      host::OutputDirectory::Open(out_dir, "");
  fuzz::Check(opened.ok(), "the output folder opens");
  std::unique_ptr<host::OutputDirectory> dir = std::move(*opened);
  std::ostringstream text;
  NoAnswers answers;
  archives::SafeWriter writer(*dir, text, answers);
  archives::Extraction run(writer, text, true);
  archives::ExtractMembers(archive, *archives::OpenLzhReader(archive), run);
  run.Finish();
  const std::string output = text.str();
  if (output.find("The archive is damaged") != std::string::npos ||
      output.find("Cannot read the archive") != std::string::npos) {
    return 0;
  }
  const int lines = Count(output, "\n  Melting: ") + Count(output, "\n  Kept: ") +
                    Count(output, "\n  Skipped: ") + Count(output, "\n  Failed: ") +
                    (output.rfind("  ", 0) == 0 ? 1 : 0);
  fuzz::Check(static_cast<std::size_t>(lines) >= listed, "every listed member is reported");
  return 0;
}
