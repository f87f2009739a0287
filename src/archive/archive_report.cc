#include "archive/archive_report.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "archive/member_name.h"
#include "base/cp437.h"

namespace cmd {
namespace {

__attribute__((format(printf, 1, 2))) std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(sizeof buffer - 1,
                                                                          static_cast<std::size_t>(n)));
}

struct Stamp {
  int year, month, day, hour, minute, second;
};

Stamp StampOf(const ListedMember& m) {
  return {1980 + (m.dos_date >> 9), (m.dos_date >> 5) & 15, m.dos_date & 31,
          m.dos_time >> 11, (m.dos_time >> 5) & 63, (m.dos_time & 31) * 2};
}

// What packing saved, in percent (PKUNZIP, ARC): 0 for an empty member.
int Saved(std::uint64_t size, std::uint64_t packed) {
  if (size == 0 || packed >= size) return 0;
  return static_cast<int>(((size - packed) * 100 + size / 2) / size);
}

// The packed size as a share of the original (LHA in percent, ARJ as a
// fraction).
double Share(std::uint64_t size, std::uint64_t packed) {
  return size == 0 ? 0.0 : static_cast<double>(packed) / static_cast<double>(size);
}

struct Totals {
  std::uint64_t size = 0, packed = 0;
  std::uint64_t files = 0;
};

void PkunzipListing(const ArchiveListing& listing, std::ostream& out, Totals& t) {
  PrintLine(out, " Length  Method    Size  Ratio   Date    Time    CRC-32  Name");
  PrintLine(out, " ------  ------    ----  -----   ----    ----    ------  ----");
  for (const ListedMember& m : listing.members) {
    const Stamp s = StampOf(m);
    PrintLine(out, Format("%7" PRIu64 "  %-8s%7" PRIu64 "  %3d%%  %02d-%02d-%02d  %02d:%02d  %08" PRIx32 "  ",
                          m.size, m.method.c_str(), m.packed_size, Saved(m.size, m.packed_size),
                          s.month, s.day, s.year % 100, s.hour, s.minute, m.crc) +
                       base::Cp437ToUtf8(m.name));
  }
  PrintLine(out, " ------          ------  ---                              -------");
  PrintLine(out, Format("%7" PRIu64 "          %6" PRIu64 "  %3d%%                              %7" PRIu64,
                        t.size, t.packed, Saved(t.size, t.packed), t.files));
}

void LhaListing(const ArchiveListing& listing, std::ostream& out, Totals& t) {
  PrintLine(out, " Name          Original    Packed  Ratio   Date     Time    Type  CRC");
  PrintLine(out, "--------------  --------  -------- ------ -------- -------- ----- ----");
  for (const ListedMember& m : listing.members) {
    const Stamp s = StampOf(m);
    const std::string name = base::Cp437ToUtf8(m.name);
    // A long path stands on its own line, the figures on the next.
    if (name.size() > 14) PrintLine(out, name);
    PrintLine(out, Format("%-14s  %8" PRIu64 "  %8" PRIu64 " %5.1f%% %02d-%02d-%02d %02d:%02d:%02d %-5s %04" PRIX32,
                          name.size() > 14 ? "" : name.c_str(), m.size, m.packed_size,
                          Share(m.size, m.packed_size) * 100, s.year % 100, s.month, s.day,
                          s.hour, s.minute, s.second, m.method.c_str(), m.crc));
  }
  PrintLine(out, "--------------  --------  -------- ------");
  PrintLine(out, Format("%6" PRIu64 " files  %8" PRIu64 "  %8" PRIu64 " %5.1f%%", t.files, t.size,
                        t.packed, Share(t.size, t.packed) * 100));
}

