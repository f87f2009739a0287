// ZOO: its reader over the directory chain and our own decoders, and the
// columns of ZOO's listing; folders kept when unpacked (ZOO x).
#include <algorithm>
#include <cinttypes>
#include <memory>
#include <string>

#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/format_readers.h"
#include "archive/member_name.h"
#include "archive/safe_writer.h"
#include "archive/zoo.h"
#include "base/cp437.h"

namespace archives {
namespace {

// Presents a ZOO directory as the archive-neutral member records and prints a finished listing as
// a table. The reader walks the directory once, in its constructor, and keeps the result; Member
// and Decode then index that same list, so an index below count() means the same entry to both.
// Decode is handed the input again because the reader keeps only the directory.
std::string ZooMethod(int method) {
  switch (method) {
    case 0: return "Stored";
    case 1: return "LZW";
    case 2: return "-lh5-";
    default: return "Unknown" + std::to_string(method);
  }
}

class ZooReader final : public MemberReader {
 public:
  // A directory that breaks off part-way still gives a usable reader: status_ carries the damage,
  // while count() covers the entries read before it.
  explicit ZooReader(base::ArchiveInput& input) : dir_(ReadZooDirectory(input)) {
    status_ = dir_.status;
  }

  std::size_t count() const override { return dir_.entries.size(); }

  ListedMember Member(std::size_t index) const override {
    const ZooEntry& e = dir_.entries[index];
    ListedMember member;
    member.name = Cp437StoredName(e.name, e.made_on_unix);
    member.utf8_name = Utf8StoredName(e.name, e.made_on_unix);
    // Stored folder separators become DOS ones, so docs/sub/HELLO.TXT is given as
    // docs\sub\HELLO.TXT, in both forms of the name.
    std::replace(member.name.begin(), member.name.end(), '/', '\\');
    std::replace(member.utf8_name.begin(), member.utf8_name.end(), '/', '\\');
    member.size = e.size;
    member.packed_size = e.packed_size;
    member.method = ZooMethod(e.method);
    member.verb = "Extracting";
    member.dos_date = e.dos_date;
    member.dos_time = e.dos_time;
    member.mtime = UnixTimeFromDos(e.dos_date, e.dos_time);
    member.crc = e.crc;
    member.problem = ZooRefusal(e);
    return member;
  }

  base::DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                            const base::DecodeSink& sink) const override {
    return DecodeZooMember(input, dir_.entries[index], sink);
  }

 private:
  ZooDirectory dir_;
};

}  // namespace

std::unique_ptr<MemberReader> OpenZooReader(base::ArchiveInput& input) {
  return std::make_unique<ZooReader>(input);
}

void PrintZooListing(const ArchiveListing& listing, std::ostream& out) {
  const Totals t = TotalsOf(listing);
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  PrintLine(out, "Length    CF  Size Now  Date      Time");
  PrintLine(out, "--------  --- --------  --------- --------");
  for (const ListedMember& m : listing.members) {
    const Stamp s = StampOf(m);
    const char* month = s.month >= 1 && s.month <= 12 ? kMonths[s.month - 1] : "???";
    PrintLine(out, Format("%8" PRIu64 "  %2d%% %8" PRIu64 "  %02d %s %02d %02d:%02d:%02d   %s", m.size,
                          Saved(m.size, m.packed_size), m.packed_size, s.day, month,
                          s.year % 100, s.hour, s.minute, s.second,
                          base::Cp437ToUtf8(m.name).c_str()));
  }
  PrintLine(out, "--------  --- --------  --------- --------");
  // The total percentage comes from the summed sizes, not from averaging the rows, so large
  // members weigh more.
  PrintLine(out, Format("%8" PRIu64 "  %2d%% %8" PRIu64 "  %4" PRIu64 " file%s", t.size,
                        Saved(t.size, t.packed), t.packed, t.files, t.files == 1 ? "" : "s"));
}

}  // namespace archives
