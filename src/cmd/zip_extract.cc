// PKUNZIP: every member of a ZIP archive through the safe writer, file
// names only.
#include <optional>
#include <string>
#include <vector>

#include "cmd/extractors.h"
#include "cmd/safe_writer.h"
#include "host/cp437.h"
#include "zip/zip_reader.h"

namespace cmd {

std::optional<std::uint64_t> FindZipArchive(base::ArchiveInput& archive, std::uint64_t limit) {
  std::optional<std::uint64_t> start = zip::FindZipStart(archive);
  if (start && *start >= limit) return std::nullopt;
  return start;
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
    const std::string name = member.utf8_name ? host::Cp437FromUtf8(member.name) : member.name;
    if (member.is_special()) {
      run.RefuseMember(name, "a link or device entry");
      continue;
    }
    if (member.is_folder()) {
      if (member.packed_size != 0 || member.size != 0) {
        run.RefuseMember(name, "a folder entry that holds data");
      } else {
        run.StartMember(name, true);
      }
      continue;
    }
    if (member.encrypted()) {
      run.RefuseMember(name, "encrypted");
      continue;
    }
    if (!member.problem.empty()) {
      run.RefuseMember(name, member.problem);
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
