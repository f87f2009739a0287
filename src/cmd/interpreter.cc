#include "cmd/interpreter.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "base/ascii.h"
#include "base/error_code.h"
#include "cmd/archive_commands.h"
#include "archive/archive_formats.h"
#include "archive/archive_report.h"
#include "cmd/dos_files.h"
#include "dosbox/dosbox.h"
#include "archive/extraction.h"
#include "archive/progress_line.h"
#include "dos/dos_name.h"
#include "base/cp437.h"
#include "host/fs_beneath.h"
#include "host/output_dir.h"
#include "volume/volume.h"

namespace cmd {

using archives::AnswerSource;
using archives::ArchiveFormat;
using archives::ArchiveFormats;
using archives::CommandWords;
using archives::DetectArchive;
using archives::MemberName;
using archives::PrintLine;
using archives::ProgressLine;
using archives::SafeWriter;
using archives::Target;
namespace {

// The interpreter's own commands, beside the archive formats'.
constexpr std::string_view kCopyWord = "COPY";
constexpr std::string_view kDosboxWord = "DOSBOX";



int RunProgram(const std::vector<std::string>& args, const dos::Drives& drives,
               std::ostream& out, AnswerSource& answers,
               const std::vector<std::string>& environment) {
  const std::string& typed = args[0];
  if (std::string unmapped = UnmappedDrive(drives, typed); !unmapped.empty()) {
    PrintLine(out, unmapped);
    return 1;
  }
  Found found;
  std::string failure = FindFile(drives, typed, {".COM", ".EXE", ".BAT"}, &found);
  if (!failure.empty()) {
    PrintLine(out, "Bad command or file name");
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
    PrintLine(out, failure);
    return 1;
  }
  const ArchiveFormat* format = DetectArchive(*archive);
  if (format == nullptr) {
    archive.reset();
    return RunInDosbox(program, drives, environment, out);
  }
  return ExtractFound(*format, found, std::move(archive), drives, out, answers);
}

// COPY's last line when nothing was copied.
constexpr char kNoneCopied[] = "        0 file(s) copied";

// COPY failed before anything was written: why, then that nothing was
// copied. The exit status (1).
int NothingCopied(std::ostream& out, const std::string& why) {
  PrintLine(out, why);
  PrintLine(out, kNoneCopied);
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
// then finished (closed, not yet named) with the source's modification
// time, as DOS COPY kept a file's date and time (-1: none known). Its
// progress shows when the copy takes long.
base::Status WriteCopy(base::ArchiveInput& data, std::int64_t mtime, host::PendingFile& file,
                       ProgressLine& progress) {
  base::InputReader reader(data, 0, data.size());
  while (reader.remaining() > 0) {
    std::string_view piece = reader.Peek();
    if (piece.empty()) {
      if (reader.error() != 0) return base::Status::Error(reader.error());
      break;
    }
    if (base::Status written = file.Write(piece); !written.ok()) return written;
    progress.Advance(piece.size());
    reader.Consume(piece.size());
  }
  return file.Finish(mtime);
}

// The copy made in `dir` through the safe writer, which asks before a file
// of the name is replaced. The exit status: 0 also when the user kept the
// file there.
int CopyInto(host::OutputDirectory& dir, const std::string& name, const Found& source,
             base::ArchiveInput& data, std::int64_t mtime, std::ostream& out,
             AnswerSource& answers, int progress_columns) {
  SafeWriter writer(dir, out, answers);
  MemberName member;
  member.file = dos::Cp437ToHostName(name);
  member.shown = member.file;
  Target target;
  std::string reason;
  switch (writer.Begin(member, &target, &reason)) {
    case SafeWriter::Start::kSkipped:
      PrintLine(out, kNoneCopied);
      return 0;
    case SafeWriter::Start::kRefused:
      return NothingCopied(out, member.shown + ": " + reason);
    case SafeWriter::Start::kWrite:
      break;
  }
  const std::string cannot = "Cannot copy " + base::Cp437ToUtf8(source.typed) + ": ";
  ProgressLine progress(out, progress_columns);
  progress.Start(member.shown, data.size());
  int error = WriteCopy(data, mtime, *target.file, progress).error();
  progress.End();
  if (error != 0) {
    writer.Abandon(target);
    return NothingCopied(out, cannot + base::DosErrorText(error));
  }
  switch (writer.Place(target, member.shown, &error)) {
    case SafeWriter::Placed::kPlaced:
      break;
    case SafeWriter::Placed::kKept:
      PrintLine(out, kNoneCopied);
      return 0;
    case SafeWriter::Placed::kFailed:
      return NothingCopied(out, cannot + base::DosErrorText(error));
  }
  PrintLine(out, "        1 file(s) copied");
  return 0;
}

// COPY <file> [<destination>]: the file found, the place of the copy
// worked out and checked, then the copy made.
int Copy(const std::vector<std::string>& args, const dos::Drives& drives,
         std::ostream& out, AnswerSource& answers, int progress_columns) {
  Found source;
  std::unique_ptr<base::ArchiveInput> data;
  std::string failure = FindFile(drives, args[0], {}, &source);
  if (failure.empty()) failure = OpenFound(drives, source, &data);
  if (!failure.empty()) return NothingCopied(out, failure);
  const std::optional<CopyPlace> place = PlaceOfCopy(args, drives, source);
  if (!place) {
    const std::string unmapped = UnmappedDrive(drives, args[1]);
    return NothingCopied(out, unmapped.empty() ? "Path not found - " + base::Cp437ToUtf8(args[1])
                                               : unmapped);
  }
  if (drives.ReadOnly(place->drive)) return NothingCopied(out, ReadOnlyDrive(place->drive));
  base::Result<std::unique_ptr<host::OutputDirectory>> dir = OpenFolder(drives, place->folder);
  if (!dir.ok()) {
    return NothingCopied(out, "Cannot write to the destination: " + base::DosErrorText(dir.error()));
  }
  if (IsTheSource(*place, source)) return NothingCopied(out, "File cannot be copied onto itself");
  // A source whose date cannot be read is still copied, dated now.
  const base::Result<std::int64_t> mtime =
      drives.Volume(source.where.drive)->ModifiedTime(source.where.relative);
  return CopyInto(**dir, place->name, source, *data, mtime.ok() ? *mtime : -1, out, answers,
                  progress_columns);
}

// Whether the word after an archive to unpack is where to unpack it, as
// the DOS unpackers told a destination from a name pattern: it ends
// in '\', starts at a drive or the root, or names a folder that is there.
bool IsDestination(const std::string& word, const dos::Drives& drives) {
  if (word.back() == '\\' || word.back() == '/' || word[0] == '\\' ||
      (word.size() >= 2 && word[1] == ':')) {
    return true;
  }
  const dos::Resolved place = drives.Resolve(word);
  return place.error == 0 && place.exists && place.is_directory;
}

bool SameWord(std::string_view typed, std::string_view word) {
  return base::AsciiUpper(typed) == base::AsciiUpper(word);
}

// The archive command that `words` name: one of a format's commands (its
// list and test forms first, whose verb tells them apart) and its archive
// (and, to unpack, a destination), or the usage of the program when it is
// one of theirs but the rest does not fit; nullopt when no format's
// command has that name.
std::optional<Command> ParseArchiveCommand(const std::vector<std::string>& words) {
  struct Form {
    CommandWords ArchiveFormat::*words;
    CommandKind kind;
    const char* rest;  // after the archive, in the usage line
  };
  static constexpr Form kForms[] = {
      {&ArchiveFormat::list, CommandKind::kList, " [<file>...]"},
      {&ArchiveFormat::test, CommandKind::kTest, " [<file>...]"},
      {&ArchiveFormat::extract, CommandKind::kExtract, " [<destination>\\] [<file>...]"},
  };
  for (const Form& form : kForms) {
    for (const ArchiveFormat& format : ArchiveFormats()) {
      const CommandWords& named = format.*form.words;
      if (!SameWord(words[0], named.program)) continue;
      // The archive, then name patterns (after a destination, to
      // unpack), as the DOS programs took them.
      // A word with a drive is a destination: one at most, right after
      // the archive to unpack.
      const std::size_t archive_at = named.verb.empty() ? 1 : 2;
      bool fits = words.size() > archive_at;
      for (std::size_t at = archive_at + 1; at < words.size(); ++at) {
        const bool drive = words[at].size() >= 2 && words[at][1] == ':';
        if (drive && (form.kind != CommandKind::kExtract || at != archive_at + 1)) fits = false;
      }
      if (fits && (named.verb.empty() || SameWord(words[1], named.verb))) {
        Command command;
        command.kind = form.kind;
        command.args.assign(words.begin() + static_cast<std::ptrdiff_t>(archive_at), words.end());
        command.format = &format;
        return command;
      }
    }
  }
  // The program's forms, unpacking first, one line each.
  std::string usage;
  for (const std::size_t form : {std::size_t{2}, std::size_t{0}, std::size_t{1}}) {
    for (const ArchiveFormat& format : ArchiveFormats()) {
      const CommandWords& named = format.*kForms[form].words;
      if (!SameWord(words[0], named.program)) continue;
      usage += (usage.empty() ? "Usage: " : "\n       ") + CommandText(named) + " <archive>" +
               kForms[form].rest;
    }
  }
  if (usage.empty()) return std::nullopt;
  Command command;
  command.kind = CommandKind::kUsage;
  command.message = usage;
  return command;
}

}  // namespace

std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  auto add = [&names](std::string_view name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
  };
  for (const ArchiveFormat& format : ArchiveFormats()) {
    for (const CommandWords* words : {&format.extract, &format.list, &format.test}) {
      add(words->program);
    }
  }
  add(kCopyWord);
  add(kDosboxWord);
  return names;
}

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
  if (name == kCopyWord) {
    if (args.empty() || args.size() > 2) return usage("Usage: COPY <file> [<destination>]");
    command.kind = CommandKind::kCopy;
  } else if (name == kDosboxWord) {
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
                   const std::vector<std::string>& environment, int progress_columns) {
  Command command = ParseCommandLine(line);
  switch (command.kind) {
    case CommandKind::kEmpty:
      return 0;
    case CommandKind::kUsage:
      for (std::size_t at = 0; at <= command.message.size();) {
        const std::size_t end = std::min(command.message.find('\n', at), command.message.size());
        PrintLine(out, std::string_view(command.message).substr(at, end - at));
        at = end + 1;
      }
      return 1;
    case CommandKind::kBad:
      PrintLine(out, "Bad command or file name");
      return 1;
    case CommandKind::kExtract:
    case CommandKind::kList:
    case CommandKind::kTest: {
      ArchiveRequest request;
      request.archive = command.args[0];
      request.patterns.assign(command.args.begin() + 1, command.args.end());
      if (command.kind == CommandKind::kExtract && !request.patterns.empty() &&
          IsDestination(request.patterns[0], drives)) {
        request.destination = request.patterns[0];
        request.patterns.erase(request.patterns.begin());
      }
      request.progress_columns = progress_columns;
      const ArchiveAction action = command.kind == CommandKind::kExtract ? ArchiveAction::kExtract
                                   : command.kind == CommandKind::kList  ? ArchiveAction::kList
                                                                         : ArchiveAction::kTest;
      return RunArchiveCommand(action, *command.format, request, drives, out, answers);
    }
    case CommandKind::kCopy:
      return Copy(command.args, drives, out, answers, progress_columns);
    case CommandKind::kProgram:
      return RunProgram(command.args, drives, out, answers, environment);
    case CommandKind::kDosbox:
      return RunInDosbox({}, drives, environment, out);
  }
  return 1;
}

}  // namespace cmd
