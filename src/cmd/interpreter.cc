#include "cmd/interpreter.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/ascii.h"
#include "base/error_code.h"
#include "cmd/archive_formats.h"
#include "cmd/dosbox.h"
#include "cmd/extraction.h"
#include "dos/dos_name.h"
#include "host/cp437.h"
#include "host/fs_beneath.h"
#include "host/output_dir.h"
#include "volume/volume.h"

namespace cmd {
namespace {


std::string Extension(std::string_view word) {
  std::size_t cut = word.find_last_of(":\\/");
  std::string_view last = cut == std::string_view::npos ? word : word.substr(cut + 1);
  std::size_t dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string() : base::AsciiUpper(last.substr(dot));
}

// Every line names things that come from a disk or an archive.
void Say(std::ostream& out, const std::string& line) {
  out << host::PrintableText(line) << "\n" << std::flush;
}

// A DOS file found through the drive table.
struct Found {
  dos::Resolved where;
  std::string typed;  // the name as typed, CP437
};

// Resolves a DOS path to an existing file; with `extensions`, a name typed
// without extension is also tried with each of them. "" or the message.
std::string FindFile(const dos::Drives& drives, const std::string& typed,
                     const std::vector<std::string>& extensions, Found* found) {
  found->typed = typed;
  found->where = drives.Resolve(typed);
  if (found->where.error == 0 && found->where.exists && !found->where.is_directory) {
    return "";
  }
  if (Extension(typed).empty()) {
    for (const std::string& extension : extensions) {
      dos::Resolved again = drives.Resolve(typed + extension);
      if (again.error == 0 && again.exists && !again.is_directory) {
        found->where = again;
        found->typed = typed + extension;
        return "";
      }
    }
  }
  std::string shown = host::Cp437ToUtf8(typed);
  if (found->where.error == base::kPathNotFound) return "Path not found - " + shown;
  if (found->where.exists && found->where.is_directory) return shown + " is a folder";
  return "File not found - " + shown;
}

// Opens a found file through its drive's volume (a host folder, or a file
// inside a disk image, read in place) for reading at offsets; its bytes are
// read only as they are needed. "" or the message.
std::string OpenFound(const dos::Drives& drives, const Found& found,
                      std::unique_ptr<base::ArchiveInput>* input) {
  std::string shown = host::Cp437ToUtf8(found.typed);
  const volume::Volume* drive = drives.Volume(found.where.drive);
  base::Result<std::unique_ptr<volume::File>> file =
      drive == nullptr ? base::Status::Error(base::kPathNotFound)
                       : drive->Open(found.where.relative);
  if (!file.ok()) return "Cannot open " + shown + ": " + base::DosErrorText(file.error());
  *input = std::move(*file);
  return "";
}

// The line for a write to a drive that is a read-only volume.
std::string ReadOnlyDrive(char letter) {
  return std::string("Drive ") + letter + ": is a read-only disk image";
}

// The folder of a DOS directory, opened by descriptor for writing into it
// (host/output_dir.h); fails when it is not there as a directory now: never
// another folder instead.
base::Result<std::unique_ptr<host::OutputDirectory>> OpenFolder(const dos::Drives& drives,
                                                                const dos::Resolved& place) {
  if (place.error != 0 || !place.exists || !place.is_directory) {
    return base::Status::Error(base::kPathNotFound);
  }
  return host::OutputDirectory::Open(drives.Root(place.drive), place.relative);
}

std::unique_ptr<host::OutputDirectory> OpenCurrent(const dos::Drives& drives,
                                                   std::ostream& out) {
  const char letter = drives.current();
  if (drives.ReadOnly(letter)) {
    Say(out, ReadOnlyDrive(letter));
    return nullptr;
  }
  auto dir = OpenFolder(
      drives, drives.Resolve(std::string(1, letter) + ":" + drives.CurrentDirectory(letter)));
  if (!dir.ok()) {
    Say(out, "Cannot write to the current directory");
    return nullptr;
  }
  return std::move(*dir);
}

int Extract(const ArchiveFormat& format, const Found& found, base::ArchiveInput& archive,
            const dos::Drives& drives, std::ostream& out, AnswerSource& answers) {
  std::unique_ptr<host::OutputDirectory> dir = OpenCurrent(drives, out);
  if (!dir) return 1;
  SafeWriter writer(*dir, out, answers);
  Extraction run(writer, out, format.keeps_folders);
  Say(out, "Archive: " + host::Cp437ToUtf8(found.typed));
  const std::size_t cut = found.typed.find_last_of(":\\/");
  run.set_archive_name(host::Cp437ToUtf8(
      cut == std::string::npos ? found.typed : found.typed.substr(cut + 1)));
  format.extractor(archive, run);
  return run.Finish();
}

// An archive named on the command line; a name typed without extension is
// also tried with the format's own.
int ExtractCommand(const ArchiveFormat& format, const std::string& typed,
                   const dos::Drives& drives, std::ostream& out,
                   AnswerSource& answers) {
  Found found;
  std::unique_ptr<base::ArchiveInput> archive;
  const std::vector<std::string> extensions(format.extensions.begin(), format.extensions.end());
  std::string failure = FindFile(drives, typed, extensions, &found);
  if (failure.empty()) failure = OpenFound(drives, found, &archive);
  if (!failure.empty()) {
    Say(out, failure);
    return 1;
  }
  return Extract(format, found, *archive, drives, out, answers);
}

int RunProgram(const std::vector<std::string>& args, const dos::Drives& drives,
               std::ostream& out, AnswerSource& answers,
               const std::vector<std::string>& environment) {
  const std::string& typed = args[0];
  Found found;
  std::string failure = FindFile(drives, typed, {".COM", ".EXE", ".BAT"}, &found);
  if (!failure.empty()) {
    Say(out, "Bad command or file name");
    return 1;
  }
  std::string dos_name = found.where.dos_path.empty() ? found.typed : found.where.dos_path;
  std::size_t cut = dos_name.find_last_of(":\\/");
  if (cut != std::string::npos) dos_name.erase(0, cut + 1);
  DosProgram program{found.where, args.size() > 1 ? args[1] : "", base::AsciiUpper(dos_name)};
  if (Extension(found.typed) == ".BAT") return RunInDosbox(program, drives, environment, out);
  std::unique_ptr<base::ArchiveInput> archive;
  failure = OpenFound(drives, found, &archive);
  if (!failure.empty()) {
    Say(out, failure);
    return 1;
  }
  const ArchiveFormat* format = DetectArchive(*archive);
  if (format == nullptr) {
    archive.reset();
    return RunInDosbox(program, drives, environment, out);
  }
  return Extract(*format, found, *archive, drives, out, answers);
}

// COPY's last line when nothing was copied.
constexpr char kNoneCopied[] = "        0 file(s) copied";

// COPY failed before anything was written: why, then that nothing was
// copied. The exit status (1).
int NothingCopied(std::ostream& out, const std::string& why) {
  Say(out, why);
  Say(out, kNoneCopied);
  return 1;
}

// Where COPY writes: the drive, the folder and the DOS name of the copy.
struct CopyPlace {
  char drive;
  dos::Resolved folder;
  std::string name;
};

// The place of the copy: the current directory, under the source's DOS
// name as DOS would make it, or the destination typed: a folder, or a file
// name in one. nullopt when the destination's path is not found.
std::optional<CopyPlace> PlaceOfCopy(const std::vector<std::string>& args,
                                     const dos::Drives& drives, const Found& source) {
  const std::string& source_path = source.where.dos_path;
  CopyPlace place{drives.current(),
                  drives.Resolve(std::string(1, drives.current()) + ":" +
                                 drives.CurrentDirectory(drives.current())),
                  source_path.substr(source_path.rfind('\\') + 1)};
  if (args.size() < 2) return place;
  dos::Resolved dest = drives.Resolve(args[1]);
  if (dest.error != 0) return std::nullopt;
  place.drive = dest.drive;
  if (dest.exists && dest.is_directory) {
    place.folder = dest;
    return place;
  }
  const std::size_t cut = dest.dos_path.rfind('\\');
  place.name = dest.dos_path.substr(cut + 1);
  place.folder = drives.Resolve(std::string(1, dest.drive) + ":" +
                                (cut == 0 ? std::string("\\") : dest.dos_path.substr(0, cut)));
  return place;
}

// Whether the copy would land on the source itself.
bool IsTheSource(const CopyPlace& place, const Found& source) {
  const std::string path =
      (place.folder.dos_path == "\\" ? std::string() : place.folder.dos_path) + "\\" + place.name;
  return place.folder.drive == source.where.drive && path == source.where.dos_path;
}

// The source's bytes written into the file started for the copy, which is
// then finished (closed, not yet named).
base::Status WriteCopy(base::ArchiveInput& data, host::PendingFile& file) {
  base::InputReader reader(data, 0, data.size());
  while (reader.remaining() > 0) {
    std::string_view piece = reader.Peek();
    if (piece.empty()) {
      if (reader.error() != 0) return base::Status::Error(reader.error());
      break;
    }
    if (base::Status written = file.Write(piece); !written.ok()) return written;
    reader.Consume(piece.size());
  }
  return file.Finish(-1);
}

// The copy made in `dir` through the safe writer, which asks before a file
// of the name is replaced. The exit status: 0 also when the user kept the
// file there.
int CopyInto(host::OutputDirectory& dir, const std::string& name, const Found& source,
             base::ArchiveInput& data, std::ostream& out, AnswerSource& answers) {
  SafeWriter writer(dir, out, answers);
  MemberName member;
  member.file = dos::Cp437ToHostName(name);
  member.shown = member.file;
  Target target;
  std::string reason;
  switch (writer.Begin(member, &target, &reason)) {
    case SafeWriter::Start::kSkipped:
      Say(out, kNoneCopied);
      return 0;
    case SafeWriter::Start::kRefused:
      return NothingCopied(out, member.shown + ": " + reason);
    case SafeWriter::Start::kWrite:
      break;
  }
  const std::string cannot = "Cannot copy " + host::Cp437ToUtf8(source.typed) + ": ";
  int error = WriteCopy(data, *target.file).error();
  if (error != 0) {
    writer.Abandon(target);
    return NothingCopied(out, cannot + base::DosErrorText(error));
  }
  switch (writer.Place(target, member.shown, &error)) {
    case SafeWriter::Placed::kPlaced:
      break;
    case SafeWriter::Placed::kKept:
      Say(out, kNoneCopied);
      return 0;
    case SafeWriter::Placed::kFailed:
      return NothingCopied(out, cannot + base::DosErrorText(error));
  }
  Say(out, "        1 file(s) copied");
  return 0;
}

// COPY <file> [<destination>]: the file found, the place of the copy
// worked out and checked, then the copy made.
int Copy(const std::vector<std::string>& args, const dos::Drives& drives,
         std::ostream& out, AnswerSource& answers) {
  Found source;
  std::unique_ptr<base::ArchiveInput> data;
  std::string failure = FindFile(drives, args[0], {}, &source);
  if (failure.empty()) failure = OpenFound(drives, source, &data);
  if (!failure.empty()) return NothingCopied(out, failure);
  const std::optional<CopyPlace> place = PlaceOfCopy(args, drives, source);
  if (!place) return NothingCopied(out, "Path not found - " + host::Cp437ToUtf8(args[1]));
  if (drives.ReadOnly(place->drive)) return NothingCopied(out, ReadOnlyDrive(place->drive));
  base::Result<std::unique_ptr<host::OutputDirectory>> dir = OpenFolder(drives, place->folder);
  if (!dir.ok()) {
    return NothingCopied(out, "Cannot write to the destination: " + base::DosErrorText(dir.error()));
  }
  if (IsTheSource(*place, source)) return NothingCopied(out, "File cannot be copied onto itself");
  return CopyInto(**dir, place->name, source, *data, out, answers);
}

bool SameWord(std::string_view typed, std::string_view word) {
  return base::AsciiUpper(typed) == base::AsciiUpper(word);
}

// The archive command that `words` name: a format's extraction command and
// its archive, or its usage when the program is one of theirs but the rest
// does not fit; nullopt when no format's command has that name.
std::optional<Command> ParseArchiveCommand(const std::vector<std::string>& words) {
  const ArchiveFormat* misused = nullptr;
  for (const ArchiveFormat& format : ArchiveFormats()) {
    const CommandWords& form = format.extract;
    if (!SameWord(words[0], form.program)) continue;
    const std::size_t archive_at = form.verb.empty() ? 1 : 2;
    if (words.size() == archive_at + 1 && (form.verb.empty() || SameWord(words[1], form.verb))) {
      Command command;
      command.kind = CommandKind::kExtract;
      command.args = {words[archive_at]};
      command.format = &format;
      return command;
    }
    if (misused == nullptr) misused = &format;
  }
  if (misused == nullptr) return std::nullopt;
  Command command;
  command.kind = CommandKind::kUsage;
  command.message = "Usage: " + CommandText(misused->extract) + " <archive>";
  return command;
}

}  // namespace

Command ParseCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  Command command;
  if (words.empty()) return command;
  if (std::optional<Command> archive_command = ParseArchiveCommand(words)) {
    return *archive_command;
  }
  std::string name = base::AsciiUpper(words[0]);
  std::vector<std::string> args(words.begin() + 1, words.end());
  auto usage = [&command](const char* text) {
    command.kind = CommandKind::kUsage;
    command.message = text;
    return command;
  };
  if (name == "COPY") {
    if (args.empty() || args.size() > 2) return usage("Usage: COPY <file> [<destination>]");
    command.kind = CommandKind::kCopy;
  } else if (name == "DOSBOX") {
    if (!args.empty()) return usage("Usage: DOSBOX (a DOS program is run by its name)");
    command.kind = CommandKind::kDosbox;
  } else {
    std::string extension = Extension(words[0]);
    if (extension.empty() || extension == ".COM" || extension == ".EXE" ||
        extension == ".BAT") {
      command.kind = CommandKind::kProgram;
      // The program's own arguments, as typed after its name.
      std::size_t at = line.find(words[0]) + words[0].size();
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      std::string rest(line.substr(at));
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
      args = {words[0]};
      if (!rest.empty()) args.push_back(rest);
    } else {
      command.kind = CommandKind::kBad;
      args.clear();
    }
  }
  command.args = std::move(args);
  return command;
}

int RunCommandLine(std::string_view line, const dos::Drives& drives,
                   std::ostream& out, AnswerSource& answers,
                   const std::vector<std::string>& environment) {
  Command command = ParseCommandLine(line);
  switch (command.kind) {
    case CommandKind::kEmpty:
      return 0;
    case CommandKind::kUsage:
      Say(out, command.message);
      return 1;
    case CommandKind::kBad:
      Say(out, "Bad command or file name");
      return 1;
    case CommandKind::kExtract:
      return ExtractCommand(*command.format, command.args[0], drives, out, answers);
    case CommandKind::kCopy:
      return Copy(command.args, drives, out, answers);
    case CommandKind::kProgram:
      return RunProgram(command.args, drives, out, answers, environment);
    case CommandKind::kDosbox:
      return RunInDosbox({}, drives, environment, out);
  }
  return 1;
}

}  // namespace cmd