void ArcListing(const ArchiveListing& listing, std::ostream& out, Totals& t) {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  PrintLine(out, "Name          Length    Stowage    SF   Size now  Date       Time    CRC");
  PrintLine(out, "============  ========  ========  ====  ========  =========  ======  ====");
  for (const ListedMember& m : listing.members) {
    const Stamp s = StampOf(m);
    const char* month = s.month >= 1 && s.month <= 12 ? kMonths[s.month - 1] : "???";
    const int hour12 = s.hour % 12 == 0 ? 12 : s.hour % 12;
    PrintLine(out, Format("%-12s  %8" PRIu64 "  %-8s  %3d%%  %8" PRIu64 "  %02d %s %02d  %2d:%02d%c  %04" PRIx32,
                          base::Cp437ToUtf8(m.name).c_str(), m.size, m.method.c_str(),
                          Saved(m.size, m.packed_size), m.packed_size, s.day, month, s.year % 100,
                          hour12, s.minute, s.hour < 12 ? 'a' : 'p', m.crc));
  }
  PrintLine(out, "        ====  ========            ====  ========");
  PrintLine(out, Format("Total %6" PRIu64 "  %8" PRIu64 "            %3d%%  %8" PRIu64, t.files, t.size,
                        Saved(t.size, t.packed), t.packed));
}

void ArjListing(const ArchiveListing& listing, std::ostream& out, Totals& t) {
  PrintLine(out, "Filename       Original Compressed Ratio DateTime modified CRC-32   Method");
  PrintLine(out, "------------ ---------- ---------- ----- ----------------- -------- ------");
  for (const ListedMember& m : listing.members) {
    const Stamp s = StampOf(m);
    const std::string name = base::Cp437ToUtf8(m.name);
    if (name.size() > 12) PrintLine(out, name);
    PrintLine(out, Format("%-12s %10" PRIu64 " %10" PRIu64 " %5.3f %02d-%02d-%02d %02d:%02d:%02d %08" PRIX32 " %6s",
                          name.size() > 12 ? "" : name.c_str(), m.size, m.packed_size,
                          Share(m.size, m.packed_size), s.year % 100, s.month, s.day, s.hour,
                          s.minute, s.second, m.crc, m.method.c_str()));
  }
  PrintLine(out, "------------ ---------- ---------- -----");
  PrintLine(out, Format("%6" PRIu64 " files %10" PRIu64 " %10" PRIu64 " %5.3f", t.files, t.size,
                        t.packed, Share(t.size, t.packed)));
}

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

int PrintListing(const ArchiveListing& listing, ListingStyle style, std::ostream& out) {
  if (listing.members.empty() && !listing.damage.empty()) {
    PrintDamage(listing, out);
    return 1;
  }
  Totals totals;
  for (const ListedMember& m : listing.members) {
    if (m.is_folder) continue;
    totals.size += m.size;
    totals.packed += m.packed_size;
    ++totals.files;
  }
  switch (style) {
    case ListingStyle::kPkunzip: PkunzipListing(listing, out, totals); break;
    case ListingStyle::kLha: LhaListing(listing, out, totals); break;
    case ListingStyle::kArc: ArcListing(listing, out, totals); break;
    case ListingStyle::kArj: ArjListing(listing, out, totals); break;
  }
  if (!listing.comment.empty()) PrintLine(out, base::Cp437ToUtf8(listing.comment));
  if (listing.damage.empty()) return 0;
  PrintDamage(listing, out);
  return 1;
}

int TestArchive(base::ArchiveInput& input, const ArchiveListing& listing, bool keep_folders,
                std::string_view archive_name, std::ostream& out) {
  if (listing.members.empty() && !listing.damage.empty()) {
    PrintDamage(listing, out);
    return 1;
  }
  int tested = 0, failed = 0;
  for (std::size_t i = 0; i < listing.members.size(); ++i) {
    const ListedMember& m = listing.members[i];
    MemberName checked;
    std::string why = CheckMember(m.name, m.is_folder, keep_folders, checked);
    // A folder entry holds nothing to test, unless extraction refuses it.
    if (why.empty()) why = m.problem;
    if (m.is_folder && why.empty()) continue;
    if (why.empty()) {
      const base::DecodeStatus status =
          DecodeMember(input, listing, i, [](std::string_view) { return true; });
      if (!status.ok()) why = status.why();
    }
    ++tested;
    if (!why.empty()) ++failed;
    PrintLine(out, " Testing: " + base::Cp437ToUtf8(m.name) + "  " + (why.empty() ? "OK" : why));
  }
  if (!listing.damage.empty()) PrintDamage(listing, out);
  const std::string name(archive_name);
  if (failed == 0 && listing.damage.empty()) {
    PrintLine(out, "No errors detected in " + name + ".");
    return 0;
  }
  PrintLine(out, Format("%d of %d member(s) failed in ", failed, tested) + name + ".");
  return 1;
}

}  // namespace cmd
