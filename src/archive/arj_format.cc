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
#include "base/volume_chain.h"

namespace archives {
namespace {

// One member: a file whole in one volume, or the parts of a file split
// across consecutive volumes, in order.
struct ArjMember {
  std::vector<ArjEntry> parts;
  std::vector<std::string> volumes;  // the name of the volume of each part
  // Why the member cannot be had whole ("" when it can): a continuation
  // that is not there.
  std::string missing;
};

// Whether the main header's last chapter is one the archive's entries can
// have: some entry belongs to it, and none to a later one. arj x finds no
// file to unpack otherwise; "" or why not.
std::string ChapterProblem(const ArjArchive& archive) {
  if (archive.chapter == 0 || archive.entries.empty()) return "";
  bool held = false;
  for (const ArjEntry& e : archive.entries) {
    if (e.last_chapter > archive.chapter) {
      return "the main header's last chapter (" + std::to_string(archive.chapter) +
             ") is before a member's";
    }
    if (archive.HoldsNow(e)) held = true;
  }
  if (held) return "";
  return "the main header's last chapter (" + std::to_string(archive.chapter) +
         ") holds none of its members";
}

class ArjReader final : public MemberReader {
 public:
  explicit ArjReader(base::ArchiveInput& input) {
    if (auto* chain = dynamic_cast<base::VolumeChain*>(&input); chain != nullptr) {
      ReadVolumes(*chain);
      return;
    }
    ArjArchive archive;
    status_ = ReadArjArchive(input, &archive);
    if (!status_.ok()) {
      // The members before the damage stand.
    } else if (std::string chapter = ChapterProblem(archive); !chapter.empty()) {
      status_ = {ReadStatus::kUnreadable, chapter};
    } else if (archive.flags & kArjVolume) {
      status_ = {ReadStatus::kContinues, "the archive continues in another volume"};
    }
    // Only the files and folders it holds now are members.
    for (ArjEntry& e : archive.entries) {
      if (archive.HoldsNow(e)) members_.push_back({{std::move(e)}, {""}, ""});
    }
  }

  std::size_t count() const override { return members_.size(); }

  ListedMember Member(std::size_t index) const override {
    const ArjMember& m = members_[index];
    const ArjEntry& e = m.parts.front();
    ListedMember member;
    member.name = e.cp437_name();
    member.utf8_name = Utf8StoredName(e.name, e.made_on_unix());
    std::replace(member.name.begin(), member.name.end(), '/', '\\');
    std::replace(member.utf8_name.begin(), member.utf8_name.end(), '/', '\\');
    for (const ArjEntry& part : m.parts) {
      member.size += part.size;
      member.packed_size += part.packed_size;
    }
    member.method = std::to_string(e.method);
    member.verb = e.method == 0 ? "Extracting" : "Unpacking";
    member.mtime = e.modification_time();
    if (e.made_on_unix()) {
      DosTimeFromUnix(member.mtime, &member.dos_date, &member.dos_time);
    } else {
      member.dos_date = static_cast<std::uint16_t>(e.date_time >> 16);
      member.dos_time = static_cast<std::uint16_t>(e.date_time & 0xFFFF);
    }
    member.crc = e.crc;  // of the first part, for a file split across volumes
    member.is_folder = e.file_type == kArjDirectory;
    if (!member.is_folder) member.problem = m.missing.empty() ? ArjRefusal(Joined(e, m)) : m.missing;
    return member;
  }

  base::DecodeStatus Decode(base::ArchiveInput& input, std::size_t index,
                            const base::DecodeSink& sink) const override {
    const ArjMember& m = members_[index];
    if (!m.missing.empty()) return {base::DecodeStatus::kUnsupported, m.missing};
    for (std::size_t i = 0; i < m.parts.size(); ++i) {
      base::DecodeStatus part = DecodeArjMember(input, Joined(m.parts[i], m), sink);
      if (!part.ok()) {
        if (m.parts.size() == 1 || part.code() == base::DecodeStatus::kStopped) return part;
        return {part.code(), part.why() + " (the part in " + m.volumes[i] + ")"};
      }
    }
    return base::DecodeStatus::kOk;
  }

