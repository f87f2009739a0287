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

int Copy(const std::vector<std::string>& args, const dos::Drives& drives,
         std::ostream& out, AnswerSource& answers) {
  Found source;
  std::unique_ptr<base::ArchiveInput> data;
  std::string failure = FindFile(drives, args[0], {}, &source);
  if (failure.empty()) failure = OpenFound(drives, source, &data);
  if (!failure.empty()) {
    Say(out, failure);
    Say(out, "        0 file(s) copied");
    return 1;
  }
  char target_drive = drives.current();
  // The copy is named by the DOS name of the source, as DOS would make it.
  std::string name = source.where.dos_path.substr(source.where.dos_path.rfind('\\') + 1);
  dos::Resolved folder = drives.Resolve(std::string(1, drives.current()) + ":" +
                                        drives.CurrentDirectory(drives.current()));
  if (args.size() == 2) {
    dos::Resolved dest = drives.Resolve(args[1]);
    if (dest.error != 0) {
      Say(out, "Path not found - " + host::Cp437ToUtf8(args[1]));
      Say(out, "        0 file(s) copied");
      return 1;
    }
    target_drive = dest.drive;
    if (dest.exists && dest.is_directory) {
      folder = dest;
    } else {
      std::size_t cut = dest.dos_path.rfind('\\');
      name = dest.dos_path.substr(cut + 1);
      folder = drives.Resolve(std::string(1, dest.drive) + ":" +
                              (cut == 0 ? std::string("\\") : dest.dos_path.substr(0, cut)));
    }
  }
  if (drives.ReadOnly(target_drive)) {
    Say(out, ReadOnlyDrive(target_drive));
    Say(out, "        0 file(s) copied");
    return 1;
  }
  base::Result<std::unique_ptr<host::OutputDirectory>> opened = OpenFolder(drives, folder);
  if (!opened.ok()) {
    Say(out, "Cannot write to the destination: " + base::DosErrorText(opened.error()));
    Say(out, "        0 file(s) copied");
    return 1;
  }
  std::unique_ptr<host::OutputDirectory> dir = std::move(*opened);
  int error = 0;
  const std::string target_path =
      (folder.dos_path == "\\" ? std::string() : folder.dos_path) + "\\" + name;
  if (folder.drive == source.where.drive && target_path == source.where.dos_path) {
    Say(out, "File cannot be copied onto itself");
    Say(out, "        0 file(s) copied");
    return 1;
  }
  SafeWriter writer(*dir, out, answers);
  MemberName member;
  member.file = dos::Cp437ToHostName(name);
  member.shown = member.file;
  Target target;
  std::string reason;
  switch (writer.Begin(member, &target, &reason)) {
    case SafeWriter::Start::kSkipped:
      Say(out, "        0 file(s) copied");
      return 0;
    case SafeWriter::Start::kRefused:
      Say(out, member.shown + ": " + reason);
      Say(out, "        0 file(s) copied");
      return 1;
    case SafeWriter::Start::kWrite:
      break;
  }
  base::InputReader reader(*data, 0, data->size());
  while (error == 0 && reader.remaining() > 0) {
    std::string_view piece = reader.Peek();
    if (piece.empty()) {
      error = reader.error();
      break;
    }
    error = target.file->Write(piece).error();
    reader.Consume(piece.size());
  }
  if (error == 0) error = target.file->Finish(-1).error();
  if (error != 0) {
    writer.Abandon(target);
    Say(out, "Cannot copy " + host::Cp437ToUtf8(source.typed) + ": " + base::DosErrorText(error));
    Say(out, "        0 file(s) copied");
    return 1;
  }
  switch (writer.Place(target, member.shown, &error)) {
    case SafeWriter::Placed::kPlaced:
      break;
    case SafeWriter::Placed::kKept:
      Say(out, "        0 file(s) copied");
      return 0;
    case SafeWriter::Placed::kFailed:
      Say(out, "Cannot copy " + host::Cp437ToUtf8(source.typed) + ": " + base::DosErrorText(error));
      Say(out, "        0 file(s) copied");
      return 1;
  }
  Say(out, "        1 file(s) copied");
  return 0;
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
