/*
 * Extracts an ARC archive by reading its directory, then streaming each chosen member from the
 * decoder to the run, which writes it and takes the outcome.
 */
#include <string>
#include <vector>

#include "archive/arc.h"
#include "archive/extractors.h"
#include "archive/safe_writer.h"

namespace cmd {

void ExtractArc(base::ArchiveInput& archive, Extraction& run) {
  std::string error;
  std::vector<ArcEntry> entries = ReadArcDirectory(archive, &error);
  if (entries.empty()) {
    run.Fatal("Cannot read the archive: " +
              (error.empty() ? std::string("not an ARC archive") : error) + ".");
    return;
  }
  for (const ArcEntry& entry : entries) {
    if (!run.StartMember(entry.name, false)) continue;
    bool write_failed = false;
    const base::DecodeStatus status = DecodeArcEntry(archive, entry, [&](std::string_view piece) {
      // Returning false tells the decoder to stop once a write fails.
      write_failed = !run.Write(piece);
      return !write_failed;
    });
    if (write_failed) continue;  // reported by the run
    std::string failure = status.why();
    if (!status.ok() && failure.empty()) failure = "data is corrupt";
    run.EndMember(failure, entry.method <= 2 ? "Extracting" : "Unpacking",
                  UnixTimeFromDos(entry.dos_date, entry.dos_time));
  }
  // Members listed before the damage have been handled by now, so the error is raised last.
  if (!error.empty() && !run.stopped()) {
    run.Fatal("The archive is damaged after its last member listed: " + error + ".");
  }
}

}  // namespace cmd
