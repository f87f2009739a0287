#include "cmd/front_end.h"
#include "cmd/archive_volumes.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "base/dos_time.h"
#include "base/error_code.h"
#include "archive/archive_formats.h"
#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/extraction.h"
#include "base/ascii.h"
#include "base/cp437.h"
#include "host/output_dir.h"
#include "volume/volume.h"

namespace cmd {

std::string FrontEndUsage() {
  std::string formats;
  for (const ArchiveFormat& format : ArchiveFormats()) {
    formats += (formats.empty() ? "" : ", ") + std::string(format.name);
  }
  return "With host paths, at a shell prompt:\n"
         "  diskmenu-cmd x FILE [-d DIR] [-o|-n]  unpack into DIR (default: the working folder)\n"
         "  diskmenu-cmd l FILE                   list\n"
         "  diskmenu-cmd t FILE                   test, writing nothing\n"
         "FILE is any archive or self-extractor (" + formats + "),\n"
         "disk image, zipped disk or CD image. An existing file is asked about: one key on\n"
         "a terminal (y, n, a; Esc stops), a line from a pipe, kept at its end; -o\n"
         "replaces it, -n never does. Exit status: 0 when all went well, 1 when any\n"
         "member failed or was refused, 2 for bad usage.\n"
         "  diskmenu-cmd --commands               the DOS command words, one a line\n"
         "                                        (for shell completion)\n";
}

namespace {

struct Options {
  char verb = 0;
  std::string file;
  std::string dir;
  SafeWriter::Existing existing = SafeWriter::Existing::kAsk;
};

// Reads the command line into *options: "" or what is wrong with it.
std::string ParseOptions(const std::vector<std::string>& args, Options* options) {
  options->verb = args[0][0];
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (!options_end && arg == "-d" && options->verb == 'x') {
      if (i + 1 == args.size()) return "-d needs a folder";
      options->dir = args[++i];
    } else if (!options_end && (arg == "-o" || arg == "-n") && options->verb == 'x') {
      const auto wanted = arg == "-o" ? SafeWriter::Existing::kReplace : SafeWriter::Existing::kKeep;
      if (options->existing != SafeWriter::Existing::kAsk && options->existing != wanted) {
        return "-o and -n cannot go together";
      }
      options->existing = wanted;
    } else if (!options_end && arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg;
    } else if (options->file.empty()) {
      options->file = arg;
    } else {
      return "one FILE only";
    }
  }
  if (options->file.empty()) return "no FILE given";
  return "";
}

// A file or folder of a volume, below its root.
struct VolumeEntry {
  std::string path;  // '/' between names, as the volume names them (UTF-8)
  bool folder = false;
  std::int64_t mtime = -1;  // when it was last changed, as the volume keeps it
  int error = 0;     // a folder whose entries cannot be read: the DOS error
};

// Every entry below `relative`, folders before what they hold, each folder
// in name order. Folders deeper than DOS paths go are left out. A folder
// below the root that cannot be read (damaged, or past the volume's count
// of entries) is kept with its error and the walk goes on, so one bad
// record costs only what it holds; the root's own failure is the walk's.
base::Status WalkVolume(const volume::Volume& volume, const std::string& relative, int depth,
                        std::vector<VolumeEntry>& entries) {
  std::vector<host::DirEntry> listed;
  if (base::Status status = volume.List(relative, listed); !status.ok()) return status;
  std::sort(listed.begin(), listed.end(),
            [](const host::DirEntry& a, const host::DirEntry& b) { return a.name < b.name; });
  for (const host::DirEntry& entry : listed) {
    const std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
    const base::Result<std::int64_t> modified = volume.ModifiedTime(path);
    const std::int64_t mtime = modified.ok() ? *modified : -1;
    if (entry.kind == host::EntryKind::kDirectory) {
      if (depth >= 32) continue;
      entries.push_back({path, true, mtime});
      const std::size_t at = entries.size() - 1;
      if (base::Status status = WalkVolume(volume, path, depth + 1, entries); !status.ok()) {
        entries[at].error = status.error();
      }
    } else if (entry.kind == host::EntryKind::kFile) {
      entries.push_back({path, false, mtime});
    }
  }
  return {};
}

// Reads a volume file whole, handing it to `sink` in pieces; 0 or the DOS
// error.
int ReadVolumeFile(const volume::Volume& volume, const std::string& path,
                   const base::DecodeSink& sink) {
  base::Result<std::unique_ptr<volume::File>> file = volume.Open(path);
  if (!file.ok()) return file.error();
  base::InputReader reader(**file, 0, (*file)->size());
  while (reader.remaining() > 0) {
    std::string_view piece = reader.Peek();
    if (piece.empty()) return reader.error() != 0 ? reader.error() : base::kReadFault;
    if (!sink(piece)) return base::kGeneralFailure;
    reader.Consume(piece.size());
  }
  return 0;
}

// A figure right-aligned in the listing's size column.
std::string SizeColumn(const std::string& figure) {
  return std::string(figure.size() < 10 ? 10 - figure.size() : 0, ' ') + figure;
}

// The listing's date column: "1994-03-09 10:30" in local time, blanks
// when the volume keeps no date.
std::string DateColumn(std::int64_t mtime) {
  std::string text = base::LocalDateTimeText(mtime);
  text.resize(16, ' ');
  return text;
}

int ListVolume(const volume::Volume& volume, const std::vector<VolumeEntry>& entries,
               std::ostream& out) {
  PrintLine(out, "      Size  Date              Name");
  PrintLine(out, "----------  ----------------  ----");
  std::uint64_t total = 0, files = 0;
  int status = 0;
  for (const VolumeEntry& entry : entries) {
    if (entry.folder) {
      PrintLine(out, SizeColumn(entry.error != 0 ? "?" : "") + "  " + DateColumn(entry.mtime) + "  " +
                         entry.path + "/" +
                         (entry.error != 0 ? " (" + base::DosErrorText(entry.error) + ")" : ""));
      if (entry.error != 0) status = 1;
      continue;
    }
    base::Result<std::unique_ptr<volume::File>> file = volume.Open(entry.path);
    if (!file.ok()) {
      PrintLine(out, SizeColumn("?") + "  " + DateColumn(entry.mtime) + "  " + entry.path + " (" +
                         base::DosErrorText(file.error()) + ")");
      status = 1;
      continue;
    }
    const std::uint64_t size = (*file)->size();
    PrintLine(out, SizeColumn(std::to_string(size)) + "  " + DateColumn(entry.mtime) + "  " +
                       entry.path);
    total += size;
    ++files;
  }
  PrintLine(out, "----------  ----------------  ----");
  PrintLine(out, SizeColumn(std::to_string(total)) + "  " + std::string(16, ' ') + "  " +
                     std::to_string(files) + " file(s)");
  return status;
}

int TestVolume(const volume::Volume& volume, const std::vector<VolumeEntry>& entries,
               const std::string& name, std::ostream& out) {
  int tested = 0, failed = 0;
  for (const VolumeEntry& entry : entries) {
    if (entry.folder && entry.error == 0) continue;
    const int error = entry.folder ? entry.error
                                   : ReadVolumeFile(volume, entry.path, [](std::string_view) { return true; });
    ++tested;
    if (error != 0) ++failed;
    PrintLine(out, " Testing: " + entry.path + (entry.folder ? "/" : "") + "  " +
                       (error == 0 ? "OK" : base::DosErrorText(error)));
  }
  if (failed == 0) {
    PrintLine(out, "No errors detected in " + name + ".");
    return 0;
  }
  PrintLine(out, std::to_string(failed) + " of " + std::to_string(tested) +
                     " file(s) failed in " + name + ".");
  return 1;
}

void ExtractVolume(const volume::Volume& volume, const std::vector<VolumeEntry>& entries,
                   Extraction& run) {
  for (const VolumeEntry& entry : entries) {
    // The volume's names are CP437 shown as UTF-8; the run takes them stored.
    const std::string stored = base::Cp437FromUtf8(entry.path);
    if (entry.error != 0) {
      run.RefuseMember(stored, base::DosErrorText(entry.error));
      continue;
    }
    if (!run.StartMember(stored, entry.folder) || entry.folder) continue;
    bool write_failed = false;
    const int error = ReadVolumeFile(volume, entry.path, [&](std::string_view piece) {
      write_failed = !run.Write(piece);
      return !write_failed;
    });
    if (write_failed) continue;  // reported by the run
    run.EndMember(error == 0 ? "" : base::DosErrorText(error), "Copying", entry.mtime);
  }
}

// The folder to unpack into, made when it is not there; null after saying
// why it cannot be.
std::unique_ptr<host::OutputDirectory> OpenOutput(const std::string& dir, std::ostream& err) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(dir.empty() ? "." : dir, ec);
  if (!ec && !std::filesystem::is_directory(path, ec)) {
    std::filesystem::create_directories(path, ec);
  }
  if (ec) {
    err << "diskmenu-cmd: cannot make the folder " << base::PrintableText(dir) << ": "
        << ec.message() << "\n";
    return nullptr;
  }
  base::Result<std::unique_ptr<host::OutputDirectory>> opened =
      host::OutputDirectory::Open(path.lexically_normal().string(), "");
  if (!opened.ok()) {
    err << "diskmenu-cmd: cannot write to " << base::PrintableText(dir) << ": "
        << base::DosErrorText(opened.error()) << "\n";
    return nullptr;
  }
  return std::move(*opened);
}

