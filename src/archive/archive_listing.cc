/*
 * Turns a format's reader into a listing, and walks the same kind of reader to extract members or
 * to decode a single one. A listing keeps its reader but not the input, so the later calls that
 * decode a member must be given the input the listing was made from. Extraction passes each member
 * to the run, which is told of a refusal, a start, the data and the end; damage to the archive
 * itself is reported after the members, and patterns that matched nothing come last.
 */
#include "archive/archive_listing.h"

#include <algorithm>

#include "base/ascii.h"
#include "archive/archive_formats.h"
#include "archive/extraction.h"
#include "archive/member_name.h"

namespace archives {

using base::DecodeSink;
using base::DecodeStatus;

ArchiveListing ListArchive(base::ArchiveInput& input) {
  const ArchiveFormat* format = DetectArchive(input);
  if (format == nullptr) {
    ArchiveListing none;
    none.damage = "not an archive";
    return none;
  }
  return ListArchive(input, *format);
}

ArchiveListing ListArchive(base::ArchiveInput& input, const ArchiveFormat& format) {
  std::shared_ptr<const MemberReader> reader = format.open_reader(input);
  ArchiveListing listing;
  listing.format = &format;
  listing.damage = reader->status().words();
  listing.comment = reader->comment();
  listing.members.reserve(reader->count());
  for (std::size_t i = 0; i < reader->count(); ++i) listing.members.push_back(reader->Member(i));
  // Moved only now, as the loop above still uses the reader. The members were added in the
  // reader's order, so an index into `members` is also the index that Decode takes.
  listing.source = std::move(reader);
  return listing;
}

void ExtractArchive(base::ArchiveInput& input, const ArchiveFormat& format, Extraction& run,
                    MemberFilter* filter) {
  // The pointer from open_reader is a temporary that lasts until this statement ends, so the
  // reader stays alive for the whole walk.
  ExtractMembers(input, *format.open_reader(input), run, filter);
}

namespace {

// What the reader found wrong with the archive, once its members are done.
void ReportDamage(const ReadStatus& status, Extraction& run) {
  // What the directory's damage took is unknown, whatever the run did.
  if (status.kind() == ReadStatus::kDirectoryDamaged) {
    run.Fatal("The archive's directory is damaged.");
    return;
  }
  // A run that has stopped gets no further message about the archive, except for the damaged
  // directory handled above.
  if (run.stopped()) return;
  switch (status.kind()) {
    case ReadStatus::kDamaged:
      run.Fatal("The archive is damaged after its last member listed: " + status.words() + ".");
      break;
    case ReadStatus::kBrokenAfter:
      run.Fatal("The archive is " + status.words() + ".");
      break;
    case ReadStatus::kContinues:
      run.Fatal("The archive is incomplete: " + status.words() + ".");
      break;
    default:  // a member cut short fails on its own
      break;
  }
}

}  // namespace

void ReportUnmatched(const MemberFilter& filter, Extraction& run) {
  for (const std::string& pattern : filter.Unmatched()) {
    run.Fatal("No member matches " + PrintableName(pattern) + ".");
  }
}

void ExtractMembers(base::ArchiveInput& input, const MemberReader& reader, Extraction& run,
                    MemberFilter* filter) {
  const ReadStatus& status = reader.status();
  // These two kinds end the work before a member is touched. The filter's patterns are not
  // reported either, since no member was offered to them.
  switch (status.kind()) {
    case ReadStatus::kSpansDisks:
      run.Fatal(run.archive_name() + " spans several disks.");
      return;
    case ReadStatus::kUnreadable:
      run.Fatal("Cannot read the archive: " + status.words() + ".");
      return;
    default:
      break;
  }
  // After a write failure ends the run, the members left still pass
  // through the run, which counts them as not extracted.
  for (std::size_t i = 0; i < reader.count(); ++i) {
    const ListedMember member = reader.Member(i);
    // The filter is asked before the member's problem is looked at, so a refused member is
    // reported only if it was wanted, and a pattern naming it still counts as having picked
    // something.
    if (filter != nullptr && !filter->Picks(member.name, member.is_folder)) continue;
    if (!member.problem.empty()) {
      run.RefuseMember(member.name, member.problem, member.utf8_name);
      continue;
    }
    // A folder is finished once StartMember has seen it: it has no data to decode and gets no
    // EndMember.
    if (!run.StartMember(member.name, member.is_folder, member.utf8_name) || member.is_folder) {
      continue;
    }
    run.ShowProgressOf(member.size);
    const DecodeStatus decoded =
        reader.Decode(input, i, [&run](std::string_view piece) { return run.Write(piece); });
    if (decoded == DecodeStatus::kStopped) continue;  // reported by the run
    std::string failure = decoded.why();
    // EndMember learns of a failure only through its words, so a decoder that fails without giving
    // any must not pass on an empty string.
    if (!decoded.ok() && failure.empty()) failure = "data is corrupt";
    run.EndMember(failure, member.verb, member.mtime);
  }
  // Taken before ReportDamage acts on the run, so the choice below rests only on how the walk over
  // the members ended.
  const bool stopped = run.stopped();
  ReportDamage(status, run);
  // A name typed that picked nothing, unless the run ended before it could.
  if (filter != nullptr && !stopped) ReportUnmatched(*filter, run);
}

// "docs/readme.txt" finds the member "DOCS\README.TXT": slashes are turned in the wanted path and
// both sides are compared in upper case. When several members share a name, the first in archive
// order is returned.
std::optional<std::size_t> FindMember(const ArchiveListing& listing, std::string_view dos_path) {
  std::string wanted(dos_path);
  std::replace(wanted.begin(), wanted.end(), '/', '\\');
  wanted = base::AsciiUpper(wanted);
  for (std::size_t i = 0; i < listing.members.size(); ++i) {
    const ListedMember& member = listing.members[i];
    if (!member.is_folder && base::AsciiUpper(member.name) == wanted) return i;
  }
  return std::nullopt;
}

DecodeStatus DecodeMember(base::ArchiveInput& input, const ArchiveListing& listing,
                          std::size_t index, const DecodeSink& sink) {
  if (index >= listing.members.size() || listing.source == nullptr) {
    return {DecodeStatus::kUnsupported, "no such member"};
  }
  const ListedMember& member = listing.members[index];
  if (!member.problem.empty()) return {DecodeStatus::kUnsupported, member.problem};
  if (member.is_folder) return DecodeStatus::kOk;
  bool stopped = false;
  // The sink is wrapped to remember its own refusal, so that a stop is reported as kStopped
  // whatever status the reader makes of it.
  DecodeStatus status = listing.source->Decode(input, index, [&](std::string_view piece) {
    stopped = !sink(piece);
    return !stopped;
  });
  if (stopped) return {DecodeStatus::kStopped, "stopped"};
  if (!status.ok() && status.why().empty()) return {status.code(), "data is corrupt"};
  return status;
}

MemberBytes ReadMember(base::ArchiveInput& input, const ArchiveListing& listing,
                       std::size_t index, std::size_t limit) {
  MemberBytes read;
  bool full = false;
  const DecodeStatus status = DecodeMember(input, listing, index, [&](std::string_view piece) {
    // `bytes` never grows past `limit`, so the subtraction cannot wrap. With a limit of 100 and
    // two pieces of 60, the room is 100 and then 40: the second piece adds 40 bytes, and its other
    // 20 set `full`.
    const std::size_t room = limit - read.bytes.size();
    read.bytes.append(piece.substr(0, room));
    // Stopped only once a byte past the limit came: a member of exactly
    // `limit` bytes still gets its CRC checked.
    full = piece.size() > room;
    return !full;
  });
  // Reaching the limit is neither success nor failure: `whole` stays false and `failure` stays
  // empty, which tells the caller that there is more.
  if (status.ok()) {
    read.whole = true;
  } else if (!full) {
    read.failure = status.why();
  }
  return read;
}

}  // namespace archives
