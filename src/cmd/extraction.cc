#include "cmd/extraction.h"

namespace cmd {

Extraction::Extraction(SafeWriter& writer, std::ostream& out, bool keep_folders)
    : writer_(writer), out_(out), keep_folders_(keep_folders) {}

void Extraction::Line(const std::string& text) { out_ << text << "\n" << std::flush; }

void Extraction::RefuseMember(std::string_view stored_name,
                              const std::string& reason) {
  Line("  Skipped: " + PrintableName(stored_name) + " (" + reason + ")");
  ++failed_;
}

bool Extraction::StartMember(std::string_view stored_name, bool is_folder) {
  pending_.reset();
  if (stopped_) return false;
  std::string reason =
      CheckMemberName(stored_name, is_folder, keep_folders_, current_);
  if (!reason.empty()) {
    RefuseMember(stored_name, reason);
    return false;
  }
  if (current_.file.empty()) {  // a folder entry
    std::string failure = writer_.MakeFolders(current_);
    if (!failure.empty()) {
      Line("  Skipped: " + current_.shown + " (" + failure + ")");
      ++failed_;
    }
    return false;
  }
  switch (writer_.Begin(current_, &pending_, &reason)) {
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

bool Extraction::Write(std::string_view data) {
  if (!pending_) return false;
  int error = pending_->Write(data);
  if (error == 0) return true;
  pending_->Discard();
  pending_.reset();
  Line("  Failed: " + current_.shown + " (" + DosErrorText(error) +
       "; not kept)");
  ++failed_;
  stopped_ = true;
  return false;
}

void Extraction::EndMember(const std::string& failure, std::string_view verb,
                           std::int64_t mtime) {
  if (!pending_) return;  // a write failure was reported already
  std::unique_ptr<host::PendingFile> file = std::move(pending_);
  if (!failure.empty()) {
    file->Discard();
    Line("  Failed: " + current_.shown + " (" + failure + "; not kept)");
    ++failed_;
    return;
  }
  int error = file->Commit(mtime);
  if (error != 0) {
    Line("  Failed: " + current_.shown + " (" + DosErrorText(error) +
         "; not kept)");
    ++failed_;
    stopped_ = true;
    return;
  }
  Line("  " + std::string(verb) + ": " + current_.shown);
  ++written_;
}

void Extraction::Fatal(const std::string& message) {
  if (pending_) {
    pending_->Discard();
    pending_.reset();
  }
  Line(message);
  fatal_ = true;
  stopped_ = true;
}

int Extraction::Finish() {
  // An archive that could not be read at all gets its one message only.
  if (fatal_ && written_ == 0 && kept_ == 0 && failed_ == 0) return 1;
  std::string summary = std::to_string(written_) + " file(s) extracted";
  if (kept_ > 0) summary += ", " + std::to_string(kept_) + " kept";
  if (failed_ > 0) summary += ", " + std::to_string(failed_) + " failed";
  Line(summary + ".");
  return (failed_ > 0 || fatal_) ? 1 : 0;
}

}  // namespace cmd
