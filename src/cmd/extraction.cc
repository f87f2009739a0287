/*
 * Takes the members of an archive one at a time, reports what became of each on a line and counts
 * the outcomes for the closing summary and exit status. A member goes through StartMember, then
 * Write for its data, then EndMember; a false from StartMember means there is nothing to write,
 * not always that something failed. These calls share current_ and target_, so only one member can
 * be open at a time. After a failed write or Fatal, stopped_ turns later members away without a
 * line, and Finish comes last.
 */
#include "cmd/extraction.h"

#include "base/error_code.h"
#include "host/cp437.h"

namespace cmd {
namespace {

// Failures that say the destination cannot take more: the run ends there.
bool EndsTheRun(int error) {
  return error == base::kDiskFull || error == base::kGeneralFailure;
}

}  // namespace

Extraction::Extraction(SafeWriter& writer, std::ostream& out, bool keep_folders)
    : writer_(writer), out_(out), keep_folders_(keep_folders) {}

void Extraction::Line(const std::string& text) {
  out_ << host::PrintableText(text) << "\n" << std::flush;
}

void Extraction::RefuseMember(std::string_view stored_name,
                              const std::string& reason) {
  if (stopped_) {
    if (!fatal_) ++not_extracted_;
    return;
  }
  Line("  Skipped: " + PrintableName(stored_name) + " (" + reason + ")");
  ++failed_;
}

bool Extraction::StartMember(std::string_view stored_name, bool is_folder) {
  writer_.Abandon(target_);
  if (stopped_) {
    if (!fatal_ && !is_folder) ++not_extracted_;
    return false;
  }
  std::string reason =
      CheckMemberName(stored_name, is_folder, keep_folders_, current_);
  if (!reason.empty()) {
    RefuseMember(stored_name, reason);
    return false;
  }
  // Returns false even when the folder was made, since no data follows; a made folder is not
  // counted.
  if (current_.file.empty()) {  // a folder entry
    std::string failure = writer_.MakeFolders(current_);
    if (!failure.empty()) {
      Line("  Skipped: " + current_.shown + " (" + failure + ")");
      ++failed_;
    }
    return false;
  }
  switch (writer_.Begin(current_, &target_, &reason)) {
    case SafeWriter::Start::kWrite:
      return true;
    case SafeWriter::Start::kSkipped:
      Line("  Kept: " + current_.shown + " (not replaced)");
      ++kept_;
      return false;
    case SafeWriter::Start::kRefused:
      Line("  Skipped: " + current_.shown + " (" + reason + ")");
      ++failed_;
      return false;
  }
  return false;
}

void Extraction::WriteFailed(int error) {
  writer_.Abandon(target_);
  Line("  Failed: " + current_.shown + " (" + base::DosErrorText(error) +
       "; not kept)");
  ++failed_;
  // The member counts as failed and as not extracted. If the disk fills on the second of three
  // files, the third adds one more, and Finish reports 1 extracted, 1 failed and 2 not extracted.
  ++not_extracted_;
  stopped_ = true;
}

bool Extraction::Write(std::string_view data) {
  if (!target_.file) return false;
  int error = target_.file->Write(data);
  if (error == 0) return true;
  WriteFailed(error);
  return false;
}

void Extraction::EndMember(const std::string& failure, std::string_view verb,
                           std::int64_t mtime) {
  if (!target_.file) return;  // a write failure was reported already
  if (!failure.empty()) {
    writer_.Abandon(target_);
    Line("  Failed: " + current_.shown + " (" + failure + "; not kept)");
    ++failed_;
    return;
  }
  if (int error = target_.file->Finish(mtime)) {
    WriteFailed(error);
    return;
  }
  int error = 0;
  switch (writer_.Place(target_, current_.shown, &error)) {
    case SafeWriter::Placed::kPlaced:
      Line("  " + std::string(verb) + ": " + current_.shown);
      ++written_;
      return;
    case SafeWriter::Placed::kKept:
      Line("  Kept: " + current_.shown + " (not replaced)");
      ++kept_;
      return;
    case SafeWriter::Placed::kFailed:
      // Other errors in placing a file cost this member only, whereas an error while writing or
      // finishing it ends the run whatever its code.
      if (EndsTheRun(error)) {
        WriteFailed(error);
        return;
      }
      Line("  Failed: " + current_.shown + " (" + base::DosErrorText(error) +
           "; not kept)");
      ++failed_;
      return;
  }
}

void Extraction::Fatal(const std::string& message) {
  writer_.Abandon(target_);
  Line(message);
  // Keeps the members after this from being counted as not extracted, so they bring no "Stopped"
  // line.
  fatal_ = true;
  stopped_ = true;
}

int Extraction::Finish() {
  // An archive that could not be read at all gets its one message only.
  if (fatal_ && written_ == 0 && kept_ == 0 && failed_ == 0) return 1;
  if (not_extracted_ > 0) {
    Line("Stopped: " + std::to_string(not_extracted_) +
         " member(s) not extracted.");
  }
  std::string summary = std::to_string(written_) + " file(s) extracted";
  if (kept_ > 0) summary += ", " + std::to_string(kept_) + " kept";
  if (failed_ > 0) summary += ", " + std::to_string(failed_) + " failed";
  Line(summary + ".");
  // Kept files are no failure: 3 extracted and 1 kept gives 0.
  return (failed_ > 0 || fatal_ || not_extracted_ > 0) ? 1 : 0;
}

}  // namespace cmd
