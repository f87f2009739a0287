#include <string>
#include <vector>

#include "cmd/extractors.h"
#include "cmd/safe_writer.h"
#include "zip/zip_reader.h"

namespace cmd {

void ExtractZip(base::ArchiveInput& archive, Extraction& run) {
  std::vector<ZipMember> members;
  std::string error;
  if (!ReadZipDirectory(archive, members, &error)) {
    run.Fatal("Cannot read the archive: " + error + ".");
    return;
  }
  for (const ZipMember& member : members) {
    if (member.is_special()) {
      run.RefuseMember(member.name, "a link or device entry");
      continue;
    }
    if (member.is_folder()) {
      run.StartMember(member.name, true);
      continue;
    }
    if (member.encrypted()) {
      run.RefuseMember(member.name, "encrypted");
      continue;
    }
    if (!member.problem.empty()) {
      run.RefuseMember(member.name, member.problem);
      continue;
    }
    if (!run.StartMember(member.name, false)) continue;
    std::string failure = DecodeZipMember(
        archive, member, [&run](std::string_view data) { return run.Write(data); });
    run.EndMember(failure, ZipMethodVerb(member.method),
                  UnixTimeFromDos(member.dos_date, member.dos_time));
  }
}

}  // namespace cmd
