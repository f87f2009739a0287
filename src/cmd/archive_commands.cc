#include "cmd/archive_commands.h"

#include <memory>

#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/extraction.h"
#include "archive/member_filter.h"
#include "archive/progress_line.h"
#include "cmd/archive_volumes.h"
#include "base/cp437.h"

namespace cmd {

using archives::AnswerSource;
using archives::ArchiveFormat;
using archives::ArchiveListing;
using archives::ExtractArchive;
using archives::Extraction;
using archives::ListArchive;
using archives::ListedMember;
using archives::MemberFilter;
using archives::PrintLine;
using archives::PrintListing;
using archives::ProgressLine;
using archives::SafeWriter;
using archives::TestArchive;
namespace {

// The archive's own name, for the lines about the whole archive.
std::string ArchiveName(const Found& found) {
  const std::size_t cut = found.typed.find_last_of(":\\/");
  return base::Cp437ToUtf8(cut == std::string::npos ? found.typed : found.typed.substr(cut + 1));
}

int ExtractInto(host::OutputDirectory& dir, const ArchiveFormat& format, const Found& found,
                base::ArchiveInput& archive, std::ostream& out, AnswerSource& answers,
                const ArchiveRequest& request) {
  SafeWriter writer(dir, out, answers);
  ProgressLine progress(out, request.progress_columns);
  Extraction run(writer, out, format.keeps_folders);
  run.set_progress(&progress);
  PrintLine(out, "Archive: " + base::Cp437ToUtf8(found.typed));
  run.set_archive_name(ArchiveName(found));
  MemberFilter filter(request.patterns);
  ExtractArchive(archive, format, run, &filter);
  return run.Finish();
}

}  // namespace

int ExtractFound(const ArchiveFormat& format, const Found& found,
                 std::unique_ptr<base::ArchiveInput> archive, const dos::Drives& drives,
                 std::ostream& out, AnswerSource& answers) {
  std::shared_ptr<base::ArchiveInput> whole = FollowVolumes(
      format, found.typed, std::move(archive), PlacesOfFound(drives, found), answers, out);
  std::unique_ptr<host::OutputDirectory> dir = OpenCurrent(drives, out);
  if (!dir) return 1;
  return ExtractInto(*dir, format, found, *whole, out, answers, ArchiveRequest());
}

int RunArchiveCommand(ArchiveAction action, const ArchiveFormat& format,
                      const ArchiveRequest& request, const dos::Drives& drives,
                      std::ostream& out, AnswerSource& answers) {
  const std::string& archive = request.archive;
  const std::string& destination = request.destination;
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
      std::unique_ptr<host::OutputDirectory> dir = destination.empty()
                                                        ? OpenCurrent(drives, out)
                                                        : OpenDestination(drives, destination, out);
      if (!dir) return 1;
      return ExtractInto(*dir, format, found, whole, out, answers, request);
    }
    case ArchiveAction::kList: {
      PrintLine(out, "Archive: " + base::Cp437ToUtf8(found.typed));
      ArchiveListing listing = ListArchive(whole, format);
      MemberFilter filter(request.patterns);
      if (!filter.all()) {
        std::erase_if(listing.members, [&filter](const ListedMember& member) {
          return !filter.Picks(member.name, member.is_folder);
        });
      }
      int status = PrintListing(listing, out);
      for (const std::string& pattern : filter.Unmatched()) {
        PrintLine(out, "No member matches " + base::Cp437ToUtf8(pattern) + ".");
        status = 1;
      }
      return status;
    }
    case ArchiveAction::kTest: {
      PrintLine(out, "Archive: " + base::Cp437ToUtf8(found.typed));
      ProgressLine progress(out, request.progress_columns);
      MemberFilter filter(request.patterns);
      return TestArchive(whole, ListArchive(whole, format), format.keeps_folders,
                         ArchiveName(found), out, &filter, /*quiet=*/false, &progress);
    }
  }
  return 1;
}

}  // namespace cmd
