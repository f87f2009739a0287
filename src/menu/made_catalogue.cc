#include "menu/made_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/ascii.h"
#include "base/dos_time.h"
#include "base/text.h"
#include "archive/archive_formats.h"
#include "archive/archive_listing.h"
#include "dos/dos_name.h"
#include "menu/zip_peek.h"

namespace menu {
namespace {

constexpr std::size_t kNameColumn = 13;
constexpr std::size_t kMaxDizBytes = 64 * 1024;
constexpr std::size_t kMaxDizLines = 10;           // FILE_ID.DIZ holds ten at most
constexpr std::size_t kMaxListBytes = 256 * 1024;  // of a FILES.BBS or DESCRIPT.ION
constexpr char kEndMark = 26;

bool EndsWith(std::string_view name, std::string_view ending) {
  return name.size() > ending.size() && base::AsciiUpper(name).ends_with(ending);
}

bool Blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string::npos; }

std::string TrimLeft(std::string_view line) {
  std::size_t start = line.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string() : std::string(line.substr(start));
}

std::optional<std::string> ReadSmallFile(const volume::Volume& v, const std::string& path,
                                         std::size_t limit) {
  base::Result<std::unique_ptr<volume::File>> opened = v.Open(path);
  if (!opened.ok()) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>((*opened)->size(), limit)),
                    '\0');
  base::Result<std::size_t> got = (*opened)->ReadAt(0, bytes.data(), bytes.size());
  if (!got.ok()) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

// The descriptions of a FILES.BBS ("NAME.EXT  text") or DESCRIPT.ION
// ("NAME.EXT text", a name with blanks in quotes), by upper-case name.
// Lines that begin with a blank go on a description in some boards' lists:
// only the first line is taken.
void ReadDescriptionList(std::string_view bytes, std::map<std::string, std::string>& out) {
  for (const std::string& line : TextLines(bytes)) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
    std::string name;
    std::size_t rest = 0;
    if (line[0] == '"') {
      std::size_t close = line.find('"', 1);
      if (close == std::string::npos) continue;
      name = line.substr(1, close - 1);
      rest = close + 1;
    } else {
      rest = std::min(line.find_first_of(" \t"), line.size());
      name = line.substr(0, rest);
    }
    std::string description = TrimLeft(std::string_view(line).substr(rest));
    if (!description.empty()) out.emplace(base::AsciiUpper(name), description);
  }
}

struct Description {
  std::vector<std::string> lines;  // the first, then the ones below it
  std::string source;              // what it came from, for the title
};

// The date of a file as the volume keeps it (local time), "1993-04-05";
// "" when it keeps none.
std::string FileDate(const volume::Volume& v, const std::string& path) {
  const base::Result<std::int64_t> mtime = v.ModifiedTime(path);
  return mtime.ok() ? base::LocalDateTimeText(*mtime).substr(0, 10) : std::string();
}

// The first non-blank line of a DIZ's text and the ones below it (ten at
// most); none when it holds only blanks.
std::vector<std::string> DizLines(std::string_view text) {
  std::vector<std::string> lines = TextLines(text);
  auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return !Blank(l); });
  if (first == lines.end()) return {};
  lines.erase(lines.begin(), first);
  while (!lines.empty() && Blank(lines.back())) lines.pop_back();
  if (lines.size() > kMaxDizLines) lines.resize(kMaxDizLines);
  lines[0] = TrimLeft(lines[0]);
  return lines;
}

std::string SizeAndDate(const std::string& size, std::uint32_t newest) {
  return newest != 0 ? size + "  " + DosDateText(static_cast<std::uint16_t>(newest >> 16)) : size;
}

// A ZIP described from a peek at its directory (zip_peek.h): its DIZ read
// straight from its member; without them its size and date: its own date
// on the disk, else the date of the newest of the members seen (a
// directory of more than some hundreds is read only in part). nullopt when
// the file is no ZIP that a peek reads: the extractors' listing decides.
Description DescribePeek(const ZipPeek* peek, const std::string& size,
                        const std::function<const std::string&()>& date_of);

std::optional<Description> DescribeZip(std::shared_ptr<volume::File> file, const std::string& size,
                                       const std::function<const std::string&()>& date_of) {
  const std::optional<ZipPeek> peek = PeekZip(std::move(file));
  if (!peek) return std::nullopt;
  return DescribePeek(&*peek, size, date_of);
}

