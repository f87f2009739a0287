#include "menu/collection.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "base/ascii.h"
#include "dos/dos_name.h"
#include "menu/browser.h"
#include "menu/catalogue.h"
#include "menu/made_catalogue.h"
#include "menu/zip_peek.h"
#include "volume/hard_disk.h"

namespace menu {
namespace {

constexpr std::size_t kNameField = 10;
constexpr std::size_t kCatalogueLook = 4096;  // bytes read for the first line
// How deep, and over how many folders, a sub-folder is searched for disks
// before it is listed as a collection of its own.
constexpr int kMaxDepth = 8;
constexpr int kMaxFoldersSearched = 2000;

struct Entry {
  std::string name;   // DOS name
  std::string shown;  // host name
  std::string host;   // path below the volume's root, as the volume names it
  // Where an image keeps its bytes, and how many (host::DirEntry), or 0.
  std::uint64_t data_at = 0;
  std::uint64_t data_size = 0;
};

struct Listing {
  std::vector<Entry> folders;
  std::vector<Entry> files;
  std::string catalogue;  // host path of the folder's catalogue, or ""
};

// The sub-folders, files and catalogue of a listed folder of a volume.
void LookAt(const volume::Volume& v, const std::string& relative, const ListedFolder& listed,
            Listing& out) {
  // The place of each file's bytes, by host name, where the volume tells it.
  std::unordered_map<std::string, std::pair<std::uint64_t, std::uint64_t>> data;
  for (const host::DirEntry& entry : listed.entries) {
    if (entry.data_at != 0) data.emplace(entry.name, std::pair(entry.data_at, entry.data_size));
  }
  int best = 0;
  for (const dos::DosEntry& entry : listed.view) {
    if (entry.hidden) continue;
    std::string host = relative.empty() ? entry.host_name : relative + "/" + entry.host_name;
    if (entry.kind == host::EntryKind::kDirectory) {
      out.folders.push_back({entry.name, entry.host_name, std::move(host)});
    } else if (entry.kind == host::EntryKind::kFile) {
      if (int rank = CatalogueRank(v, entry.name); rank > best) {
        best = rank;
        out.catalogue = host;
      }
      const auto place = data.empty() ? data.end() : data.find(entry.host_name);
      out.files.push_back({entry.name, entry.host_name, std::move(host),
                           place == data.end() ? 0 : place->second.first,
                           place == data.end() ? 0 : place->second.second});
    }
  }
}

// The same for a folder listed now.
bool Look(const volume::Volume& v, const std::string& relative, Listing& out) {
  ListedFolder listed;
  if (!ListFolder(v, relative, listed)) return false;
  LookAt(v, relative, listed, out);
  return true;
}

// The first non-blank line of catalogue bytes.
std::string FirstLineOf(std::string_view bytes) {
  for (const std::string& line : TextLines(bytes)) {
    if (line.find_first_not_of(" \t") != std::string::npos) return line;
  }
  return "";
}

std::string FirstLine(const volume::Volume& v, const std::string& catalogue) {
  base::Result<std::unique_ptr<volume::File>> opened = v.OpenListed(catalogue);
  if (!opened.ok()) return "";
  std::unique_ptr<volume::File> file = std::move(*opened);
  std::string bytes(kCatalogueLook, '\0');
  base::Result<std::size_t> got = file->ReadAt(0, bytes.data(), bytes.size());
  bytes.resize(got.ok() ? *got : 0);
  return FirstLineOf(bytes);
}

// What the chooser shows for a disk folder without a catalogue: the title
// of the one made for it.
std::string MadeTitle(const std::string& name) { return " Files on " + name + " (no -DIRLIST)"; }

bool IsZipName(std::string_view name) { return base::AsciiUpper(name).ends_with(".ZIP"); }

bool MayBeVolumeFile(std::string_view name) {
  return volume::IsDiskImageName(name) || volume::IsCdImageName(name) || IsZipName(name);
}

// The files of a folder that may be disks: those a CD image's sheet beside
// them names (a CUE's BIN, a CCD's IMG) are part of that disk, not disks.
std::vector<Entry> DiskFiles(const volume::Volume& v, const Listing& folder) {
  std::vector<std::string> companions;
  for (const Entry& file : folder.files) {
    const std::string upper = base::AsciiUpper(file.shown);
    if (!upper.ends_with(".CUE") && !upper.ends_with(".CCD")) continue;
    base::Result<std::unique_ptr<volume::File>> sheet = v.Open(file.host);
    if (!sheet.ok()) continue;
    for (const std::string& name : volume::SheetCompanions(**sheet, file.shown)) {
      companions.push_back(base::AsciiUpper(name));
    }
  }
  std::vector<Entry> files;
  for (const Entry& file : folder.files) {
    if (std::find(companions.begin(), companions.end(), base::AsciiUpper(file.shown)) ==
        companions.end()) {
      files.push_back(file);
    }
  }
  return files;
}

bool EndsWithAny(std::string_view name, std::initializer_list<std::string_view> endings) {
  const std::string upper = base::AsciiUpper(name);
  return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) {
    return upper.size() > e.size() && upper.ends_with(e);
  });
}

