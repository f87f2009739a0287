// LZH: its reader over the members liblhasa reads behind our own header
// walk, and LHA l's columns; folders kept when unpacked.
#include <algorithm>
#include <cinttypes>
#include <memory>
#include <string>

#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/format_readers.h"
#include "archive/lzh_archive.h"
#include "base/cp437.h"

namespace archives {
namespace {

// Walks the archive once, at construction, and answers from the stored list afterwards; a member
// is unpacked only when Decode is called. An index is a position in that list and is not checked,
// so it must be below count(). PrintLzhListing works apart from the reader, turning an
// ArchiveListing into one row per member and a line of totals.
class LzhReader final : public MemberReader {
 public:
  // A damaged archive keeps the members read before the damage, so status_ can report a failure
  // while count() is above zero.
  explicit LzhReader(base::ArchiveInput& input) : list_(ReadLzhMembers(input)) {
    status_ = list_.status;
  }

  std::size_t count() const override { return list_.members.size(); }

  ListedMember Member(std::size_t index) const override {
    const LzhMember& m = list_.members[index];
    ListedMember member;
    member.name = m.name;
    member.utf8_name = m.utf8_name;
    std::replace(member.name.begin(), member.name.end(), '/', '\\');
    // Replacing single bytes is sound in UTF-8, where '/' is never part of a longer character.
    std::replace(member.utf8_name.begin(), member.utf8_name.end(), '/', '\\');
    member.size = m.size;
    member.packed_size = m.packed_size;
    member.method = m.method;
    member.verb = "Melting";
    member.dos_date = m.dos_date;
    member.dos_time = m.dos_time;
    member.mtime = m.mtime;
    member.crc = m.crc;
    member.is_folder = m.is_folder;
    // Decode refuses a link with these same words.
    if (!m.link_target.empty()) member.problem = LinkRefusal(m);
    return member;
  }

  base::DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                            const base::DecodeSink& sink) const override {
    // Offsets and the stop in list_ are positions in the archive, so `input` must be the one the
    // list was read from.
    return DecodeLzhMember(input, list_, list_.members[index], sink);
  }

 private:
  LzhMembers list_;
};

}  // namespace

std::unique_ptr<MemberReader> OpenLzhReader(base::ArchiveInput& input) {
  return std::make_unique<LzhReader>(input);
}

void PrintLzhListing(const ArchiveListing& listing, std::ostream& out) {
  const Totals t = TotalsOf(listing);
  PrintLine(out, " Name          Original    Packed  Ratio   Date     Time    Type  CRC");
  PrintLine(out, "--------------  --------  -------- ------ -------- -------- ----- ----");
  for (const ListedMember& m : listing.members) {
    const Stamp s = StampOf(m);
    const std::string name = base::Cp437ToUtf8(m.name);
    // A long path stands on its own line, the figures on the next.
    if (name.size() > 14) PrintLine(out, name);
    // The year keeps two digits: 2003 prints as 03.
    PrintLine(out, Format("%-14s  %8" PRIu64 "  %8" PRIu64 " %5.1f%% %02d-%02d-%02d %02d:%02d:%02d %-5s %04" PRIX32,
                          name.size() > 14 ? "" : name.c_str(), m.size, m.packed_size,
                          Share(m.size, m.packed_size) * 100, s.year % 100, s.month, s.day,
                          s.hour, s.minute, s.second, m.method.c_str(), m.crc));
  }
  PrintLine(out, "--------------  --------  -------- ------");
  // This ratio comes from the summed sizes, not from averaging the rows.
  PrintLine(out, Format("%6" PRIu64 " files  %8" PRIu64 "  %8" PRIu64 " %5.1f%%", t.files, t.size,
                        t.packed, Share(t.size, t.packed) * 100));
}

}  // namespace archives
