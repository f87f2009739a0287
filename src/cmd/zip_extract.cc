#include <optional>
#include <string>
#include <vector>

#include "cmd/extractors.h"
#include "cmd/safe_writer.h"
#include "host/cp437.h"
#include "zip/zip_reader.h"

namespace cmd {

namespace {

// A UTF-8 member name as the CP437 name the rest of the run works with (a
// DOS program sees CP437 names only); a character CP437 lacks becomes '_'.
std::string Cp437Name(const std::string& utf8) {
  std::string name;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) {
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    // Control characters keep their byte, for the name check to refuse.
    std::optional<std::uint8_t> code =
        cp < 0x80 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(cp))
                  : host::Cp437FromUnicode(cp);
    name += code ? static_cast<char>(*code) : '_';
    i += n;
  }
  return name;
}

}  // namespace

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
    const std::string name = member.utf8_name ? Cp437Name(member.name) : member.name;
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
    std::string failure = zip::DecodeZipMember(
        archive, member, [&run](std::string_view data) { return run.Write(data); });
    run.EndMember(failure, zip::ZipMethodVerb(member.method),
                  member.unix_mtime ? *member.unix_mtime
                                    : UnixTimeFromDos(member.dos_date, member.dos_time));
  }
  // What the local headers held is out; the rest of the archive may be lost.
  if (status == zip::ZipDirectoryStatus::kDamaged) run.Fatal("The archive's directory is damaged.");
}

}  // namespace cmd