// What a peek at a ZIP's first members tells of it as a disk.
enum class ZipVerdict {
  kNoDisk,       // no catalogue at its top among the members seen
  kZippedDisk,   // a catalogue at its top
  kMaybeImage,   // all its members seen: one disk image and text beside it
  kUnknown,      // no peek: open it the full way
};

// The catalogue member of a zipped disk, as its volume's root is found: the
// archive's top level, or its single top folder.
const zip::ZipMember* ZipCatalogue(const ZipPeek& peek) {
  std::string top;  // the single top folder of the members seen, or ""
  bool one_top = true;
  for (const zip::ZipMember& m : peek.members) {
    const std::string name = m.cp437_name();
    const std::size_t slash = name.find_first_of("/\\");
    if (slash == std::string::npos || slash == 0) {
      one_top = false;
      break;
    }
    if (top.empty()) top = name.substr(0, slash);
    if (!base::EqualsIgnoringAsciiCase(top, name.substr(0, slash))) one_top = false;
  }
  for (const zip::ZipMember& m : peek.members) {
    std::string name = m.cp437_name();
    if (one_top && !top.empty()) name = name.substr(top.size() + 1);
    if (!m.is_folder() && base::EqualsIgnoringAsciiCase(name, kCatalogueName)) return &m;
  }
  return nullptr;
}

ZipVerdict JudgeZip(const std::optional<ZipPeek>& peek) {
  if (!peek) return ZipVerdict::kUnknown;
  if (ZipCatalogue(*peek) != nullptr) return ZipVerdict::kZippedDisk;
  if (!peek->complete()) return ZipVerdict::kNoDisk;
  int images = 0;
  for (const zip::ZipMember& m : peek->members) {
    const std::string name = m.cp437_name();
    if (m.is_folder() || name.find_first_of("/\\") != std::string::npos) return ZipVerdict::kNoDisk;
    if (volume::IsDiskImageName(name)) {
      ++images;
    } else if (!EndsWithAny(name, {".TXT", ".NFO", ".DIZ", ".SFV"})) {
      return ZipVerdict::kNoDisk;
    }
  }
  return images == 1 ? ZipVerdict::kMaybeImage : ZipVerdict::kNoDisk;
}

std::optional<ZipPeek> Peek(const volume::Volume& v, const std::string& host) {
  base::Result<std::unique_ptr<volume::File>> bytes = v.OpenListed(host);
  if (!bytes.ok()) return std::nullopt;
  return PeekZip(std::shared_ptr<volume::File>(std::move(*bytes)));
}

// A volume file of a volume, opened the full way.
base::Result<std::unique_ptr<volume::Volume>> OpenVolumeFile(const volume::Volume& v,
                                                             const std::string& host) {
  base::Result<std::unique_ptr<volume::File>> bytes = v.OpenListed(host);
  if (!bytes.ok()) return bytes.status();
  return volume::OpenVolumeImage(std::shared_ptr<volume::File>(std::move(*bytes)),
                                 volume::VolumeFilePlaceIn(v, host));
}

