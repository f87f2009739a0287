/*
 * Holds the table of archive formats as constant data and answers three questions from it: which
 * format a file name's ending belongs to, how a format's commands are spelled, and which format a
 * file's contents turn out to be. The lookup by name compares text and opens nothing, while
 * detection runs the rows' start finders over the input. Both return a pointer into the constant
 * table, so the result stays valid for the whole run and must not be freed. Detection depends on
 * the order of the rows, because each finder is limited by the best offset found before it.
 */
#include "archive/archive_formats.h"

#include "archive/format_readers.h"

namespace archives {
namespace {

// Named constants, since a row's `extensions` is a span that only points at its array and needs it
// to live as long as the table.
constexpr std::string_view kZipEndings[] = {".ZIP"};
constexpr std::string_view kLzhEndings[] = {".LZH"};
constexpr std::string_view kArcEndings[] = {".ARC"};
constexpr std::string_view kArjEndings[] = {".ARJ"};
constexpr std::string_view kZooEndings[] = {".ZOO"};
constexpr std::string_view k7zEndings[] = {".7Z"};
constexpr std::string_view kRarEndings[] = {".RAR"};
constexpr std::string_view kCabEndings[] = {".CAB"};
// The double endings need entries of their own, because the lookup compares the tail of the name:
// "SRC.TAR.GZ" ends neither in ".TAR" nor in ".TGZ".
constexpr std::string_view kTarEndings[] = {".TAR", ".TAR.GZ", ".TGZ", ".TAR.BZ2", ".TBZ",
                                            ".TAR.XZ", ".TXZ"};

// The ZIP row comes first: its start is read from the directory at the end
// of the file, so the rows after it only search the part in front of it.
constexpr ArchiveFormat kFormats[] = {
    {.name = "ZIP",
     .extract = {"PKUNZIP", ""},
     .list = {"PKUNZIP", "-v"},
     .test = {"PKUNZIP", "-t"},
     .summary = "extract a ZIP archive into the current directory",
     .extensions = kZipEndings,
     .keeps_folders = false,
     .find_start = FindZipArchive,
     .open_reader = OpenZipReader,
     .print_listing = PrintZipListing},
    {.name = "LZH",
     .extract = {"LHA", "x"},
     .list = {"LHA", "l"},
     .test = {"LHA", "t"},
     .summary = "extract an LZH archive, with its folders",
     .extensions = kLzhEndings,
     .keeps_folders = true,
     .find_start = FindLzhStart,
     .open_reader = OpenLzhReader,
     .print_listing = PrintLzhListing},
    {.name = "ARC",
     .extract = {"ARCE", ""},
     .list = {"ARC", "v"},
     .test = {"ARC", "t"},
     .summary = "extract an ARC archive",
     .extensions = kArcEndings,
     .keeps_folders = false,
     .find_start = FindArcStart,
     .open_reader = OpenArcReader,
     .print_listing = PrintArcListing},
    {.name = "ARJ",
     .extract = {"ARJ", "x"},
     .list = {"ARJ", "l"},
     .test = {"ARJ", "t"},
     .summary = "extract an ARJ archive, with its folders",
     .extensions = kArjEndings,
     .keeps_folders = true,
     .find_start = FindArjArchive,
     .open_reader = OpenArjReader,
     .print_listing = PrintArjListing},
    {.name = "ZOO",
     .extract = {"ZOO", "x"},
     .list = {"ZOO", "l"},
     .test = {"ZOO", "-test"},
     .summary = "extract a ZOO archive, with its folders",
     .extensions = kZooEndings,
     .keeps_folders = true,
     .find_start = FindZooStart,
     .open_reader = OpenZooReader,
     .print_listing = PrintZooListing},
    // Today's repacks of old software, read through libarchive.
    {.name = "7Z",
     .extract = {"7Z", "x"},
     .list = {"7Z", "l"},
     .test = {"7Z", "t"},
     .summary = "extract a 7z archive, with its folders",
     .extensions = k7zEndings,
     .keeps_folders = true,
     .find_start = Find7zArchive,
     .open_reader = Open7zReader,
     .print_listing = PrintLibarchiveListing},
    {.name = "RAR",
     .extract = {"UNRAR", "x"},
     .list = {"UNRAR", "l"},
     .test = {"UNRAR", "t"},
     .summary = "extract a RAR archive, with its folders",
     .extensions = kRarEndings,
     .keeps_folders = true,
     .find_start = FindRarArchive,
     .open_reader = OpenRarReader,
     .print_listing = PrintLibarchiveListing},
    {.name = "CAB",
     .extract = {"EXTRACT", ""},
     .list = {"EXTRACT", "/D"},
     .test = {"EXTRACT", "/T"},
     .summary = "extract a cabinet (CAB) file, with its folders",
     .extensions = kCabEndings,
     .keeps_folders = true,
     .find_start = FindCabArchive,
     .open_reader = OpenCabReader,
     .print_listing = PrintLibarchiveListing},
    {.name = "TAR",
     .extract = {"TAR", "x"},
     .list = {"TAR", "t"},
     .test = {"TAR", "--test"},
     .summary = "extract a tar archive, plain or compressed",
     .extensions = kTarEndings,
     .keeps_folders = true,
     .find_start = FindTarArchive,
     .open_reader = OpenTarReader,
     .print_listing = PrintLibarchiveListing},
};

}  // namespace

std::span<const ArchiveFormat> ArchiveFormats() { return kFormats; }

// The comparison is exact in case, so "game.zip" finds nothing. No ending in the table is the tail
// of another, so at most one row can match and the order of the rows does not matter here.
const ArchiveFormat* FormatOfFileName(std::string_view name) {
  for (const ArchiveFormat& format : kFormats) {
    for (std::string_view ending : format.extensions) {
      // The length is tested first because the subtraction would wrap for a name shorter than the
      // ending, and substr throws on a start past the end. For "A.TGZ" and ".TGZ" the tail starts
      // at 5 - 4 = 1.
      if (name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending) {
        return &format;
      }
    }
  }
  return nullptr;
}

std::string CommandText(const CommandWords& words) {
  std::string text(words.program);
  // An empty verb adds no space either, so the ZIP row gives "PKUNZIP" and the LZH row "LHA x".
  if (!words.verb.empty()) text += " " + std::string(words.verb);
  return text;
}

std::string ExtractCommandLine(const ArchiveFormat& format, std::string_view file) {
  return CommandText(format.extract) + " " + std::string(file);
}

const ArchiveFormat* DetectArchive(base::ArchiveInput& archive) {
  // A self-extractor holds one archive behind its stub, and that archive may
  // hold other archives stored whole: the one that starts first is the
  // self-extractor's own.
  const ArchiveFormat* found = nullptr;
  // Starting from the file's size lets the first finder search the whole file. Each hit then
  // narrows the search: with ZIP at 5000 and LZH at 1200, the ARC finder is asked only for a start
  // below 1200. An empty file can give no hit, as no offset is below 0.
  std::uint64_t lowest = archive.size();
  for (const ArchiveFormat& format : kFormats) {
    std::optional<std::uint64_t> start = format.find_start(archive, lowest);
    // Strictly lower, so of two formats that start at the same offset the earlier row is kept.
    if (start && *start < lowest) {
      lowest = *start;
      found = &format;
    }
  }
  return found;
}

}  // namespace archives
