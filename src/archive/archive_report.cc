/*
 * Prints listings and test results line by line and turns them into an exit status of 0 or 1. For
 * a listing, the format's own printer writes the columns, and the archive's comment and damage
 * follow. A test walks the members by index, checks each name, decodes the data without keeping it
 * and counts the failures for the closing line. The number helpers work only on the values they
 * are given and share no state.
 */
#include "archive/archive_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "archive/member_name.h"
#include "base/cp437.h"

namespace archives {

std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, so for a text of 600 bytes the
  // result is cut to the 511 that are in the buffer. A negative result means an error and gives an
  // empty string.
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(sizeof buffer - 1,
                                                                          static_cast<std::size_t>(n)));
}

Stamp StampOf(const ListedMember& m) {
  // The date packs years since 1980, month and day into 7, 4 and 5 bits; the time packs hours,
  // minutes and two-second units into 5, 6 and 5. Thus 0x1A2F is 15 January 1993 and 0x63C5 is
  // 12:30:10. Nothing is range-checked: a date of 0 gives month 0 and day 0.
  return {1980 + (m.dos_date >> 9), (m.dos_date >> 5) & 15, m.dos_date & 31,
          m.dos_time >> 11, (m.dos_time >> 5) & 63, (m.dos_time & 31) * 2};
}

int Saved(std::uint64_t size, std::uint64_t packed) {
  // A member that grew counts as 0, which also keeps the unsigned subtraction below from wrapping.
  if (size == 0 || packed >= size) return 0;
  // Adding half the size rounds to the nearest percent: 300 bytes packed to 100 give (20000 + 150)
  // / 300 = 67.
  return static_cast<int>(((size - packed) * 100 + size / 2) / size);
}

double Share(std::uint64_t size, std::uint64_t packed) {
  return size == 0 ? 0.0 : static_cast<double>(packed) / static_cast<double>(size);
}

Totals TotalsOf(const ArchiveListing& listing) {
  Totals totals;
  for (const ListedMember& m : listing.members) {
    if (m.is_folder) continue;
    totals.size += m.size;
    totals.packed += m.packed_size;
    ++totals.files;
  }
  return totals;
}

namespace {

// The line that says the archive did not read whole.
void PrintDamage(const ArchiveListing& listing, std::ostream& out) {
  if (listing.members.empty()) {
    PrintLine(out, "Cannot read the archive: " + listing.damage + ".");
  } else {
    PrintLine(out, "The archive is damaged after its last member listed: " + listing.damage + ".");
  }
}

}  // namespace

void PrintLine(std::ostream& out, std::string_view line) {
  out << base::PrintableText(line) << "\n" << std::flush;
}

int PrintListing(const ArchiveListing& listing, std::ostream& out) {
  // An archive without members and without damage is not an error and goes on to its printer. The
  // format must be known before its printer is called below.
  if ((listing.members.empty() && !listing.damage.empty()) || listing.format == nullptr) {
    PrintDamage(listing, out);
    return 1;
  }
  listing.format->print_listing(listing, out);
  if (!listing.comment.empty()) PrintLine(out, base::Cp437ToUtf8(listing.comment));
  if (listing.damage.empty()) return 0;
  PrintDamage(listing, out);
  return 1;
}

int TestArchive(base::ArchiveInput& input, const ArchiveListing& listing, bool keep_folders,
                std::string_view archive_name, std::ostream& out, MemberFilter* filter,
                bool quiet, ProgressLine* progress) {
  if (listing.members.empty() && !listing.damage.empty()) {
    PrintDamage(listing, out);
    return 1;
  }
  int tested = 0, failed = 0;
  for (std::size_t i = 0; i < listing.members.size(); ++i) {
    const ListedMember& m = listing.members[i];
    if (filter != nullptr && !filter->Picks(m.name, m.is_folder)) continue;
    MemberName checked;
    // The reasons are asked for in order, the name first, then the reader's problem, then
    // decoding, and the first one found is printed. Only the reason is used here, not the checked
    // name.
    std::string why = CheckMember(m.name, m.is_folder, keep_folders, checked);
    // A folder entry holds nothing to test, unless extraction refuses it.
    if (why.empty()) why = m.problem;
    if (m.is_folder && why.empty()) continue;
    if (why.empty()) {
      if (progress != nullptr) progress->Start(base::Cp437ToUtf8(m.name), m.size);
      // The sink never stops the decoder, so each member is read to its end and its check is
      // reached.
      const base::DecodeStatus status = DecodeMember(input, listing, i, [progress](std::string_view piece) {
        if (progress != nullptr) progress->Advance(piece.size());
        return true;
      });
      if (progress != nullptr) progress->End();
      if (!status.ok()) why = status.why();
    }
    ++tested;
    if (!why.empty()) ++failed;
    if (quiet && why.empty()) continue;
    PrintLine(out, " Testing: " + base::Cp437ToUtf8(m.name) + "  " + (why.empty() ? "OK" : why));
  }
  if (!listing.damage.empty()) PrintDamage(listing, out);
  if (filter != nullptr) {
    for (const std::string& pattern : filter->Unmatched()) {
      PrintLine(out, "No member matches " + base::Cp437ToUtf8(pattern) + ".");
      // Counted as a failure so that the exit status is 1 even when the members tested were whole.
      ++failed;
    }
  }
  const std::string name(archive_name);
  if (failed == 0 && listing.damage.empty()) {
    if (!quiet) PrintLine(out, "No errors detected in " + name + ".");
    return 0;
  }
  // The name is added outside Format, so a long path is not cut by its buffer.
  PrintLine(out, Format("%d of %d member(s) failed in ", failed, tested) + name + ".");
  return 1;
}

}  // namespace archives