// The first line of a volume file's catalogue: for a zipped disk read from
// the member itself, else from the volume opened.
std::string VolumeFileFirstLine(const volume::Volume& v, const std::string& host) {
  if (IsZipName(host)) {
    const std::optional<ZipPeek> peek = Peek(v, host);
    if (JudgeZip(peek) == ZipVerdict::kZippedDisk) {
      const std::optional<std::string> bytes =
          ReadPeekedMember(*peek, *ZipCatalogue(*peek), kCatalogueLook);
      return bytes ? FirstLineOf(*bytes) : "";
    }
  }
  base::Result<std::unique_ptr<volume::Volume>> disk = OpenVolumeFile(v, host);
  if (!disk.ok()) return "";
  Listing top;
  Look(**disk, "", top);
  return top.catalogue.empty() ? "" : FirstLine(**disk, top.catalogue);
}

// A file of the folder that is a disk: an image, or a ZIP that holds a
// disk with its catalogue or a single image (a ZIP of programs is no disk).
// A ZIP is judged by a peek at its first members; only one that may hold a
// single image, or that a peek cannot read, is opened the full way.
// A ZIP judged no disk by a peek held in memory goes into `keep`, when
// given: the catalogue made for the folder describes it from that peek.
std::optional<DiskFolder> JudgeVolumeFile(const volume::Volume& v, const Entry& file,
                                          ZipPeeks* keep = nullptr) {
  DiskFolder found{file.name, file.name, std::nullopt, DiskFolder::Kind::kVolumeFile, file.shown,
                   file.host};
  if (IsZipName(file.shown)) {
    std::optional<ZipPeek> peek = Peek(v, file.host);
    const ZipVerdict verdict = JudgeZip(peek);
    if (verdict == ZipVerdict::kNoDisk && keep != nullptr && peek) keep->Keep(file.host, *peek);
    switch (verdict) {
      case ZipVerdict::kNoDisk: return std::nullopt;
      case ZipVerdict::kZippedDisk: return found;
      case ZipVerdict::kMaybeImage:
      case ZipVerdict::kUnknown: break;
    }
  }
  base::Result<std::unique_ptr<volume::Volume>> disk = OpenVolumeFile(v, file.host);
  if (!disk.ok()) return std::nullopt;
  Listing top;
  Look(**disk, "", top);
  if ((*disk)->kind() == volume::VolumeKind::kZippedDisk && top.catalogue.empty()) return std::nullopt;
  if (top.catalogue.empty()) found.first_line = "";
  return found;
}

// The volume files of one volume judged so far, by where their bytes lie:
// each is opened and judged once, however many entries name it (a CD image
// whose records all point at one ZIP).
struct Judge {
  explicit Judge(const volume::Volume& volume) : v(volume) {}
  const volume::Volume& v;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::optional<DiskFolder>> judged;
  ZipPeeks* keep = nullptr;  // where the peeks of the ZIPs that are no disks go
};

// JudgeVolumeFile, once for the bytes of each file.
std::optional<DiskFolder> VolumeFileDisk(Judge& judge, const Entry& file) {
  if (!MayBeVolumeFile(file.shown)) return std::nullopt;
  if (file.data_at == 0) return JudgeVolumeFile(judge.v, file, judge.keep);
  const std::pair key(file.data_at, file.data_size);
  auto it = judge.judged.find(key);
  if (it == judge.judged.end()) {
    it = judge.judged.emplace(key, JudgeVolumeFile(judge.v, file, judge.keep)).first;
  }
  if (!it->second) return std::nullopt;
  DiskFolder disk = *it->second;
  disk.name = disk.path = file.name;
  disk.shown = file.shown;
  disk.source = file.host;
  return disk;
}

// Whether a folder is a disk: it holds a catalogue, or archives or
// programs (other than zipped disks) for which one is made on the fly.
bool IsDisk(Judge& judge, const Listing& folder) {
  if (!folder.catalogue.empty()) return true;
  return std::any_of(folder.files.begin(), folder.files.end(), [&](const Entry& file) {
    return IsInstallableName(file.name) && !VolumeFileDisk(judge, file);
  });
}