 private:
  // A part of a member whose parts are all there, as one file of its own
  // to decode: each part is packed and checked on its own.
  static ArjEntry Joined(const ArjEntry& part, const ArjMember& m) {
    ArjEntry copy = part;
    if (m.missing.empty() && m.volumes.front() != "") copy.flags &= ~(kArjVolume | kArjExtFile);
    return copy;
  }

  // The volumes in turn: each its own archive with its main header, a
  // file split at a volume's end continued by the first member of the
  // next (the "ext file" flag, its position where the part before ended).
  void ReadVolumes(const base::VolumeChain& chain) {
    int chapter = 0;
    bool open = false;  // the last member goes on in the next volume
    for (std::size_t v = 0; v < chain.count(); ++v) {
      const std::string& name = chain.volume(v).name;
      ArjArchive archive;
      const ReadStatus read = ReadArjArchive(*chain.volume(v).input, &archive);
      const bool whole = read.ok();
      if (v == 0) {
        if (read.kind() == ReadStatus::kUnreadable) {
          status_ = read;
          return;
        }
        if (std::string problem = ChapterProblem(archive); whole && !problem.empty()) {
          status_ = {ReadStatus::kUnreadable, problem};
          return;
        }
        chapter = archive.chapter;
      }
      archive.chapter = chapter;
      for (ArjEntry& e : archive.entries) {
        if (!archive.HoldsNow(e)) continue;
        e.data_offset += chain.start(v);
        if (e.flags & kArjExtFile) {
          ArjMember* last = open ? &members_.back() : nullptr;
          std::uint64_t so_far = 0;
          if (last != nullptr) {
            for (const ArjEntry& part : last->parts) so_far += part.size;
          }
          if (last == nullptr || last->parts.front().name != e.name || e.ext_position != so_far) {
            Fail(ReadStatus::kDamaged,
                 name + " begins with a part of " + e.cp437_name() +
                     " that does not follow the volume before it");
            return;
          }
          last->parts.push_back(std::move(e));
          last->volumes.push_back(name);
        } else {
          if (open) {
            Fail(ReadStatus::kDamaged, name + " does not continue " +
                                           members_.back().parts.front().cp437_name());
            return;
          }
          members_.push_back({{std::move(e)}, {name}, ""});
        }
        open = (members_.back().parts.back().flags & kArjVolume) != 0;
      }
      if (!whole) {
        Fail(ReadStatus::kDamaged, read.words() + " (in " + name + ")");
        return;
      }
      if (!(archive.flags & kArjVolume)) return;  // the last volume
    }
    const std::string next = chain.missing().empty() ? "the next volume" : chain.missing();
    Fail(ReadStatus::kContinues, "the archive continues in " + next + ", which is not there");
  }

  // Ends the walk with `status`; a member left open at that point cannot be
  // had whole.
  void Fail(ReadStatus::Kind kind, const std::string& words) {
    status_ = {kind, words};
    if (!members_.empty() && (members_.back().parts.back().flags & kArjVolume)) {
      members_.back().missing = "its continuation is missing: " + words;
    }
  }

  std::vector<ArjMember> members_;
};

}  // namespace

std::unique_ptr<MemberReader> OpenArjReader(base::ArchiveInput& input) {
  return std::make_unique<ArjReader>(input);
}

void PrintArjListing(const ArchiveListing& listing, std::ostream& out) {
  // arj counts its folders among the files of the total.
  const Totals t = TotalsOf(listing);
  const std::uint64_t entries = listing.members.size();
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
  PrintLine(out, Format("%6" PRIu64 " files %10" PRIu64 " %10" PRIu64 " %5.3f", entries, t.size,
                        t.packed, Share(t.size, t.packed)));
}

}  // namespace archives
