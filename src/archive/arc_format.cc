// ARC: its reader over the member directory and our own decoders, and ARC
// v's columns; file names only when unpacked (ARCE).
#include <algorithm>
#include <cinttypes>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/arc.h"
#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/format_readers.h"
#include "archive/safe_writer.h"
#include "base/cp437.h"

namespace archives {
namespace {

// Several methods share a word because the listing shows the kind of packing, not the number. An
// unlisted method keeps its number, so 10 reads "Unknown10".
std::string ArcMethod(int method) {
  switch (method) {
    case 1: case 2: return "Stored";
    case 3: return "Packed";
    case 4: return "Squeezed";
    case 5: case 6: case 7: case 8: return "Crunched";
    case 9: return "Squashed";
    default: return "Unknown" + std::to_string(method);
  }
}

class ArcReader final : public MemberReader {
 public:
  // The directory is read once, here. A damaged archive still gives the entries found before the
  // damage, with the status telling of it.
  explicit ArcReader(base::ArchiveInput& input) {
    ArcDirectory dir = ReadArcDirectory(input);
    entries_ = std::move(dir.entries);
    status_ = std::move(dir.status);
  }

  std::size_t count() const override { return entries_.size(); }

  ListedMember Member(std::size_t index) const override {
    // The index is not checked; it must be below count().
    const ArcEntry& e = entries_[index];
    ListedMember member;
    member.name = e.name;
    // Names are shown with DOS separators, while the entry itself keeps its slashes.
    std::replace(member.name.begin(), member.name.end(), '/', '\\');
    member.size = e.size;
    member.packed_size = e.packed_size;
    member.method = ArcMethod(e.method);
    member.verb = e.method <= 2 ? "Extracting" : "Unpacking";
    member.dos_date = e.dos_date;
    member.dos_time = e.dos_time;
    member.mtime = UnixTimeFromDos(e.dos_date, e.dos_time);
    member.crc = e.crc;
    return member;
  }

  base::DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                            const base::DecodeSink& sink) const override {
    // The entry holds an offset into the archive, so the input must be the one the directory was
    // read from.
    return DecodeArcEntry(input, entries_[index], sink);
  }

 private:
  std::vector<ArcEntry> entries_;
};

}  // namespace

std::unique_ptr<MemberReader> OpenArcReader(base::ArchiveInput& input) {
  return std::make_unique<ArcReader>(input);
}

void PrintArcListing(const ArchiveListing& listing, std::ostream& out) {
  const Totals t = TotalsOf(listing);
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  PrintLine(out, "Name          Length    Stowage    SF   Size now  Date       Time    CRC");
  PrintLine(out, "============  ========  ========  ====  ========  =========  ======  ====");
  for (const ListedMember& m : listing.members) {
    const Stamp s = StampOf(m);
    // A stamp can hold a month outside 1 to 12, which would index past the table.
    const char* month = s.month >= 1 && s.month <= 12 ? kMonths[s.month - 1] : "???";
    // Twelve-hour clock: hour 0 prints as 12 with 'a', 12 as 12 with 'p', and 13 as 1 with 'p'.
    const int hour12 = s.hour % 12 == 0 ? 12 : s.hour % 12;
    // The arguments must follow the format's order and widths, which line up with the two heading
    // rows. Names are converted from code page 437 for the terminal, and the year keeps two
    // digits.
    PrintLine(out, Format("%-12s  %8" PRIu64 "  %-8s  %3d%%  %8" PRIu64 "  %02d %s %02d  %2d:%02d%c  %04" PRIx32,
                          base::Cp437ToUtf8(m.name).c_str(), m.size, m.method.c_str(),
                          Saved(m.size, m.packed_size), m.packed_size, s.day, month, s.year % 100,
                          hour12, s.minute, s.hour < 12 ? 'a' : 'p', m.crc));
  }
  PrintLine(out, "        ====  ========            ====  ========");
  // The total saving is worked out from the summed sizes, not averaged over the members, so large
  // members weigh more.
  PrintLine(out, Format("Total %6" PRIu64 "  %8" PRIu64 "            %3d%%  %8" PRIu64, t.files, t.size,
                        Saved(t.size, t.packed), t.packed));
}

}  // namespace archives