// Whether a folder holds a disk somewhere below it (within the bounds).
bool HoldsDisks(Judge& judge, const Listing& folder, int depth, int& budget) {
  const volume::Volume& v = judge.v;
  for (const Entry& file : DiskFiles(v, folder)) {
    if (MayBeVolumeFile(file.shown) && VolumeFileDisk(judge, file)) return true;
  }
  if (depth >= kMaxDepth) return false;
  for (const Entry& sub : folder.folders) {
    if (--budget < 0) return false;
    Listing inner;
    if (!Look(v, sub.host, inner)) continue;
    if (IsDisk(judge, inner) || HoldsDisks(judge, inner, depth + 1, budget)) return true;
  }
  return false;
}

// A disk folder's chooser entry: its first line read later from its
// catalogue, or the title of the one made for it.
DiskFolder FolderDisk(const std::string& name, const std::string& path, const std::string& shown,
                      const Listing& listing) {
  DiskFolder disk{name, path, std::nullopt, DiskFolder::Kind::kFolder, shown, listing.catalogue};
  if (listing.catalogue.empty()) disk.first_line = MadeTitle(name);
  return disk;
}

// What the chooser shows for a folder that turned out to hold no disk.
constexpr std::string_view kNoDiskLine = " (no disk in this folder)";

}  // namespace

bool ListFolder(const volume::Volume& volume, const std::string& relative, ListedFolder& out) {
  out.view.clear();
  if (!volume.ListListed(relative, out.entries).ok()) return false;
  out.view = dos::DosView(out.entries);
  return true;
}

void JudgeFolder(const volume::Volume& v, DiskFolder& disk) {
  if (disk.kind != DiskFolder::Kind::kUnjudged) return;
  Listing listing;
  Look(v, disk.source, listing);
  Judge judge(v);
  if (IsDisk(judge, listing)) {
    disk = FolderDisk(disk.name, disk.path, disk.shown, listing);
    return;
  }
  int budget = kMaxFoldersSearched;
  if (HoldsDisks(judge, listing, 1, budget)) {
    disk = {disk.name, disk.path, "", DiskFolder::Kind::kCollection, disk.shown, ""};
  } else {
    disk = {disk.name, disk.path, std::string(kNoDiskLine), DiskFolder::Kind::kNoDisk, disk.shown,
            ""};
  }
}

bool NaturalLess(std::string_view a, std::string_view b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      std::size_t i_end = i, j_end = j;
      while (i_end < a.size() && digit(a[i_end])) ++i_end;
      while (j_end < b.size() && digit(b[j_end])) ++j_end;
      // Leading zeros do not count; then the longer run is the larger.
      std::string_view x = a.substr(i, i_end - i), y = b.substr(j, j_end - j);
      while (x.size() > 1 && x[0] == '0') x.remove_prefix(1);
      while (y.size() > 1 && y[0] == '0') y.remove_prefix(1);
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = i_end;
      j = j_end;
      continue;
    }
    const char x = base::AsciiUpper(a[i]), y = base::AsciiUpper(b[j]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    ++i;
    ++j;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;  // the same but for case or leading zeros: a fixed order
}

namespace {

// A text whose byte order is the natural order of a name: letters in upper
// case, each run of digits as a mark, its length without leading zeros (two
// bytes) and those digits. The mark is a digit itself, so a run sorts
// against any other character as a digit does; two runs compare by length,
// then by digit. Names whose keys are equal differ only in case or leading
// zeros, where NaturalLess compares the bytes.
std::string NaturalKey(std::string_view name) {
  std::string key;
  key.reserve(name.size() + 4);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < name.size();) {
    if (!digit(name[i])) {
      key += base::AsciiUpper(name[i++]);
      continue;
    }
    std::size_t end = i;
    while (end < name.size() && digit(name[end])) ++end;
    while (end - i > 1 && name[i] == '0') ++i;
    const std::size_t length = end - i;
    key += '0';
    key += static_cast<char>(length >> 8 & 0xFF);
    key += static_cast<char>(length & 0xFF);
    key.append(name.substr(i, length));
    i = end;
  }
  return key;
}

}  // namespace

