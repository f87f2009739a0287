// Listing and testing an archive as its own DOS program did: one line per
// member in that program's columns (PKUNZIP -v, LHA l, ARC v, ARJ l) and a
// total line; a test decodes every member, checks its CRC, writes nothing
// and prints "OK" or why per member.
//
// Differs from the DOS programs: the columns of attributes and of the host
// system are left out, and names are shown in full (UTF-8).
#ifndef DISKMENU_ARCHIVE_ARCHIVE_REPORT_H_
#define DISKMENU_ARCHIVE_ARCHIVE_REPORT_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "base/archive_input.h"
#include "archive/archive_formats.h"
#include "archive/archive_listing.h"
#include "archive/member_filter.h"
#include "archive/progress_line.h"

namespace archives {

// Prints one line made safe for a terminal (base::PrintableText), flushed.
void PrintLine(std::ostream& out, std::string_view line);

// Prints the listing in the columns of its format's DOS program (the row's
// printer), then the damage when the archive did not read whole. The exit
// status: 0 when it read whole, 1 otherwise.
int PrintListing(const ArchiveListing& listing, std::ostream& out);

// What the formats' listing printers share.
//
// printf into a string (a line of at most 511 bytes).
__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...);
// A member's DOS date and time in parts.
struct Stamp {
  int year, month, day, hour, minute, second;
};
Stamp StampOf(const ListedMember& member);
// What packing saved, in percent (PKUNZIP, ARC): 0 for an empty member.
int Saved(std::uint64_t size, std::uint64_t packed);
// The packed size as a share of the original (LHA in percent, ARJ as a
// fraction).
double Share(std::uint64_t size, std::uint64_t packed);
// The total line's figures: the files' sizes, folders left out.
struct Totals {
  std::uint64_t size = 0, packed = 0;
  std::uint64_t files = 0;
};
Totals TotalsOf(const ArchiveListing& listing);

// Decodes every member that holds data and checks it; a member that
// extraction would refuse (its name, a link, encryption) fails with that
// reason. `keep_folders`: names are checked as the format's extraction
// checks them. Exit status 0 when every member is whole, 1 otherwise.
// `archive_name` is for the summary line. With a filter, only the members
// it picks, and a name that picked nothing is said and fails the test;
// quiet: only the members that fail, and the summary when one did;
// progress: where a long member's progress shows (null: nowhere).
int TestArchive(base::ArchiveInput& input, const ArchiveListing& listing, bool keep_folders,
                std::string_view archive_name, std::ostream& out, MemberFilter* filter = nullptr,
                bool quiet = false, ProgressLine* progress = nullptr);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_ARCHIVE_REPORT_H_
