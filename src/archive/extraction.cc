#include "archive/extraction.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "base/error_code.h"
#include "host/batch_flush.h"
#include "base/cp437.h"

namespace archives {
namespace {

// Failures that say the destination cannot take more: the run ends there.
bool EndsTheRun(int error) {
  return error == base::kDiskFull || error == base::kGeneralFailure;
}

// Descriptors for everything but the waiting files.
constexpr std::size_t kSpareDescriptors = 64;

// How many written members may wait in one batch: two batches, each file
// with its own descriptor and maybe its folder's, within the limit (the
// larger a batch, the more of its flushes the disk takes together).
std::size_t MaxWaiting() {
  const std::optional<std::size_t> limit = host::OpenDescriptorLimit();
  if (!limit) return 250;
  return *limit > kSpareDescriptors + 4 ? (*limit - kSpareDescriptors) / 4 : 1;
}

}  // namespace

Extraction::Extraction(SafeWriter& writer, std::ostream& out, bool keep_folders)
    : writer_(writer), out_(out), keep_folders_(keep_folders),
      raised_limit_(host::RaisedDescriptorLimit::kHardLimit), max_waiting_(MaxWaiting()) {}

std::string Extraction::Shown(std::string name) const {
  if (separator_ != '\\') std::replace(name.begin(), name.end(), '\\', separator_);
  return name;
}

void Extraction::ShowProgressOf(std::uint64_t size) {
  if (progress_ != nullptr && target_.file) progress_->Start(current_.shown, size);
}

void Extraction::Line(const std::string& text) {
  if (progress_ != nullptr) progress_->End();
  out_ << base::PrintableText(text) << "\n";
  unflushed_ = true;
  FlushIfDue();
}

void Extraction::FlushIfDue() {
  if (unflushed_ && std::chrono::steady_clock::now() - last_flush_ >= kFlushEvery) FlushOutput();
}

void Extraction::FlushOutput() {
  out_.flush();
  unflushed_ = false;
  last_flush_ = std::chrono::steady_clock::now();
}

void Extraction::RefuseMember(std::string_view stored_name, const std::string& reason,
                              std::string_view utf8_name) {
  if (stopped_) {
    if (!fatal_) ++not_extracted_;
    return;
  }
  std::string shown = utf8_name.empty() ? PrintableName(stored_name) : std::string(utf8_name);
  std::replace(shown.begin(), shown.end(), '/', '\\');
  Line("  Skipped: " + Shown(std::move(shown)) + " (" + reason + ")");
  ++failed_;
}

bool Extraction::StartMember(std::string_view stored_name, bool is_folder,
                             std::string_view utf8_name) {
  writer_.Abandon(target_);
  if (stopped_) {
    if (!fatal_ && !is_folder) ++not_extracted_;
    return false;
  }
  std::string reason = CheckMember(stored_name, is_folder, keep_folders_, current_, utf8_name);
  if (!reason.empty()) {
    RefuseMember(stored_name, reason, utf8_name);
    return false;
  }
  current_.shown = Shown(std::move(current_.shown));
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
      if (!quiet_) Line("  Kept: " + current_.shown + " (not replaced)");
      ++kept_;
      stopped_ = writer_.stopped();  // the user stopped the run at the question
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
  ++not_extracted_;
  stopped_ = true;
}

bool Extraction::Write(std::string_view data) {
  if (!target_.file) return false;
  FlushIfDue();  // the lines before a long member show while it is written
  int error = target_.file->Write(data).error();
  if (progress_ != nullptr) progress_->Advance(data.size());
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
  // The data is written and the file closed; it is flushed and named with
  // the others of the run (PlaceWritten).
  if (int error = target_.file->Finish(mtime, /*flush=*/false).error()) {
    WriteFailed(error);
    return;
  }
  if (progress_ != nullptr) progress_->End();
  if (!quiet_) Line("  " + std::string(verb) + ": " + current_.shown);
  ++written_;
  waiting_.push_back({std::move(target_), current_.shown});
  target_ = Target();
  if (waiting_.size() >= max_waiting_) HandOver();
}

std::vector<int> Extraction::FileFds(const std::vector<Waiting>& batch) {
  std::vector<int> fds;
  fds.reserve(batch.size());
  for (const Waiting& w : batch) fds.push_back(w.target.file->data_fd());
  return fds;
}

void Extraction::HandOver() {
  PlaceFlushed();
  flushing_ = std::exchange(waiting_, {});
  flush_.Start(FileFds(flushing_));
}

void Extraction::PlaceFlushed() {
  if (!flush_.running()) return;
  FlushOutput();  // what is done shows while the disk catches up
  const std::vector<base::Status> flushed = flush_.Wait();
  PlaceBatch(std::exchange(flushing_, {}), flushed);
}

void Extraction::PlaceWritten() {
  PlaceFlushed();
  if (waiting_.empty()) return;
  FlushOutput();
  std::vector<Waiting> batch = std::exchange(waiting_, {});
  const std::vector<base::Status> flushed = host::FlushFiles(FileFds(batch));
  PlaceBatch(std::move(batch), flushed);
}

void Extraction::PlaceBatch(std::vector<Waiting> batch,
                            const std::vector<base::Status>& flushed) {
  // Each file was flushed, then it is named: a name appears only for data
  // that has reached the disk. A file whose flush failed is not named, and
  // the run ends (the disk is failing or full).
  // In archive order; each folder is flushed once, after its last new name.
  host::FolderFlushes folders;
  for (const Waiting& w : batch) folders.Add(w.target.file->folder_fd());
  for (std::size_t i = 0; i < batch.size(); ++i) {
    Waiting& w = batch[i];
    if (const int error = flushed[i].error(); error != 0) {
      writer_.Abandon(w.target);
      Line("  Failed: " + w.shown + " (" + base::DosErrorText(error) + "; not kept)");
      --written_;
      ++failed_;
      ++not_extracted_;
      stopped_ = true;
      continue;
    }
    int failure = 0;
    switch (writer_.Place(w.target, w.shown, &failure, /*flush_folder=*/false)) {
      case SafeWriter::Placed::kPlaced:
        break;
      case SafeWriter::Placed::kKept:
        if (!quiet_) Line("  Kept: " + w.shown + " (not replaced)");
        --written_;
        ++kept_;
        break;
      case SafeWriter::Placed::kFailed:
        Line("  Failed: " + w.shown + " (" + base::DosErrorText(failure) + "; not kept)");
        --written_;
        ++failed_;
        if (EndsTheRun(failure)) {
          ++not_extracted_;
          stopped_ = true;
        }
        break;
    }
  }
  folders.Flush();
}

void Extraction::Fatal(const std::string& message) {
  writer_.Abandon(target_);
  PlaceWritten();
  Line(message);
  FlushOutput();
  fatal_ = true;
  stopped_ = true;
}

int Extraction::Finish() {
  writer_.Abandon(target_);
  PlaceWritten();
  // An archive that could not be read at all gets its one message only.
  if (fatal_ && written_ == 0 && kept_ == 0 && failed_ == 0) return 1;
  if (not_extracted_ > 0) {
    Line("Stopped: " + std::to_string(not_extracted_) +
         " member(s) not extracted.");
  }
  std::string summary = std::to_string(written_) + " file(s) extracted";
  if (kept_ > 0) summary += ", " + std::to_string(kept_) + " kept";
  if (failed_ > 0) summary += ", " + std::to_string(failed_) + " failed";
  if (!quiet_ || failed_ > 0 || not_extracted_ > 0) Line(summary + ".");
  FlushOutput();
  // A run stopped at a question (Esc) fails none, but leaves members out.
  return (failed_ > 0 || fatal_ || not_extracted_ > 0) ? 1 : 0;
}

}  // namespace archives