std::vector<DiskFolder> InNaturalOrder(std::vector<DiskFolder> disks) {
  auto before = [](const DiskFolder& a, const DiskFolder& b) {
    if (a.shown != b.shown) return NaturalLess(a.shown, b.shown);
    return a.path < b.path;
  };
  // Often they come in that order already (DISK00001 ... DISK16000): one
  // look says so.
  bool in_order = true;
  for (std::size_t i = 1; i < disks.size() && in_order; ++i) {
    in_order = !before(disks[i], disks[i - 1]);
  }
  if (in_order) return disks;
  // Each key is made once and the places are sorted, not the disks: a
  // chooser of 16,000 disks compares bytes and moves no strings meanwhile.
  // A key's first 16 bytes as two big-endian numbers decide most
  // comparisons; equal ones are told apart by the whole keys.
  struct Place {
    std::uint64_t head[2];
    std::size_t at;
  };
  std::vector<std::string> keys(disks.size());
  std::vector<Place> places(disks.size());
  for (std::size_t i = 0; i < disks.size(); ++i) {
    keys[i] = NaturalKey(disks[i].shown);
    Place& place = places[i];
    place.at = i;
    for (std::size_t half = 0; half < 2; ++half) {
      std::uint64_t head = 0;
      for (std::size_t k = half * 8; k < half * 8 + 8; ++k) {
        head = head << 8 | (k < keys[i].size() ? static_cast<unsigned char>(keys[i][k]) : 0u);
      }
      place.head[half] = head;
    }
  }
  std::sort(places.begin(), places.end(), [&](const Place& p, const Place& q) {
    if (p.head[0] != q.head[0]) return p.head[0] < q.head[0];
    if (p.head[1] != q.head[1]) return p.head[1] < q.head[1];
    const std::size_t x = p.at, y = q.at;
    if (const int by_key = keys[x].compare(keys[y]); by_key != 0) return by_key < 0;
    const DiskFolder& a = disks[x];
    const DiskFolder& b = disks[y];
    if (a.shown != b.shown) return a.shown < b.shown;
    if (a.path != b.path) return a.path < b.path;
    return x < y;  // as found: the sort is stable
  });
  std::vector<std::size_t> order(disks.size());
  for (std::size_t i = 0; i < places.size(); ++i) order[i] = places[i].at;
  // The order applied in place, a cycle at a time: each disk moves once.
  std::vector<bool> placed(disks.size());
  for (std::size_t start = 0; start < disks.size(); ++start) {
    if (placed[start] || order[start] == start) continue;
    DiskFolder held = std::move(disks[start]);
    std::size_t to = start;
    for (std::size_t from = order[to]; from != start; from = order[to]) {
      disks[to] = std::move(disks[from]);
      placed[to] = true;
      to = from;
    }
    disks[to] = std::move(held);
    placed[to] = true;
  }
  return disks;
}

void ScanProgress::operator()(std::size_t found) {
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < std::chrono::milliseconds(500) || now - shown_ < std::chrono::milliseconds(200)) {
    return;
  }
  console_.PutText("Reading disks... " + std::to_string(found) + "   ", 25, 1, 7);
  console_.Refresh();
  shown_ = now;
}

std::vector<DiskFolder> FindDiskFolders(const dos::Drives& drives, const std::string& directory,
                                        const std::function<void(std::size_t)>& looked,
                                        const ListedFolder* listed, ZipPeeks* peeks) {
  dos::Resolved place = drives.Resolve(directory);
  const volume::Volume* v = place.error == 0 ? drives.Volume(place.drive) : nullptr;
  if (v == nullptr || !place.is_directory) return {};
  return FindDiskFoldersIn(*v, place.relative, looked, listed, peeks);
}