// The last name of a host path, for the summary lines.
std::string BaseName(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

int Extract(const Options& options, const std::string& heading, const volume::Volume* volume,
            const std::vector<VolumeEntry>& entries, const ArchiveFormat* format,
            base::ArchiveInput* input, std::ostream& out, std::ostream& err,
            AnswerSource& answers) {
  std::unique_ptr<host::OutputDirectory> dir = OpenOutput(options.dir, err);
  if (!dir) return 1;
  SafeWriter writer(*dir, out, answers);
  writer.set_existing(options.existing);
  Extraction run(writer, out, /*keep_folders=*/true);
  run.set_archive_name(BaseName(options.file));
  PrintLine(out, heading);
  if (volume != nullptr) {
    ExtractVolume(*volume, entries, run);
  } else {
    ExtractArchive(*input, *format, run);
  }
  return run.Finish();
}

}  // namespace

bool IsFrontEndVerb(std::string_view word) { return word == "x" || word == "l" || word == "t"; }

int RunFrontEnd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                AnswerSource& answers) {
  Options options;
  if (std::string wrong = ParseOptions(args, &options); !wrong.empty()) {
    err << "diskmenu-cmd: " << base::PrintableText(wrong) << "\n"
        << "Usage: diskmenu-cmd x FILE [-d DIR] [-o|-n]\n"
        << "       diskmenu-cmd l FILE\n"
        << "       diskmenu-cmd t FILE\n";
    return 2;
  }
  const std::string shown = base::PrintableText(options.file);
  base::Result<std::shared_ptr<volume::File>> input = volume::OpenHostFile(options.file);
  if (!input.ok()) {
    err << "diskmenu-cmd: " << shown
        << (input.error() == base::kAccessDenied && std::filesystem::is_directory(options.file)
                ? " is a folder, not an archive or a disk image"
                : ": " + base::DosErrorText(input.error()))
        << "\n";
    return 1;
  }
  // A disk or CD image is read as a volume even when an archive is stored
  // in it; a ZIP is an archive, its folders kept, whatever it holds.
  std::string why;  // what a known file that is not read is
  base::Result<std::unique_ptr<volume::Volume>> volume =
      volume::OpenVolumeImage(*input, volume::HostFilePlace(options.file), &why);
  const bool image = volume.ok() && (*volume)->kind() != volume::VolumeKind::kZippedDisk;
  const ArchiveFormat* format = image ? nullptr : DetectArchive(**input);
  // A damaged archive (a ZIP cut short, without its directory) is still the
  // format its ending names, as the DOS command of that format takes it:
  // its reader salvages what it can and says what is damaged.
  if (format == nullptr && !volume.ok()) {
    format = FormatOfFileName(base::AsciiUpper(BaseName(options.file)));
  }
  if (format == nullptr && !volume.ok()) {
    if (!why.empty()) {
      err << "diskmenu-cmd: " << shown << ": " << base::PrintableText(why) << "\n";
      return 1;
    }
    err << "diskmenu-cmd: " << shown << " is not an archive or a disk image diskmenu-cmd reads\n";
    return 1;
  }
  // A multi-volume archive is read with the volumes that follow it.
  if (format != nullptr) {
    *input = FollowVolumes(*format, BaseName(options.file), *input,
                           PlacesOfHostFile(options.file), answers, err);
  }
  std::vector<VolumeEntry> entries;
  const volume::Volume* walked = format == nullptr ? volume->get() : nullptr;
  if (walked != nullptr) {
    if (base::Status status = WalkVolume(*walked, "", 0, entries); !status.ok()) {
      err << "diskmenu-cmd: cannot read " << shown << ": " << base::DosErrorText(status.error())
          << "\n";
      return 1;
    }
  }
  const std::string heading = (walked != nullptr ? "Disk: " : "Archive: ") + options.file;
  switch (options.verb) {
    case 'l':
      PrintLine(out, heading);
      if (walked != nullptr) return ListVolume(*walked, entries, out);
      return PrintListing(ListArchive(**input, *format), out);
    case 't':
      PrintLine(out, heading);
      if (walked != nullptr) return TestVolume(*walked, entries, BaseName(options.file), out);
      return TestArchive(**input, ListArchive(**input, *format), /*keep_folders=*/true,
                         BaseName(options.file), out);
    default:
      return Extract(options, heading, walked, entries, format, input->get(), out, err, answers);
  }
}

}  // namespace cmd
