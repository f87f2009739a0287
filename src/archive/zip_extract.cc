// PKUNZIP: every member of a ZIP archive through the safe writer, file
// names only.
#include <optional>
#include <string>
#include <vector>

#include "archive/extractors.h"
#include "archive/safe_writer.h"
#include "archive/zip/zip_reader.h"

namespace cmd {

std::optional<std::uint64_t> FindZipArchive(base::ArchiveInput& archive, std::uint64_t limit) {
  std::optional<std::uint64_t> start = zip::FindZipStart(archive);
  if (start && *start >= limit) return std::nullopt;
  return start;
}

std::string ZipRefusal(const zip::ZipMember& member) {
  if (member.is_special()) return "a link or device entry";
  if (member.is_folder()) {
    return member.packed_size != 0 || member.size != 0 ? "a folder entry that holds data" : "";
  }
  // Encryption is named before any damage, as it always was; a method
  // without a decoder after it.
  std::string refusal = zip::ZipDecodeRefusal(member);
  if (member.encrypted() || member.method == 99 || member.problem.empty()) return refusal;
  return member.problem;
}

void ExtractZip(base::ArchiveInput& archive, Extraction& run) {
  std::vector<zip::ZipMember> members;
  std::string error;
  const zip::ZipDirectoryStatus status = zip::ReadZipMembers(archive, members, &error);
  switch (status) {
    case zip::ZipDirectoryStatus::kRead:
    case zip::ZipDirectoryStatus::kDamaged:
      break;
    case zip::ZipDirectoryStatus::kSpansDisks:
      run.Fatal(run.archive_name() + " spans several disks.");
      return;
    default:
      run.Fatal("Cannot read the archive: " + error + ".");
      return;
  }
  for (const zip::ZipMember& member : members) {
    const std::string name = member.cp437_name();
    if (std::string refusal = ZipRefusal(member); !refusal.empty()) {
      run.RefuseMember(name, refusal);
      continue;
    }
    if (member.is_folder()) {
      run.StartMember(name, true);
      continue;
    }
    if (!run.StartMember(name, false)) continue;
    const base::DecodeStatus decoded = zip::DecodeZipMember(
        archive, member, [&run](std::string_view data) { return run.Write(data); });
    run.EndMember(
        decoded.why(), zip::ZipMethodVerb(member.method),
        member.unix_mtime ? *member.unix_mtime : UnixTimeFromDos(member.dos_date, member.dos_time));
  }
  // What the local headers held is out; the rest of the archive may be lost.
  if (status == zip::ZipDirectoryStatus::kDamaged) run.Fatal("The archive's directory is damaged.");
}

}  // namespace cmd
