// ARJ x: every member of an ARJ archive through the safe writer, folders
// kept.
#include <string>

#include "base/error_code.h"
#include "cmd/arj.h"
#include "cmd/arj_decode.h"
#include "cmd/extractors.h"
#include "cmd/safe_writer.h"
#include "zip/inflater.h"

namespace cmd {

using base::DecodeStatus;

namespace {

// Why a member is refused before its data is read; "" to unpack it.
std::string Refusal(const ArjEntry& entry) {
  if (entry.file_type == kArjUnixSpecial) return "a symbolic link or device";
  if (entry.file_type != kArjBinary && entry.file_type != kArjText) {
    return "an entry of unknown type " + std::to_string(entry.file_type);
  }
  if (entry.flags & kArjGarbled) return "encrypted with a password";
  if (entry.flags & (kArjVolume | kArjExtFile)) {
    return "split across the volumes of a multi-volume archive";
  }
  if (entry.method > 4) return "unknown method " + std::to_string(entry.method);
  return "";
}

std::string FailureText(const DecodeStatus& status) {
  switch (status.code()) {
    case DecodeStatus::kOk:
    case DecodeStatus::kStopped:
      return "";
    case DecodeStatus::kTruncated:
      return "data ends early";
    default:
      return "data is corrupt";
  }
}

}  // namespace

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
    // Labels of the disk and of chapters name no file; the versions of
    // earlier chapters, and files deleted since, are not what it holds now.
    if (entry.file_type == kArjLabel || entry.file_type == kArjChapter) continue;
    if (!archive.InCurrentChapter(entry)) continue;
    const std::string name = entry.cp437_name();
    if (entry.file_type == kArjDirectory) {
      run.StartMember(name, true);
      continue;
    }
    std::string refusal = Refusal(entry);
    if (!refusal.empty()) {
      run.RefuseMember(name, refusal);
      continue;
    }
    if (!run.StartMember(name, false)) continue;
    std::uint32_t crc = 0;
    base::InputReader packed(input, entry.data_offset, entry.packed_size);
    const DecodeStatus status =
        DecodeArjData(entry.method, packed, entry.size, [&](std::string_view piece) {
          crc = zip::Crc32(crc, piece);
          return run.Write(piece);
        });
    if (status == DecodeStatus::kStopped) continue;  // reported by the run
    std::string failure = FailureText(status);
    if (packed.error() != 0 && packed.error() != base::kEndOfData) {
      failure = "the archive cannot be read: " + base::DosErrorText(packed.error());
    }
    if (failure.empty() && crc != entry.crc) failure = "CRC error";
    run.EndMember(failure, entry.method == 0 ? "Extracting" : "Unpacking",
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