// A ZIP described from a peek at it.
Description DescribePeek(const ZipPeek* peek, const std::string& size,
                        const std::function<const std::string&()>& date_of) {
  for (std::string_view diz : {"FILE_ID.DIZ", "DESC.SDI"}) {
    for (const zip::ZipMember& m : peek->members) {
      if (m.is_folder() || base::AsciiUpper(m.cp437_name()) != diz) continue;
      const std::optional<std::string> text = ReadPeekedMember(*peek, m, kMaxDizBytes);
      std::vector<std::string> lines = text ? DizLines(*text) : std::vector<std::string>();
      if (!lines.empty()) return Description{lines, std::string(diz)};
      break;
    }
  }
  for (const std::string& line : TextLines(peek->comment)) {
    if (!Blank(line)) return Description{{TrimLeft(line)}, "the ZIP comment"};
  }
  if (const std::string& date = date_of(); !date.empty()) {
    return Description{{size + "  " + date}, ""};
  }
  std::uint32_t newest = 0;
  for (const zip::ZipMember& m : peek->members) {
    newest = std::max(newest, static_cast<std::uint32_t>(m.dos_date) << 16 | m.dos_time);
  }
  return Description{{SizeAndDate(size, newest)}, ""};
}

// The description an archive carries, or the size and date of any file:
// its own date on the disk, else (for an archive) its newest member's.
// `peek`, when given, is one taken of the file (a ZIP) already.
Description Describe(const volume::Volume& v, const std::string& path, const dos::DosEntry& entry,
                     const ZipPeek* peek) {
  std::optional<std::string> date;
  const std::function<const std::string&()> date_of = [&]() -> const std::string& {
    if (!date) date = FileDate(v, path);
    return *date;
  };
  if (peek != nullptr) {
    return DescribePeek(peek, std::to_string(peek->input->size()) + " bytes", date_of);
  }
  // The path came from the folder's listing: opened without a walk that
  // reads each link on the way first; a link (followed when it stays
  // inside) takes the full walk.
  base::Result<std::unique_ptr<volume::File>> opened = v.OpenListed(path);
  if (!opened.ok()) opened = v.Open(path);
  if (!opened.ok()) return {{"(cannot be read)"}, ""};
  // The date is looked up only when a line shows it: most archives are
  // described by their DIZ.
  const std::string size = std::to_string((*opened)->size()) + " bytes";
  auto size_and_date = [&] { return date_of().empty() ? size : size + "  " + date_of(); };
  const bool archive_name = archives::FormatOfFileName(entry.name) != nullptr;
  if (!archive_name && !EndsWith(entry.name, ".EXE") && !EndsWith(entry.name, ".COM")) {
    return {{size_and_date()}, ""};
  }
  // A ZIP, or a self-extractor that may be one.
  if (!archive_name || EndsWith(entry.name, ".ZIP")) {
    if (std::optional<Description> quick = DescribeZip(std::move(*opened), size, date_of)) {
      return *quick;
    }
    opened = v.Open(path);
    if (!opened.ok()) return {{"(cannot be read)"}, ""};
  }
  archives::ArchiveListing listing = archives::ListArchive(**opened);
  volume::File& file = **opened;
  if (listing.format == nullptr) {
    return {{archive_name ? "(damaged archive)" : size_and_date()}, ""};
  }
  for (std::string_view diz : {"FILE_ID.DIZ", "DESC.SDI"}) {
    std::optional<std::size_t> member = archives::FindMember(listing, diz);
    if (!member) continue;
    archives::MemberBytes text = archives::ReadMember(file, listing, *member, kMaxDizBytes);
    std::vector<std::string> lines = DizLines(text.bytes);
    if (lines.empty()) continue;
    return {lines, std::string(diz)};
  }
  for (const std::string& line : TextLines(listing.comment)) {
    if (!Blank(line)) return {{TrimLeft(line)}, "the ZIP comment"};
  }
  if (!listing.damage.empty()) return {{"(damaged archive)"}, ""};
  if (!date_of().empty()) return {{size_and_date()}, ""};
  std::uint32_t newest = 0;
  for (const archives::ListedMember& m : listing.members) {
    newest = std::max(newest, static_cast<std::uint32_t>(m.dos_date) << 16 | m.dos_time);
  }
  return {{SizeAndDate(size, newest)}, ""};
}