std::vector<DiskFolder> FindDiskFoldersIn(const volume::Volume& volume,
                                          const std::string& relative,
                                          const std::function<void(std::size_t)>& looked,
                                          const ListedFolder* listed, ZipPeeks* peeks) {
  std::vector<DiskFolder> disks;
  const volume::Volume* v = &volume;
  Listing level1;
  if (listed != nullptr) {
    LookAt(*v, relative, *listed, level1);
  } else if (!Look(*v, relative, level1)) {
    return disks;
  }
  Judge judge(*v);
  // A hard-disk image of several partitions: one line per partition,
  // named as DOS lettered it, with its FAT type, size and label.
  const std::vector<volume::PartitionLine> partitions =
      relative.empty() ? volume::DescribePartitions(*v) : std::vector<volume::PartitionLine>();
  judge.keep = peeks;  // the files of this folder only
  for (const Entry& file : DiskFiles(*v, level1)) {
    std::optional<DiskFolder> disk = VolumeFileDisk(judge, file);
    if (!disk) continue;
    for (const volume::PartitionLine& partition : partitions) {
      if (partition.file != file.host) continue;
      disk->shown = volume::PartitionName(partition);
      disk->first_line = volume::PartitionSummary(partition);
    }
    disks.push_back(*disk);
    if (looked) looked(disks.size());
  }
  judge.keep = nullptr;
  // A collection of thousands of folders: each is judged when its line is
  // drawn, so its line is there at once and stays, whatever it turns out to be.
  const bool lazily = level1.folders.size() > kJudgedAtOnce;
  if (lazily) disks.reserve(disks.size() + level1.folders.size());
  for (Entry& one : level1.folders) {
    if (lazily) {  // made in place, its names moved in: nothing else needs them
      disks.push_back(DiskFolder{one.name, std::move(one.name), std::nullopt,
                                 DiskFolder::Kind::kUnjudged, std::move(one.shown),
                                 std::move(one.host)});
      continue;
    }
    if (looked) looked(disks.size());
    Listing level2;
    Look(*v, one.host, level2);
    if (IsDisk(judge, level2)) {
      disks.push_back(FolderDisk(one.name, one.name, one.shown, level2));
      continue;
    }
    // Disk folders two levels down are listed here, as \DISKS\DISK001.
    bool flattened = false;
    for (const Entry& two : level2.folders) {
      Listing inner;
      Look(*v, two.host, inner);
      if (!IsDisk(judge, inner)) continue;
      // Named by its path below the collection: Arcade\Disk 1 and
      // Puzzle\Disk 1 are two disks.
      disks.push_back(FolderDisk(two.name, one.name + "\\" + two.name,
                                 one.shown + "\\" + two.shown, inner));
      flattened = true;
    }
    int budget = kMaxFoldersSearched;
    if (!flattened && HoldsDisks(judge, level2, 1, budget)) {
      disks.push_back({one.name, one.name, "", DiskFolder::Kind::kCollection, one.shown, ""});
    }
  }
  return InNaturalOrder(std::move(disks));
}

namespace {

// The widest name column the chooser makes room for, two blanks included.
constexpr std::size_t kMaxNameColumn = 40;

// The name a disk's line shows: its name on the host in CP437 ("disk02",
// "Game (Disk 1 of 2).zip"), as a directory listing shows it, else its DOS
// name; a nested collection ends in "\".
std::string ShownName(const DiskFolder& disk) {
  std::string name = disk.name;
  if (!disk.shown.empty()) {
    if (std::optional<std::string> host = dos::HostNameToCp437(disk.shown)) name = *host;
  }
  if (disk.kind == DiskFolder::Kind::kCollection) name += '\\';
  // A name too long for the column keeps its start and its end, where sets
  // of disks differ ("Star Warden (1993)~(Disk 10 of 10).zip").
  constexpr std::size_t kLongest = kMaxNameColumn - 2;
  if (name.size() > kLongest) {
    const std::size_t head = (kLongest - 1) / 2;
    name = name.substr(0, head) + "~" + name.substr(name.size() - (kLongest - 1 - head));
  }
  return name;
}

// A catalogue's first line as a description: without the blanks before it.
std::string_view Description(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : line.substr(start);
}

}  // namespace

namespace {

// The chooser's lines, each made when it is first asked for: the disks'
// first lines are read a page at a time, from the one asked for on. The
// list of disks is shared with the chooser, never copied; a disk judged or
// described for its line is kept beside it.
class ChooserLines final : public LineSource {
 public:
  ChooserLines(std::shared_ptr<const std::vector<DiskFolder>> disks, std::size_t column,
               const dos::Drives* drives, std::string collection)
      : disks_(std::move(disks)), lines_(disks_->size()), column_(column), drives_(drives),
        collection_(std::move(collection)) {}

