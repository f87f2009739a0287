#include "cmd/archive_volumes.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "archive/archive_report.h"
#include "archive/arj.h"
#include "archive/zip/zip_reader.h"
#include "base/ascii.h"
#include "base/cp437.h"
#include "base/little_endian.h"
#include "base/volume_chain.h"
#include "host/fs_beneath.h"
#include "volume/disk_set.h"

namespace cmd {

using archives::AnswerSource;
using archives::ArchiveFormat;
using archives::ArjArchive;
using archives::FindArjArchive;
using archives::PrintLine;
using archives::ReadArjArchive;
using archives::kArjVolume;
namespace {

// Volumes of one archive at most: ARJ numbers them .A01 to .A99.
constexpr unsigned kMaxVolumes = 99;

// A file of a volume opened for this run, the volume kept open with it.
class KeptFile final : public base::ArchiveInput {
 public:
  KeptFile(std::shared_ptr<const volume::Volume> volume, std::unique_ptr<volume::File> file)
      : volume_(std::move(volume)), file_(std::move(file)) {}
  std::uint64_t size() const override { return file_->size(); }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    return file_->ReadAt(offset, buffer, n);
  }

 private:
  std::shared_ptr<const volume::Volume> volume_;
  std::unique_ptr<volume::File> file_;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where a name's ending (".ARJ") begins, npos when it has none.
std::size_t EndingAt(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  const std::size_t slash = name.find_last_of("/\\:");
  return dot == std::string::npos || (slash != std::string::npos && dot < slash) ? std::string::npos
                                                                               : dot;
}
std::string Stem(const std::string& name) { return name.substr(0, EndingAt(name)); }
std::string Ending(const std::string& name) {
  const std::size_t at = EndingAt(name);
  return at == std::string::npos ? "" : name.substr(at);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

// The file named `name` (without regard to case) in `folder` of `disk`.
std::shared_ptr<base::ArchiveInput> OpenIn(const std::shared_ptr<const volume::Volume>& disk,
                                           const std::string& folder, const std::string& name) {
  std::vector<host::DirEntry> entries;
  if (!disk->List(folder, entries).ok()) return nullptr;
  const std::string wanted = base::AsciiUpper(name);
  for (const host::DirEntry& entry : entries) {
    if (entry.kind != host::EntryKind::kFile || base::AsciiUpper(entry.name) != wanted) continue;
    base::Result<std::unique_ptr<volume::File>> file = disk->Open(Join(folder, entry.name));
    if (file.ok()) return std::make_shared<KeptFile>(disk, std::move(*file));
  }
  return nullptr;
}

std::shared_ptr<const volume::Volume> OpenDisk(const std::string& path) {
  if (host::IsDirectory(path)) return volume::OpenHostFolder(path);
  base::Result<std::unique_ptr<volume::Volume>> disk = volume::OpenVolumeFile(path);
  if (!disk.ok()) return nullptr;
  return std::move(*disk);
}

// The volume named `name`: beside the archive, else on the set's other
// disks (in the archive's folder, then in the root).
std::shared_ptr<base::ArchiveInput> Look(const VolumePlaces& places, const std::string& name) {
  if (places.own != nullptr) {
    if (auto found = OpenIn(places.own, places.folder, name)) return found;
  }
  for (const std::string& path : places.other_disks) {
    std::shared_ptr<const volume::Volume> disk = OpenDisk(path);
    if (disk == nullptr) continue;
    if (auto found = OpenIn(disk, places.folder, name)) return found;
    if (!places.folder.empty()) {
      if (auto found = OpenIn(disk, "", name)) return found;
    }
  }
  return nullptr;
}

// Asks for the disk that holds `name` until it is found or the user stops
// (Esc, or the end of the answers).
std::shared_ptr<base::ArchiveInput> AskFor(const VolumePlaces& places, const std::string& name,
                                           AnswerSource& answers, std::ostream& out) {
  for (;;) {
    out << "Insert the disk with " << base::Cp437ToUtf8(name)
        << " and press Enter (Esc to stop) " << std::flush;
    std::optional<std::string> answer = answers.ReadLine();
    // On a terminal each answer is one key: Enter looks again, Esc or
    // Ctrl-C stops, any other key is passed over.
    while (answer && answers.OneKey() && *answer != "\r" && *answer != "\n" &&
           *answer != "\x1b" && *answer != "\x03") {
      answer = answers.ReadLine();
    }
    out << "\n" << std::flush;
    if (!answer || answer->find_first_of("\x1b\x03") != std::string::npos) return nullptr;
    if (auto found = Look(places, name)) return found;
    PrintLine(out, base::Cp437ToUtf8(name) + " is not there.");
  }
}

// Whether an ARJ volume says another follows it.
bool ArjContinues(base::ArchiveInput& input) {
  ArjArchive archive;
  const archives::ReadStatus read = ReadArjArchive(input, &archive);
  return read.words() != "not an ARJ archive" && (archive.flags & kArjVolume) != 0 &&
         FindArjArchive(input).has_value();
}

// The name of disk `index` (from 1) of a split ZIP named `last`: GAME.Z01.
std::string ZipSplitName(const std::string& last, unsigned index) {
  return ArjVolumeName(last, index, 'Z');
}

// The spanning mark a split or spanned ZIP's first disk opens with.
constexpr std::uint32_t kSpanningMark = 0x08074B50;

// The first disk of a ZIP spanned over the disks of a set, opened from
// that disk (as a set is installed from its first disk): no end record,
// the spanning mark at its start. The file of the same name on each next
// disk of the set follows, up to the one whose end record says it is the
// last; `first` alone when the set does not hold them all.
std::shared_ptr<base::ArchiveInput> FollowSpannedFromItsFirstDisk(
    const std::string& own, std::shared_ptr<base::ArchiveInput> first,
    const VolumePlaces& places) {
  std::string mark;
  if (!base::ReadExact(*first, 0, 4, mark).ok() || base::LoadLe32(mark, 0) != kSpanningMark) {
    return first;
  }
  std::vector<base::VolumeChain::Volume> volumes;
  volumes.push_back({base::Cp437ToUtf8(own) + " (disk 1)", first});
  for (const std::string& path : places.other_disks) {
    std::shared_ptr<const volume::Volume> other = OpenDisk(path);
    std::shared_ptr<base::ArchiveInput> disk =
        other == nullptr ? nullptr : OpenIn(other, places.folder, own);
    if (disk == nullptr && other != nullptr && !places.folder.empty()) disk = OpenIn(other, "", own);
    if (disk == nullptr) return first;
    volumes.push_back(
        {base::Cp437ToUtf8(own) + " (disk " + std::to_string(volumes.size() + 1) + ")", disk});
    const std::uint64_t count = zip::ZipDiskCount(*disk);
    if (count == volumes.size()) return std::make_shared<base::VolumeChain>(std::move(volumes));
    if (count != 0) return first;  // the disks of another archive
  }
  return first;
}

// A ZIP whose end record is on its last disk of several: the disks before
// it, each the split archive's GAME.Z01, GAME.Z02 ... beside it or on the
// set's disks, or a spanned archive's file of the same name on each disk
// of the set in turn; read as one chain, the archive's own file last.
std::shared_ptr<base::ArchiveInput> FollowZipDisks(const std::string& own,
                                                   std::shared_ptr<base::ArchiveInput> last,
                                                   const VolumePlaces& places,
                                                   AnswerSource& answers, std::ostream& out) {
  const std::uint64_t disks = zip::ZipDiskCount(*last);
  if (disks == 0) return FollowSpannedFromItsFirstDisk(own, std::move(last), places);
  if (disks < 2 || disks > kMaxVolumes) return last;
  std::vector<base::VolumeChain::Volume> volumes;
  // A spanned archive's disks are the set's disks up to the archive's own,
  // which is the last of the archive.
  const bool same_name_on_set = places.other_disks.size() + 1 >= disks;
  for (unsigned index = 1; index < disks; ++index) {
    const std::string split = ZipSplitName(own, index);
    std::shared_ptr<base::ArchiveInput> disk = Look(places, split);
    if (disk == nullptr && same_name_on_set) {
      // The set's disks follow the archive's own in a round: disk `index`
      // of the archive is the set's disk that many places before its own.
      const std::size_t at = places.other_disks.size() + index - (disks - 1) - 1;
      std::shared_ptr<const volume::Volume> other = OpenDisk(places.other_disks[at]);
      if (other != nullptr) {
        disk = OpenIn(other, places.folder, own);
        if (disk == nullptr && !places.folder.empty()) disk = OpenIn(other, "", own);
      }
      if (disk != nullptr) {
        volumes.push_back({base::Cp437ToUtf8(own) + " (disk " + std::to_string(index) + ")", disk});
        continue;
      }
    }
    if (disk == nullptr) disk = AskFor(places, split, answers, out);
    if (disk == nullptr) return last;  // read alone, it spans several disks
    volumes.push_back({base::Cp437ToUtf8(split), disk});
  }
  volumes.push_back({base::Cp437ToUtf8(own), std::move(last)});
  return std::make_shared<base::VolumeChain>(std::move(volumes));
}

}  // namespace

VolumePlaces PlacesOfFound(const dos::Drives& drives, const Found& found) {
  VolumePlaces places;
  if (const volume::Volume* own = drives.Volume(found.where.drive); own != nullptr) {
    places.own = std::shared_ptr<const volume::Volume>(own, [](const volume::Volume*) {});
  }
  const std::size_t slash = found.where.relative.rfind('/');
  if (slash != std::string::npos) places.folder = found.where.relative.substr(0, slash);
  const std::string root = drives.Root(found.where.drive);
  if (!root.empty()) {
    std::vector<std::string> set =
        host::IsDirectory(root) ? volume::FolderDiskSetOf(root) : volume::DiskSetOf(root);
    places.other_disks.assign(set.begin() + 1, set.end());
  }
  return places;
}

VolumePlaces PlacesOfHostFile(const std::string& given) {
  VolumePlaces places;
  // Absolute, so that the folder's own name (DISK1) is there to read.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  const std::string path = error ? given : absolute.lexically_normal().string();
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  places.own = volume::OpenHostFolder(folder);
  std::vector<std::string> set = volume::FolderDiskSetOf(folder);
  places.other_disks.assign(set.begin() + 1, set.end());
  return places;
}

std::string ArjVolumeName(const std::string& first, unsigned index, char letter) {
  char ending[8];
  std::snprintf(ending, sizeof ending, ".%c%02u", letter, index % 100);
  return Stem(first) + ending;
}

bool IsZipSplitPart(const std::string& name) {
  const std::string ending = base::AsciiUpper(Ending(name));
  return ending.size() == 4 && ending[1] == 'Z' && IsDigit(ending[2]) && IsDigit(ending[3]);
}

std::shared_ptr<base::ArchiveInput> FollowVolumes(const ArchiveFormat& format,
                                                  const std::string& first_name,
                                                  std::shared_ptr<base::ArchiveInput> first,
                                                  const VolumePlaces& places,
                                                  AnswerSource& answers, std::ostream& out) {
  const std::string own = first_name.substr(first_name.find_last_of("/\\:") + 1);
  if (format.name == "ZIP" && IsZipSplitPart(own)) {
    // The directory of the whole set is on its last disk.
    const std::string last_name = Stem(own) + (own[own.size() - 3] == 'z' ? ".zip" : ".ZIP");
    std::shared_ptr<base::ArchiveInput> last = Look(places, last_name);
    if (last == nullptr) last = AskFor(places, last_name, answers, out);
    if (last == nullptr) {
      PrintLine(out, base::Cp437ToUtf8(own) + " is a disk of a split archive whose directory is on "
                     "its last disk, " + base::Cp437ToUtf8(last_name) + ", which is not there.");
      return first;
    }
    // A ZIP of that name that is not a split archive's last disk is
    // another archive: this disk is read alone.
    if (zip::ZipDiskCount(*last) < 2) {
      PrintLine(out, base::Cp437ToUtf8(own) + " is a disk of a split archive, and " +
                         base::Cp437ToUtf8(last_name) + " beside it is not its last disk.");
      return first;
    }
    return FollowZipDisks(last_name, std::move(last), places, answers, out);
  }
  if (format.name == "ZIP") return FollowZipDisks(own, std::move(first), places, answers, out);
  if (format.name != "ARJ" || !ArjContinues(*first)) return first;
  std::vector<base::VolumeChain::Volume> volumes;
  volumes.push_back({base::Cp437ToUtf8(own), first});
  std::string missing;
  // arj names the volumes after the first with the first letter of its
  // ending (GAME.ARJ, GAME.A01; GAME.EXE, GAME.E01); a set whose first
  // volume had a stub put before it keeps GAME.A01.
  const std::string ending = base::AsciiUpper(Ending(own));
  std::string letters = "A";
  if (ending.size() > 1 && ending[1] >= 'A' && ending[1] <= 'Z' && ending[1] != 'A') {
    letters.insert(letters.begin(), ending[1]);
  }
  // Opened from a later volume (GAME.A03), the ones after it follow.
  unsigned from = 1;
  if (ending.size() == 4 && ending[1] >= 'A' && ending[1] <= 'Z' && IsDigit(ending[2]) &&
      IsDigit(ending[3])) {
    from = static_cast<unsigned>((ending[2] - '0') * 10 + (ending[3] - '0')) + 1;
    letters = ending.substr(1, 1);
  }
  for (unsigned index = from; index <= kMaxVolumes; ++index) {
    std::shared_ptr<base::ArchiveInput> next;
    std::string name;
    for (char letter : letters) {
      name = ArjVolumeName(own, index, letter);
      next = Look(places, name);
      if (next != nullptr) {
        letters.assign(1, letter);  // the set keeps the form it began with
        break;
      }
    }
    if (next == nullptr) {
      name = ArjVolumeName(own, index, letters.front());
      next = AskFor(places, name, answers, out);
    }
    if (next == nullptr) {
      missing = base::Cp437ToUtf8(name);
      break;
    }
    letters.assign(1, name[name.size() - 3]);
    volumes.push_back({base::Cp437ToUtf8(name), next});
    if (!ArjContinues(*next)) break;
  }
  return std::make_shared<base::VolumeChain>(std::move(volumes), std::move(missing));
}

}  // namespace cmd