std::string Padded(std::string name) {
  name.resize(std::max(kNameColumn, name.size() + 1), ' ');
  return name;
}

bool HoldsFiles(const volume::Volume& v, const std::string& relative) {
  std::vector<host::DirEntry> entries;
  if (!v.List(relative, entries).ok()) return false;
  return std::any_of(entries.begin(), entries.end(), [](const host::DirEntry& e) {
    return e.kind == host::EntryKind::kFile && !e.hidden;
  });
}

}  // namespace

std::vector<std::string> TextLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(kEndMark));
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(at, end - at));
    if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n') ++end;
    at = end + 1;
  }
  return lines;
}

std::string DosDateText(std::uint16_t dos_date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", 1980u + (dos_date >> 9),
                (dos_date >> 5) & 15u, dos_date & 31u);
  return text;
}

bool IsInstallableName(std::string_view dos_name) {
  return archives::FormatOfFileName(base::AsciiUpper(dos_name)) != nullptr ||
         EndsWith(dos_name, ".EXE") || EndsWith(dos_name, ".COM") || EndsWith(dos_name, ".BAT");
}

bool IsFolderLine(std::string_view line) {
  return !line.empty() && line[0] != ' ' && line.back() == '\\' &&
         line.find(' ') == std::string_view::npos;
}

std::vector<std::string> MakeCatalogue(const volume::Volume& v, const std::string& relative,
                                       const std::string& disk_name, std::size_t max_lines,
                                       const std::vector<dos::DosEntry>* given,
                                       const ZipPeeks* peeks) {
  std::vector<dos::DosEntry> own;
  if (given == nullptr) {
    std::vector<host::DirEntry> entries;
    if (!v.List(relative, entries).ok()) return {};
    own = dos::DosView(entries);
  }
  const std::vector<dos::DosEntry>& view = given != nullptr ? *given : own;
  auto path_of = [&](const dos::DosEntry& e) {
    return relative.empty() ? e.host_name : relative + "/" + e.host_name;
  };
  std::vector<const dos::DosEntry*> files, folders;
  bool installable = false;
  std::map<std::string, std::string> listed;
  std::vector<std::string> sources;
  for (const dos::DosEntry& e : view) {
    if (e.hidden) continue;
    if (e.kind == host::EntryKind::kDirectory) folders.push_back(&e);
    if (e.kind != host::EntryKind::kFile) continue;
    files.push_back(&e);
    installable = installable || IsInstallableName(e.name);
  }
  if (!installable) return {};
  // The board lists first: their lines win over what the archives say.
  for (std::string_view list : {"FILES.BBS", "DESCRIPT.ION"}) {
    for (const dos::DosEntry* e : files) {
      if (e->name != list) continue;
      if (std::optional<std::string> bytes = ReadSmallFile(v, path_of(*e), kMaxListBytes)) {
        const std::size_t before = listed.size();
        ReadDescriptionList(*bytes, listed);
        if (listed.size() > before) sources.emplace_back(list);
      }
    }
  }
  std::vector<std::string> lines(1);
  for (const dos::DosEntry* e : folders) {
    if (HoldsFiles(v, path_of(*e))) lines.push_back(e->name + "\\");
  }
  for (const dos::DosEntry* e : files) {
    if (lines.size() >= max_lines) break;  // no line past the table is read
    auto it = listed.find(e->name);
    if (it == listed.end()) it = listed.find(base::AsciiUpper(e->host_name));
    Description d = it != listed.end() ? Description{{it->second}, ""} : Describe(v, path_of(*e), *e,
                                            peeks != nullptr ? peeks->Find(path_of(*e)) : nullptr);
    if (!d.source.empty() && std::find(sources.begin(), sources.end(), d.source) == sources.end()) {
      sources.push_back(d.source);
    }
    lines.push_back(base::Left(Padded(e->name) + d.lines[0], base::kMaxTextLength));
    for (std::size_t i = 1; i < d.lines.size(); ++i) {
      lines.push_back(base::Left(std::string(kNameColumn, ' ') + d.lines[i], base::kMaxTextLength));
    }
  }
  std::string title = " Files on " + disk_name + " (no -DIRLIST";
  for (std::size_t i = 0; i < sources.size(); ++i) {
    title += (i == 0 ? "; descriptions from " : ", ") + sources[i];
  }
  lines[0] = title + ")";
  return lines;
}

}  // namespace menu
