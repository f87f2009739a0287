// ZIP: where the archive starts, its reader over our own container reader,
// and PKUNZIP -v's columns; file names only when unpacked.
#include <algorithm>
#include <cinttypes>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/format_readers.h"
#include "archive/safe_writer.h"
#include "archive/zip/zip_reader.h"
#include "base/cp437.h"

namespace archives {
namespace {

// Reads the whole directory once, in the constructor, and answers from members_ afterwards. Member
// and Decode take the same index into that vector, and neither checks it, so it must be below
// count(). The input itself is not kept: Decode has to be given the archive the directory was read
// from.
class ZipReader final : public MemberReader {
 public:
  explicit ZipReader(base::ArchiveInput& input) {
    // kDirectoryDamaged: the members the local headers still hold.
    status_ = zip::ReadZipMembers(input, members_, &comment_);
  }

  std::size_t count() const override { return members_.size(); }

  ListedMember Member(std::size_t index) const override {
    const zip::ZipMember& m = members_[index];
    ListedMember member;
    member.name = m.cp437_name();
    std::replace(member.name.begin(), member.name.end(), '/', '\\');
    // utf8_name is filled only for members that carry the flag; otherwise it stays as ListedMember
    // made it. Replacing single bytes is sound in UTF-8, where no byte of a longer sequence equals
    // '/'.
    if (m.utf8_name) {
      member.utf8_name = m.name;
      std::replace(member.utf8_name.begin(), member.utf8_name.end(), '/', '\\');
    }
    member.size = m.size;
    member.packed_size = m.packed_size;
    member.method = zip::ZipMethodName(m);
    member.verb = zip::ZipMethodVerb(m.method);
    member.dos_date = m.dos_date;
    member.dos_time = m.dos_time;
    // The test is for presence, not value: a stored Unix time of 0 still wins over the DOS stamp.
    member.mtime = m.unix_mtime ? *m.unix_mtime : UnixTimeFromDos(m.dos_date, m.dos_time);
    member.crc = m.crc;
    member.is_folder = m.is_folder();
    // PrintZipListing sets its '*' by how these words begin, so rewording a refusal can change the
    // listing.
    member.problem = ZipRefusal(m);
    return member;
  }

  base::DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                            const base::DecodeSink& sink) const override {
    return zip::DecodeZipMember(input, members_[index], sink);
  }

  std::string comment() const override { return comment_; }

 private:
  std::vector<zip::ZipMember> members_;
  std::string comment_;
};

}  // namespace

std::optional<std::uint64_t> FindZipArchive(base::ArchiveInput& archive, std::uint64_t limit) {
  std::optional<std::uint64_t> start = zip::FindZipStart(archive);
  // The limit is exclusive: with limit 4096, a start of 4095 is returned and 4096 counts as not
  // found.
  if (start && *start >= limit) return std::nullopt;
  return start;
}

std::string ZipRefusal(const zip::ZipMember& member) {
  if (member.is_special()) return "a link or device entry";
  // Folders are settled here, so an empty one gives "" whatever its method or problem says.
  if (member.is_folder()) {
    return member.packed_size != 0 || member.size != 0 ? "a folder entry that holds data" : "";
  }
  // Encryption is named before any damage, as it always was; a method
  // without a decoder after it.
  std::string refusal = zip::ZipDecodeRefusal(member);
  // For other members a recorded problem replaces the decoder's refusal, even when that is not
  // empty.
  if (member.encrypted() || member.method == 99 || member.problem.empty()) return refusal;
  return member.problem;
}

std::unique_ptr<MemberReader> OpenZipReader(base::ArchiveInput& input) {
  return std::make_unique<ZipReader>(input);
}

void PrintZipListing(const ArchiveListing& listing, std::ostream& out) {
  const Totals t = TotalsOf(listing);
  PrintLine(out, " Length  Method    Size  Ratio   Date    Time    CRC-32  Name");
  PrintLine(out, " ------  ------    ----  -----   ----    ----    ------  ----");
  for (const ListedMember& m : listing.members) {
    const Stamp s = StampOf(m);
    // An encrypted member is marked with '*' before its name.
    const bool encrypted = m.problem.rfind("encrypted", 0) == 0;
    // The widths are minimums, so a size of eight digits shifts the rest of its row. The year
    // prints as two digits, 2005 as 05. The name is joined on after formatting, converted from
    // CP437.
    PrintLine(out, Format("%7" PRIu64 "  %-8s%7" PRIu64 "  %3d%%  %02d-%02d-%02d  %02d:%02d  %08" PRIx32 " %c",
                          m.size, m.method.c_str(), m.packed_size, Saved(m.size, m.packed_size),
                          s.month, s.day, s.year % 100, s.hour, s.minute, m.crc,
                          encrypted ? '*' : ' ') +
                       base::Cp437ToUtf8(m.name));
  }
  PrintLine(out, " ------          ------  ---                              -------");
  // The ratio comes from the summed sizes, so large members weigh more than they would in a mean
  // of the rows.
  PrintLine(out, Format("%7" PRIu64 "          %6" PRIu64 "  %3d%%                              %7" PRIu64,
                        t.size, t.packed, Saved(t.size, t.packed), t.files));
}

}  // namespace archives