  std::string_view Line(int index) const override {
    const std::size_t i = static_cast<std::size_t>(index - 1);
    if (!lines_[i]) ReadAhead(i);
    return *lines_[i];
  }

 private:
  // Makes the lines from i on, a page ahead; the volume is looked up once.
  void ReadAhead(std::size_t i) const {
    const volume::Volume* v = nullptr;
    if (drives_ != nullptr) {
      dos::Resolved place = drives_->Resolve(collection_);
      if (place.error == 0) v = drives_->Volume(place.drive);
    }
    const std::size_t end = std::min(disks_->size(), i + 2 * kPageLines);
    for (std::size_t k = i; k < end; ++k) {
      if (lines_[k]) continue;
      DiskFolder disk = (*disks_)[k];
      if (v != nullptr) JudgeFolder(*v, disk);
      if (!disk.first_line) {
        disk.first_line = v == nullptr || disk.source.empty() ? ""
                          : disk.kind == DiskFolder::Kind::kVolumeFile
                              ? VolumeFileFirstLine(*v, disk.source)
                              : FirstLine(*v, disk.source);
      }
      std::string name = ShownName(disk);
      name.resize(std::max(column_, name.size() + 1), ' ');
      // Cut at the screen's width: the rest would run on into the next row.
      lines_[k] = base::Left(name + std::string(Description(*disk.first_line)), console::kColumns);
    }
  }

  std::shared_ptr<const std::vector<DiskFolder>> disks_;
  mutable std::vector<std::optional<std::string>> lines_;
  std::size_t column_;
  const dos::Drives* drives_;
  std::string collection_;
};

// The chooser's lines over a shared list of disks.
int FillChooserWith(MenuState& state, std::shared_ptr<const std::vector<DiskFolder>> disks,
                    const dos::Drives* drives, const std::string& collection) {
  // One column for the descriptions, after the longest name that fits.
  std::size_t column = kNameField;
  for (const DiskFolder& disk : *disks) {
    column = std::max(column, std::min(ShownName(disk).size() + 2, kMaxNameColumn));
  }
  state.lineCount = static_cast<int>(disks->size());
  state.lines = std::make_shared<ChooserLines>(std::move(disks), column, drives, collection);
  return 0;
}

}  // namespace

int FillChooser(MenuState& state, const std::vector<DiskFolder>& disks, const dos::Drives* drives,
                const std::string& collection) {
  return FillChooserWith(state, std::make_shared<const std::vector<DiskFolder>>(disks), drives,
                         collection);
}

namespace {

// Opens one disk of the chooser and runs its menu (or its own chooser).
// kBack when the user comes back to the chooser; otherwise the program is
// to end, with the disk's ending in `state`.
Flow OpenDisk(MenuState& state, Services& services, const std::string& collection,
              const DiskFolder& disk) {
  std::string base = collection;
  if (base.empty() || base.back() != '\\') base += '\\';
  const std::string path = base + disk.path;
  auto opened = std::make_unique<MenuState>();
  opened->fromChooser = true;
  opened->highlight = state.highlight;
  dos::Drives& drives = services.dos.drives();
  const dos::Resolved place = drives.Resolve(path);
  // A disk of a chooser (a volume file, or a host folder) becomes the
  // drive the collection was on, so that the collection's own folder is
  // no drive while the disk's commands and programs run: they reach the
  // disk, never the disks beside it nor the folder that holds them. On
  // the destination C: the disk takes the first free letter. The chooser
  // puts its table back when the user comes back (RunChooser). A folder
  // inside a volume file (a CD's DISK1) becomes a drive of that folder
  // alone, as a host folder does.
  const bool folder = disk.kind == DiskFolder::Kind::kFolder && place.error == 0;
  if (disk.kind == DiskFolder::Kind::kVolumeFile || (folder && state.chooser)) {
    const char letter = place.drive != 'C' ? place.drive : drives.FreeLetter();
    if (place.error != 0 || letter == 0 || !drives.MapDisk(letter, place.host_path)) {
      return Flow::kBack;
    }
    opened->commandTail = std::string(1, letter) + ":";
    services.dos.SelectDrive(opened->commandTail);
  } else {
    services.dos.ChangeDirectory(path);
    opened->commandTail = state.commandTail;
  }
  if (disk.kind == DiskFolder::Kind::kCollection) {
    opened->diskDirectory = services.dos.CurrentDirectory();
    opened->homeDrive = base::Left(opened->diskDirectory, 2);
    Flow flow = RunChooser(*opened, services,
                           FindDiskFolders(services.dos.drives(), opened->diskDirectory,
                                           ScanProgress(services.console)));
    state.ending = opened->ending;
    return flow;
  }
  std::vector<DiskFolder> inner;
  switch (LoadCatalogue(*opened, services, &inner)) {
    case Flow::kContinue:
      if (BrowseDisk(*opened, services) == Flow::kBack) return Flow::kBack;
      state.ending = opened->ending;  // "e" in the disk leaves the shell there
      return Flow::kEnd;
    case Flow::kOpen: {
      // An image or folder that is a collection itself.
      Flow flow = RunChooser(*opened, services, std::move(inner));
      state.ending = opened->ending;
      return flow;
    }
    default:
      return Flow::kBack;
  }
}

}  // namespace

