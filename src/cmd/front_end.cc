#include "cmd/front_end.h"
#include "cmd/archive_volumes.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "base/dos_time.h"
#include "base/error_code.h"
#include "archive/archive_formats.h"
#include "archive/archive_listing.h"
#include "archive/archive_report.h"
#include "archive/extraction.h"
#include "archive/member_filter.h"
#include "archive/member_name.h"
#include "archive/progress_line.h"
#include "base/ascii.h"
#include "base/cp437.h"
#include "base/utf8.h"
#include "host/output_dir.h"
#include "volume/volume.h"
#include "volume/zip_disk.h"

namespace cmd {

using archives::AnswerSource;
using archives::ArchiveFormat;
using archives::ArchiveFormats;
using archives::ArchiveListing;
using archives::CheckMember;
using archives::DecodeMember;
using archives::DetectArchive;
using archives::ExtractArchive;
using archives::Extraction;
using archives::Format;
using archives::FormatOfFileName;
using archives::ListArchive;
using archives::ListedMember;
using archives::MemberFilter;
using archives::MemberName;
using archives::PrintLine;
using archives::ProgressLine;
using archives::ReportUnmatched;
using archives::SafeWriter;
using archives::Stamp;
using archives::TestArchive;

std::string FrontEndUsage() {
  std::string formats;
  for (const ArchiveFormat& format : ArchiveFormats()) {
    formats += (formats.empty() ? "" : ", ") + std::string(format.name);
  }
  return "With host paths, at a shell prompt:\n"
         "  diskmenu-cmd x [-d DIR] [-o|-n] [-q] [-p] FILE [NAME...]  unpack into DIR\n"
         "                                        (default: the working folder)\n"
         "  diskmenu-cmd l FILE [NAME...]         list\n"
         "  diskmenu-cmd t [-q] FILE [NAME...]    test, writing nothing\n"
         "FILE is any archive or self-extractor (" + formats + "),\n"
         "disk image, zipped disk or CD image. NAMEs pick members: names or DOS\n"
         "wildcards (* and ?), case-blind; a bare name matches in any folder. An existing\n"
         "file is asked about: one key on a terminal (y, n, a; Esc stops), a line from a\n"
         "pipe, kept at its end; -o replaces it, -n never does. -q says only what failed;\n"
         "-p writes the members' bytes to standard output. -- ends the options. Exit\n"
         "status: 0 when all went well, 1 when any member failed, was refused or a NAME\n"
         "matched nothing, 2 for bad usage.\n"
         "  diskmenu-cmd --commands               the DOS command words, one a line\n"
         "                                        (for shell completion)\n";
}

namespace {

struct Options {
  char verb = 0;
  std::string file;
  std::string dir;
  std::vector<std::string> names;  // members picked; none: all
  SafeWriter::Existing existing = SafeWriter::Existing::kAsk;
  bool quiet = false;
  bool print = false;  // -p: the members' bytes to standard output
};

// Reads the command line into *options: "" or what is wrong with it.
std::string ParseOptions(const std::vector<std::string>& args, Options* options) {
  options->verb = args[0][0];
  const bool x = options->verb == 'x';
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool option = !options_end && arg.size() > 1 && arg[0] == '-';
    if (!options_end && arg == "--") {
      options_end = true;
    } else if (option && x && arg.compare(0, 2, "-d") == 0) {
      if (arg.size() > 2) {
        options->dir = arg.substr(2);  // -dDIR
      } else if (i + 1 == args.size()) {
        return "-d needs a folder";
      } else {
        options->dir = args[++i];
      }
    } else if (option && x && (arg == "-o" || arg == "-n")) {
      const auto wanted = arg == "-o" ? SafeWriter::Existing::kReplace : SafeWriter::Existing::kKeep;
      if (options->existing != SafeWriter::Existing::kAsk && options->existing != wanted) {
        return "-o and -n cannot go together";
      }
      options->existing = wanted;
    } else if (option && (x || options->verb == 't') && arg == "-q") {
      options->quiet = true;
    } else if (option && x && arg == "-p") {
      options->print = true;
    } else if (option) {
      return "unknown option " + arg;
    } else if (options->file.empty()) {
      options->file = arg;
    } else if (x && std::filesystem::is_directory(arg)) {
      return arg + " is a folder: use -d " + arg + " to unpack into a folder";
    } else {
      options->names.push_back(arg);
    }
  }
  if (options->file.empty()) return "no FILE given";
  if (options->print && !options->dir.empty()) return "-p writes to standard output, not to -d";
  return "";
}

// A file or folder of a volume, below its root.
struct VolumeEntry {
  std::string path;  // '/' between names, as the volume names them (UTF-8)
  bool folder = false;
  std::int64_t mtime = -1;  // when it was last changed, as the volume keeps it
  int error = 0;     // a folder whose entries cannot be read: the DOS error
  const volume::Volume* volume = nullptr;  // the volume it is on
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

// What a member or a volume entry is shown as: the host path, '/'
// between folders, UTF-8.
std::string HostPath(std::string_view stored) {
  std::string path = base::Cp437ToUtf8(stored);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// One row of the front end's listing, the same for every format and
// volume kind: size, date (YYYY-MM-DD HH:MM; blank when none is known),
// host path.
std::string ListingRow(const std::string& size, const std::string& date, const std::string& path) {
  std::string row = std::string(size.size() < 10 ? 10 - size.size() : 0, ' ') + size + "  ";
  row += date.empty() ? std::string(16, ' ') : date;
  return row + "  " + path;
}

// The listing's date column of a volume's file: in local time, blanks
// when the volume keeps no date.
std::string DateColumn(std::int64_t mtime) { return base::LocalDateTimeText(mtime); }

std::string DateOf(const ListedMember& member) {
  if (member.mtime >= 0) return DateColumn(member.mtime);
  if (member.dos_date == 0) return "";
  const Stamp stamp = StampOf(member);
  return Format("%04d-%02d-%02d %02d:%02d", stamp.year, stamp.month, stamp.day, stamp.hour,
                stamp.minute);
}

void ListingHead(std::ostream& out) {
  PrintLine(out, "      Size  Date              Name");
  PrintLine(out, "----------  ----------------  ----");
}

void ListingFoot(std::uint64_t total, std::uint64_t files, std::ostream& out) {
  PrintLine(out, "----------                    ----");
  PrintLine(out, ListingRow(std::to_string(total), "", std::to_string(files) + " file(s)"));
}

// Says each name typed that picked nothing; 1 when there was one.
int SayUnmatched(const MemberFilter& filter, std::ostream& out) {
  int status = 0;
  for (const std::string& pattern : filter.Unmatched()) {
    PrintLine(out, "No member matches " + base::Cp437ToUtf8(pattern) + ".");
    status = 1;
  }
  return status;
}

int ListMembers(const ArchiveListing& listing, MemberFilter& filter, std::ostream& out) {
  if (listing.format == nullptr || (listing.members.empty() && !listing.damage.empty())) {
    PrintLine(out, "Cannot read the archive: " + listing.damage + ".");
    return 1;
  }
  ListingHead(out);
  std::uint64_t total = 0, files = 0;
  for (const ListedMember& member : listing.members) {
    if (!filter.Picks(member.name, member.is_folder)) continue;
    std::string path = HostPath(member.name);
    if (member.is_folder && (path.empty() || path.back() != '/')) path += "/";
    if (!member.problem.empty()) path += " (" + member.problem + ")";
    PrintLine(out, ListingRow(member.is_folder ? "" : std::to_string(member.size), DateOf(member), path));
    if (member.is_folder) continue;
    total += member.size;
    ++files;
  }
  ListingFoot(total, files, out);
  if (!listing.comment.empty()) PrintLine(out, base::Cp437ToUtf8(listing.comment));
  int status = SayUnmatched(filter, out);
  if (!listing.damage.empty()) {
    PrintLine(out, "The archive is damaged after its last member listed: " + listing.damage + ".");
    status = 1;
  }
  return status;
}

// Whether the filter picks a volume entry (its path is UTF-8, '/').
bool PicksEntry(MemberFilter& filter, const VolumeEntry& entry) {
  return filter.Picks(base::Cp437FromUtf8(entry.path), entry.folder);
}

int ListVolume(const std::vector<VolumeEntry>& entries, MemberFilter& filter, std::ostream& out) {
  ListingHead(out);
  std::uint64_t total = 0, files = 0;
  int status = 0;
  for (const VolumeEntry& entry : entries) {
    if (!PicksEntry(filter, entry)) continue;
    if (entry.folder) {
      PrintLine(out, ListingRow(entry.error != 0 ? "?" : "", DateColumn(entry.mtime),
                                entry.path + "/" +
                                    (entry.error != 0 ? " (" + base::DosErrorText(entry.error) + ")" : "")));
      if (entry.error != 0) status = 1;
      continue;
    }
    base::Result<std::unique_ptr<volume::File>> file = entry.volume->Open(entry.path);
    if (!file.ok()) {
      PrintLine(out, ListingRow("?", DateColumn(entry.mtime),
                                entry.path + " (" + base::DosErrorText(file.error()) + ")"));
      status = 1;
      continue;
    }
    const std::uint64_t size = (*file)->size();
    PrintLine(out, ListingRow(std::to_string(size), DateColumn(entry.mtime), entry.path));
    total += size;
    ++files;
  }
  ListingFoot(total, files, out);
  return SayUnmatched(filter, out) != 0 ? 1 : status;
}

// Reads a volume file whole into the sink, its progress shown.
int ReadWithProgress(const VolumeEntry& entry, ProgressLine& progress,
                     const base::DecodeSink& sink) {
  base::Result<std::unique_ptr<volume::File>> file = entry.volume->Open(entry.path);
  progress.Start(entry.path, file.ok() ? (*file)->size() : 0);
  const int error = ReadVolumeFile(*entry.volume, entry.path, [&](std::string_view piece) {
    progress.Advance(piece.size());
    return sink(piece);
  });
  progress.End();
  return error;
}

int TestVolume(const std::vector<VolumeEntry>& entries, MemberFilter& filter, bool quiet,
               ProgressLine& progress, const std::string& name, std::ostream& out) {
  int tested = 0, failed = 0;
  for (const VolumeEntry& entry : entries) {
    if (!PicksEntry(filter, entry)) continue;
    if (entry.folder && entry.error == 0) continue;
    const int error = entry.folder
                          ? entry.error
                          : ReadWithProgress(entry, progress, [](std::string_view) { return true; });
    ++tested;
    if (error != 0) ++failed;
    if (quiet && error == 0) continue;
    PrintLine(out, " Testing: " + entry.path + (entry.folder ? "/" : "") + "  " +
                       (error == 0 ? "OK" : base::DosErrorText(error)));
  }
  if (SayUnmatched(filter, out) != 0) ++failed;
  if (failed == 0) {
    if (!quiet) PrintLine(out, "No errors detected in " + name + ".");
    return 0;
  }
  PrintLine(out, std::to_string(failed) + " of " + std::to_string(tested) +
                     " file(s) failed in " + name + ".");
  return 1;
}

void ExtractVolume(const std::vector<VolumeEntry>& entries, MemberFilter& filter,
                   Extraction& run) {
  for (const VolumeEntry& entry : entries) {
    if (!PicksEntry(filter, entry)) continue;
    // The volume's names are host names (UTF-8): a FAT image's CP437 ones
    // converted, a CD's Rock Ridge or Joliet ones as they are. The run
    // takes them stored in CP437 and keeps the UTF-8 name on the host, so
    // two names that differ only in what CP437 cannot show stay two files.
    const std::string stored = base::Cp437FromUtf8(entry.path);
    const std::string utf8 = base::IsValidUtf8(entry.path) ? entry.path : "";
    if (entry.error != 0) {
      run.RefuseMember(stored, base::DosErrorText(entry.error), utf8);
      continue;
    }
    if (!run.StartMember(stored, entry.folder, utf8) || entry.folder) continue;
    base::Result<std::unique_ptr<volume::File>> file = entry.volume->Open(entry.path);
    run.ShowProgressOf(file.ok() ? (*file)->size() : 0);
    bool write_failed = false;
    const int error = ReadVolumeFile(*entry.volume, entry.path, [&](std::string_view piece) {
      write_failed = !run.Write(piece);
      return !write_failed;
    });
    if (write_failed) continue;  // reported by the run
    run.EndMember(error == 0 ? "" : base::DosErrorText(error), "Copying", entry.mtime);
  }
  ReportUnmatched(filter, run);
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

// What the front end reads out of FILE: an archive of a format, or the
// entries of a volume (and of the ZIP around a zipped image, the files
// beside the image).
struct Source {
  const ArchiveFormat* format = nullptr;
  base::ArchiveInput* input = nullptr;
  std::vector<VolumeEntry> entries;
  bool volume = false;
};

int Extract(const Options& options, const std::string& heading, const Source& source,
            std::ostream& out, std::ostream& err, AnswerSource& answers, int progress_columns) {
  std::unique_ptr<host::OutputDirectory> dir = OpenOutput(options.dir, err);
  if (!dir) return 1;
  SafeWriter writer(*dir, out, answers);
  writer.set_existing(options.existing);
  ProgressLine progress(out, progress_columns);
  Extraction run(writer, out, /*keep_folders=*/true);
  run.set_archive_name(BaseName(options.file));
  run.set_quiet(options.quiet);
  run.set_separator('/');
  run.set_progress(&progress);
  if (!options.quiet) PrintLine(out, heading);
  MemberFilter filter(options.names);
  if (source.volume) {
    ExtractVolume(source.entries, filter, run);
  } else {
    ExtractArchive(*source.input, *source.format, run, &filter);
  }
  return run.Finish();
}

// -p: each member picked, its bytes as decoded to `out` and nothing else;
// what fails is said on `err`.
int PrintMembers(const Options& options, const Source& source, std::ostream& out,
                 std::ostream& err) {
  MemberFilter filter(options.names);
  int status = 0;
  auto fail = [&](const std::string& path, const std::string& why) {
    out.flush();
    err << "diskmenu-cmd: " << base::PrintableText(path) << ": " << base::PrintableText(why) << "\n";
    status = 1;
  };
  auto sink = [&out](std::string_view piece) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return static_cast<bool>(out);
  };
  if (source.volume) {
    for (const VolumeEntry& entry : source.entries) {
      if (entry.folder || !PicksEntry(filter, entry)) continue;
      if (const int error = ReadVolumeFile(*entry.volume, entry.path, sink); error != 0) {
        fail(entry.path, base::DosErrorText(error));
      }
    }
  } else {
    const ArchiveListing listing = ListArchive(*source.input, *source.format);
    if (listing.members.empty() && !listing.damage.empty()) {
      fail(options.file, "cannot read the archive: " + listing.damage);
    }
    for (std::size_t i = 0; i < listing.members.size(); ++i) {
      const ListedMember& member = listing.members[i];
      if (member.is_folder || !filter.Picks(member.name)) continue;
      MemberName checked;
      std::string why = CheckMember(member.name, false, true, checked);
      if (why.empty()) {
        const base::DecodeStatus decoded = DecodeMember(*source.input, listing, i, sink);
        if (!decoded.ok()) why = decoded.why();
      }
      if (!why.empty()) fail(HostPath(member.name), why);
    }
    if (!listing.members.empty() && !listing.damage.empty()) {
      fail(options.file, "damaged after its last member listed: " + listing.damage);
    }
  }
  out.flush();
  for (const std::string& pattern : filter.Unmatched()) {
    err << "diskmenu-cmd: No member matches " << base::PrintableText(base::Cp437ToUtf8(pattern)) << ".\n";
    status = 1;
  }
  return status;
}

// The files of the ZIP around a zipped disk image that are not the image
// (its readme, a checksum list), to be listed, tested and unpacked after
// the image's files; none when FILE is not such a ZIP.
std::vector<VolumeEntry> FilesBesideImage(const std::shared_ptr<volume::File>& file,
                                          std::unique_ptr<volume::Volume>* zip) {
  const ArchiveFormat* format = DetectArchive(*file);
  if (format == nullptr || format->name != "ZIP") return {};
  base::Result<std::unique_ptr<volume::Volume>> opened = volume::OpenZipDisk(file);
  if (!opened.ok()) return {};
  std::vector<host::DirEntry> listed;
  if (!(*opened)->List("", listed).ok()) return {};
  std::sort(listed.begin(), listed.end(),
            [](const host::DirEntry& a, const host::DirEntry& b) { return a.name < b.name; });
  std::vector<VolumeEntry> beside;
  int images = 0;
  for (const host::DirEntry& entry : listed) {
    if (entry.kind != host::EntryKind::kFile) return {};
    if (volume::IsDiskImageName(entry.name)) {
      ++images;
    } else {
      const base::Result<std::int64_t> modified = (*opened)->ModifiedTime(entry.name);
      beside.push_back({entry.name, false, modified.ok() ? *modified : -1, 0, opened->get()});
    }
  }
  if (images != 1) return {};
  *zip = std::move(*opened);
  return beside;
}

}  // namespace

bool IsFrontEndVerb(std::string_view word) { return word == "x" || word == "l" || word == "t"; }

int RunFrontEnd(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                AnswerSource& answers, int progress_columns) {
  Options options;
  if (std::string wrong = ParseOptions(args, &options); !wrong.empty()) {
    err << "diskmenu-cmd: " << base::PrintableText(wrong) << "\n"
        << "Usage: diskmenu-cmd x [-d DIR] [-o|-n] [-q] [-p] FILE [NAME...]\n"
        << "       diskmenu-cmd l FILE [NAME...]\n"
        << "       diskmenu-cmd t [-q] FILE [NAME...]\n";
    return 2;
  }
  // With -p, standard output holds the members' bytes only.
  std::ostream& says = options.print ? err : out;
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
  Source source;
  source.input = input->get();
  // An earlier disk of a split ZIP (GAME.Z01) holds no directory: the set
  // is read from its last disk, found from this one's name.
  source.format = image                                 ? nullptr
                  : IsZipSplitPart(BaseName(options.file)) ? FormatOfFileName(".ZIP")
                                                          : DetectArchive(**input);
  // A damaged archive (a ZIP cut short, without its directory) is still the
  // format its ending names, as the DOS command of that format takes it:
  // its reader salvages what it can and says what is damaged.
  if (source.format == nullptr && !volume.ok()) {
    source.format = FormatOfFileName(base::AsciiUpper(BaseName(options.file)));
  }
  if (source.format == nullptr && !volume.ok()) {
    if (!why.empty()) {
      err << "diskmenu-cmd: " << shown << ": " << base::PrintableText(why) << "\n";
      return 1;
    }
    err << "diskmenu-cmd: " << shown << " is not an archive or a disk image diskmenu-cmd reads\n";
    return 1;
  }
  // A multi-volume archive is read with the volumes that follow it.
  if (source.format != nullptr) {
    *input = FollowVolumes(*source.format, BaseName(options.file), *input,
                           PlacesOfHostFile(options.file), answers, err);
    source.input = input->get();
  }
  std::unique_ptr<volume::Volume> zip_around;  // a zipped image's ZIP, for the files beside it
  source.volume = source.format == nullptr;
  if (source.volume) {
    if (base::Status status = WalkVolume(**volume, "", 0, source.entries); !status.ok()) {
      err << "diskmenu-cmd: cannot read " << shown << ": " << base::DosErrorText(status.error())
          << "\n";
      return 1;
    }
    for (VolumeEntry& entry : source.entries) entry.volume = volume->get();
    // A ZIP of one disk image and its readme: the readme is unpacked (and
    // listed, tested) after the image's files, into the same place.
    std::vector<VolumeEntry> beside = FilesBesideImage(*input, &zip_around);
    source.entries.insert(source.entries.end(), beside.begin(), beside.end());
  }
  if (options.print) return PrintMembers(options, source, out, err);
  const std::string heading = (source.volume ? "Disk: " : "Archive: ") + options.file;
  MemberFilter filter(options.names);
  ProgressLine progress(says, progress_columns);
  switch (options.verb) {
    case 'l':
      PrintLine(out, heading);
      if (source.volume) return ListVolume(source.entries, filter, out);
      return ListMembers(ListArchive(**input, *source.format), filter, out);
    case 't':
      if (!options.quiet) PrintLine(out, heading);
      if (source.volume) {
        return TestVolume(source.entries, filter, options.quiet, progress, BaseName(options.file), out);
      }
      return TestArchive(**input, ListArchive(**input, *source.format), /*keep_folders=*/true,
                         BaseName(options.file), out, &filter, options.quiet, &progress);
    default:
      return Extract(options, heading, source, out, err, answers, progress_columns);
  }
}

}  // namespace cmd
