// ARJ x: every member of an ARJ archive through the safe writer, folders
// kept.
#include <string>

#include "archive/arj.h"
#include "archive/arj_decode.h"
#include "archive/extractors.h"
#include "archive/safe_writer.h"

namespace cmd {

void ExtractArj(base::ArchiveInput& input, Extraction& run) {
  ArjArchive archive;
  std::string error;
  const bool whole = ReadArjArchive(input, &archive, &error);
  if (!whole && archive.entries.empty()) {
    run.Fatal("Cannot read the archive: " + error + ".");
    return;
  }
  // After a write failure ends the run, the members left still pass
  // through the run, which counts them as not extracted.
  for (const ArjEntry& entry : archive.entries) {
    if (!archive.HoldsNow(entry)) continue;
    const std::string name = entry.cp437_name();
    if (entry.file_type == kArjDirectory) {
      run.StartMember(name, true);
      continue;
    }
    std::string refusal = ArjRefusal(entry);
    if (!refusal.empty()) {
      run.RefuseMember(name, refusal);
      continue;
    }
    if (!run.StartMember(name, false)) continue;
    const base::DecodeStatus decoded =
        DecodeArjMember(input, entry, [&](std::string_view piece) { return run.Write(piece); });
    if (decoded == base::DecodeStatus::kStopped) continue;  // reported by the run
    run.EndMember(decoded.why(), entry.method == 0 ? "Extracting" : "Unpacking",
                  entry.modification_time());
  }
  if (run.stopped()) return;
  if (!whole) {
    run.Fatal("The archive is damaged after its last member listed: " + error + ".");
  } else if (archive.flags & kArjVolume) {
    run.Fatal("The archive continues in another volume; multi-volume archives cannot be unpacked.");
  }
}

}  // namespace cmd