Flow BrowseDisk(MenuState& disk, Services& services) {
  disk.topLine = 1;
  DrawPage(disk, services.console);
  disk.cursorRow = 1;
  for (;;) {
    const Flow flow = RunBrowser(disk, services);
    if (flow != Flow::kOpen) return flow;
    std::string name(CatalogueLine(disk, disk.selectedLine));
    name.pop_back();  // the "\\" of a folder line
    const DiskFolder folder{name, name, "", DiskFolder::Kind::kFolder, name};
    if (OpenDisk(disk, services, disk.diskDirectory, folder) != Flow::kBack) return Flow::kEnd;
    ReturnToDisk(disk, services.dos);
    DrawPage(disk, services.console);
  }
}

Flow RunChooser(MenuState& state, Services& services, std::vector<DiskFolder> found) {
  const auto shared = std::make_shared<const std::vector<DiskFolder>>(std::move(found));
  const std::vector<DiskFolder>& disks = *shared;
  const std::string collection = state.diskDirectory;
  MenuState chooser;
  chooser.homeDrive = state.homeDrive;
  chooser.highlight = state.highlight;
  chooser.diskDirectory = collection;
  chooser.commandTail = state.commandTail;
  chooser.chooser = true;
  chooser.fromChooser = state.fromChooser;
  const int first = FillChooserWith(chooser, shared, &services.dos.drives(), collection);
  chooser.topLine = 1;
  chooser.cursorRow = 1;
  DrawPage(chooser, services.console);
  for (;;) {
    Flow browsed = RunBrowser(chooser, services);
    if (browsed != Flow::kOpen) return browsed;
    const int index = chooser.selectedLine - 1 + first;
    if (index < 0 || static_cast<std::size_t>(index) >= disks.size() ||
        chooser.selectedLine > chooser.lineCount) {
      continue;  // the count line, or past the last disk
    }
    DiskFolder disk = disks[static_cast<std::size_t>(index)];
    if (disk.kind == DiskFolder::Kind::kUnjudged) {
      const dos::Resolved place = services.dos.drives().Resolve(collection);
      const volume::Volume* v =
          place.error == 0 ? services.dos.drives().Volume(place.drive) : nullptr;
      if (v != nullptr) JudgeFolder(*v, disk);
    }
    if (disk.kind == DiskFolder::Kind::kUnjudged || disk.kind == DiskFolder::Kind::kNoDisk) {
      continue;  // a folder that holds no disk
    }
    const dos::Drives table = services.dos.drives();
    if (OpenDisk(chooser, services, collection, disk) !=
        Flow::kBack) {
      state.ending = chooser.ending;
      return Flow::kEnd;
    }
    // Back to the chooser where it was, its drives as they were.
    services.dos.drives() = table;
    services.dos.SelectDrive(collection);
    services.dos.ChangeDirectory(collection);
    DrawPage(chooser, services.console);
  }
}

}  // namespace menu
