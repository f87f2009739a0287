#include "cmd/archive_commands.h"

#include <memory>

#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/extraction.h"
#include "cmd/archive_volumes.h"
#include "base/cp437.h"

namespace cmd {
namespace {

// The archive's own name, for the lines about the whole archive.
std::string ArchiveName(const Found& found) {
  const std::size_t cut = found.typed.find_last_of(":\\/");
  return base::Cp437ToUtf8(cut == std::string::npos ? found.typed : found.typed.substr(cut + 1));
}

int ExtractInto(host::OutputDirectory& dir, const ArchiveFormat& format, const Found& found,
                base::ArchiveInput& archive, std::ostream& out, AnswerSource& answers) {
  SafeWriter writer(dir, out, answers);
  Extraction run(writer, out, format.keeps_folders);
  PrintLine(out, "Archive: " + base::Cp437ToUtf8(found.typed));
  run.set_archive_name(ArchiveName(found));
  ExtractArchive(archive, format, run);
  return run.Finish();
}

}  // namespace

int ExtractFound(const ArchiveFormat& format, const Found& found, base::ArchiveInput& archive,
                 const dos::Drives& drives, std::ostream& out, AnswerSource& answers) {
  std::unique_ptr<host::OutputDirectory> dir = OpenCurrent(drives, out);
  if (!dir) return 1;
  return ExtractInto(*dir, format, found, archive, out, answers);
}

int RunArchiveCommand(ArchiveAction action, const ArchiveFormat& format,
                      const std::string& archive, const std::string& destination,
                      const dos::Drives& drives, std::ostream& out, AnswerSource& answers) {
  Found found;
  std::unique_ptr<base::ArchiveInput> input;
  const std::vector<std::string> extensions(format.extensions.begin(), format.extensions.end());
  std::string failure = FindFile(drives, archive, extensions, &found);
  if (failure.empty()) failure = OpenFound(drives, found, &input);
  if (!failure.empty()) {
    PrintLine(out, failure);
    return 1;
  }
  // A multi-volume archive is read with the volumes that follow it.
  std::shared_ptr<base::ArchiveInput> archive_input = FollowVolumes(
      format, found.typed, std::move(input), PlacesOfFound(drives, found), answers, out);
  base::ArchiveInput& whole = *archive_input;
  switch (action) {
    case ArchiveAction::kExtract: {
      if (destination.empty()) return ExtractFound(format, found, whole, drives, out, answers);
      std::unique_ptr<host::OutputDirectory> dir = OpenDestination(drives, destination, out);
      if (!dir) return 1;
      return ExtractInto(*dir, format, found, whole, out, answers);
    }
    case ArchiveAction::kList: {
      PrintLine(out, "Archive: " + base::Cp437ToUtf8(found.typed));
      return PrintListing(ListArchive(whole, format), out);
    }
    case ArchiveAction::kTest: {
      PrintLine(out, "Archive: " + base::Cp437ToUtf8(found.typed));
      return TestArchive(whole, ListArchive(whole, format), format.keeps_folders,
                         ArchiveName(found), out);
    }
  }
  return 1;
}

}  // namespace cmd
