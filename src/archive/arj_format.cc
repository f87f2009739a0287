// ARJ: its reader over the header chain and our own decoders, and ARJ l's
// columns; folders kept when unpacked.
#include <algorithm>
#include <cinttypes>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/arj.h"
#include "archive/arj_decode.h"
#include "archive/format_readers.h"
#include "archive/member_name.h"
#include "archive/safe_writer.h"
#include "base/cp437.h"

namespace cmd {
namespace {

class ArjReader final : public MemberReader {
 public:
  explicit ArjReader(base::ArchiveInput& input) {
    ArjArchive archive;
    std::string error;
    const bool whole = ReadArjArchive(input, &archive, &error);
    if (!whole) {
      if (error.empty()) error = "not an ARJ archive";
      status_ = {archive.entries.empty() ? ReadStatus::kUnreadable : ReadStatus::kDamaged, error};
    } else if (archive.flags & kArjVolume) {
      status_ = {ReadStatus::kContinues, "the archive continues in another volume"};
    }
    // Only the files and folders it holds now are members.
    for (ArjEntry& e : archive.entries) {
      if (archive.HoldsNow(e)) entries_.push_back(std::move(e));
    }
  }

  std::size_t count() const override { return entries_.size(); }

  ListedMember Member(std::size_t index) const override {
    const ArjEntry& e = entries_[index];
    ListedMember member;
    member.name = e.cp437_name();
    member.utf8_name = Utf8StoredName(e.name, e.made_on_unix());
    std::replace(member.name.begin(), member.name.end(), '/', '\\');
    std::replace(member.utf8_name.begin(), member.utf8_name.end(), '/', '\\');
    member.size = e.size;
    member.packed_size = e.packed_size;
    member.method = std::to_string(e.method);
    member.verb = e.method == 0 ? "Extracting" : "Unpacking";
    member.mtime = e.modification_time();
    if (e.made_on_unix()) {
      DosTimeFromUnix(member.mtime, &member.dos_date, &member.dos_time);
    } else {
      member.dos_date = static_cast<std::uint16_t>(e.date_time >> 16);
      member.dos_time = static_cast<std::uint16_t>(e.date_time & 0xFFFF);
    }
    member.crc = e.crc;
    member.is_folder = e.file_type == kArjDirectory;
    if (!member.is_folder) member.problem = ArjRefusal(e);
    return member;
  }

  base::DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                            const base::DecodeSink& sink) const override {
    return DecodeArjMember(input, entries_[index], sink);
  }

 private:
  std::vector<ArjEntry> entries_;
};

}  // namespace

std::unique_ptr<MemberReader> OpenArjReader(base::ArchiveInput& input) {
  return std::make_unique<ArjReader>(input);
}

void PrintArjListing(const ArchiveListing& listing, std::ostream& out) {
  const Totals t = TotalsOf(listing);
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

}  // namespace cmd
