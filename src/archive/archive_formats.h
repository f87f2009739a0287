// The archive formats the command interpreter unpacks, one row each: the
// words that name its commands, the file endings it goes by, whether its
// member folders are kept, where its archive starts (behind a
// self-extractor's stub too), its reader and the listing printer of its DOS
// program. The command parser, the dispatcher, the usage text and the
// menu's choice of command by file ending all read this table, and the one
// extractor, lister and tester walk the row's reader, so a format is one
// row here and its own files (reader, decoders, listing columns).
#ifndef DISKMENU_ARCHIVE_ARCHIVE_FORMATS_H_
#define DISKMENU_ARCHIVE_ARCHIVE_FORMATS_H_

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "base/archive_input.h"
#include "archive/member_reader.h"

namespace archives {

// How a command line names one action on an archive: the program's name,
// then a verb word before the archive ("LHA x"), or none ("PKUNZIP"). Both
// are matched without regard to case.
struct CommandWords {
  std::string_view program;
  std::string_view verb;  // empty: the archive follows the program's name
};

// Where an archive of the format starts in a file: the lowest offset below
// `limit` at which its structure checks out, or nullopt.
using StartFinder = std::optional<std::uint64_t> (*)(base::ArchiveInput& archive,
                                                     std::uint64_t limit);

struct ArchiveListing;

// Prints the listing's members in the columns of the format's DOS program,
// with a total line (archive/archive_report.h has what the printers share).
using ListingPrinter = void (*)(const ArchiveListing& listing, std::ostream& out);

struct ArchiveFormat {
  std::string_view name;                         // "ZIP", for messages and tests
  CommandWords extract;                          // the command that unpacks it
  CommandWords list;                             // the command that lists it
  CommandWords test;                             // the command that tests it
  std::string_view summary;                      // its line in --help
  std::span<const std::string_view> extensions;  // with the dot, upper case
  bool keeps_folders;  // member folders made (LHA x), or file names only
  StartFinder find_start;
  ReaderOpener open_reader;  // its headers read, for every walk of its members
  ListingPrinter print_listing;
};

// Every format, in the order a self-extractor's archive is looked for.
std::span<const ArchiveFormat> ArchiveFormats();

// The format a file name's ending says (upper case, as the menu's search
// gives it: "GAME.ZIP"); nullptr for any other name.
const ArchiveFormat* FormatOfFileName(std::string_view name);

// The words of a command as typed ("LHA x").
std::string CommandText(const CommandWords& words);
// The command line that unpacks `file` ("LHA x A:GAME.LZH").
std::string ExtractCommandLine(const ArchiveFormat& format, std::string_view file);

// The format of the archive that starts first in the file, also behind a
// self-extractor stub; nullptr for anything else (a plain DOS program).
const ArchiveFormat* DetectArchive(base::ArchiveInput& archive);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_ARCHIVE_FORMATS_H_
