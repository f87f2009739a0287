#include "dos/dos_name.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"
#include "base/cp437.h"

namespace dos {
namespace {

constexpr std::string_view kLegalPunctuation = "!#$%&'()-@^_`{}~";

// The legal characters of part of a host name for a generated short name,
// in upper case, `limit` of them at most: characters without a CP437 code,
// illegal ones and dots are dropped.
std::string ShortNameChars(std::string_view part, std::size_t limit) {
  std::string out;
  std::size_t i = 0;
  while (i < part.size() && out.size() < limit) {
    const unsigned char byte = static_cast<unsigned char>(part[i]);
    if (byte < 0x80) {  // ASCII, most names: no decoding
      ++i;
      if (IsDosNameChar(byte)) out += base::AsciiUpper(static_cast<char>(byte));
      continue;
    }
    const base::Utf8Decoded d = base::DecodeUtf8(part.substr(i));
    if (d.kind != base::Utf8Decoded::kCharacter) {
      ++i;
      continue;
    }
    i += d.length;
    auto code = base::Cp437FromUnicode(d.code_point);
    if (code && IsDosNameChar(*code)) out += static_cast<char>(*code);
  }
  return out;
}

// The stem and extension a generated short name is made of: the legal
// characters of the host name, split at its last dot (a hidden entry's
// leading dots are not part of its name), the stem without dots ("_" when
// none is left) and cut to 6, the most a generated name keeps of it, the
// extension cut to 3. Dots are kept one for one by the choice of legal
// characters, so the name is split at its own last dot.
std::pair<std::string, std::string> ShortNameParts(std::string_view host_name) {
  const std::size_t first = host_name.find_first_not_of('.');
  const std::string_view name =
      first == std::string_view::npos ? std::string_view() : host_name.substr(first);
  const std::size_t dot = name.rfind('.');
  std::string base = ShortNameChars(name.substr(0, dot), 6);
  std::string ext = dot == std::string_view::npos ? std::string()
                                                  : ShortNameChars(name.substr(dot + 1), 3);
  if (base.empty()) base = "_";
  return {base, ext};
}

// Bytes compared as unsigned values: std::string's own order (memcmp).
bool DosOrder(const std::string& a, const std::string& b) { return a.compare(b) < 0; }

// The places 0 .. count-1 in the byte order of the names at them
// (name_of(place)). Each name's first 8 bytes, read as one big-endian
// number, decide most comparisons of a large folder without touching the
// strings; equal ones are told apart by the whole names.
template <typename NameOf>
std::vector<std::size_t> PlacesInNameOrder(std::size_t count, NameOf name_of) {
  struct Place {
    std::uint64_t head;
    std::size_t at;
  };
  std::vector<Place> places(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& name = name_of(i);
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      head = head << 8 | (k < name.size() ? static_cast<unsigned char>(name[k]) : 0u);
    }
    places[i] = {head, i};
  }
  std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
    if (a.head != b.head) return a.head < b.head;
    return DosOrder(name_of(a.at), name_of(b.at));
  });
  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = places[i].at;
  return order;
}

}  // namespace

// A generated name is BASE~N.EXT with BASE cut to leave room for "~N"; the
// first N whose name no entry holds yet is taken. The names a number of d
// digits can give depend only on the cut stem, the extension and d, so the
// numbers below the one given last for that class are all taken already
// (names are never given back): the search resumes there instead of at 1,
// and at the first class of the stem and extension that is not full.
std::string ShortNamer::Next(std::string_view host_name, std::unordered_set<std::string>& taken) {
  auto [base, ext] = ShortNameParts(host_name);
  // Every stem is a prefix of the base's first 6 characters, so names that
  // share those and the extension go through the same classes: the ones
  // found full for one of them are full for all, and are skipped.
  key_.assign(std::string_view(base).substr(0, 6));
  key_ += '\0';
  key_ += ext;
  auto open = first_open_.find(key_);
  if (open == first_open_.end()) open = first_open_.emplace(key_, 1).first;
  std::size_t& first_digits = open->second;
  long first = 1;  // the smallest number of d digits
  for (std::size_t d = 1; d < first_digits; ++d) first *= 10;
  std::string name;
  for (std::size_t digits = first_digits;; ++digits, first *= 10) {
    const std::string_view stem =
        std::string_view(base).substr(0, 8 - std::min<std::size_t>(digits + 1, 7));
    key_.assign(stem);
    key_ += '\0';
    key_ += ext;
    key_ += '\0';
    key_ += static_cast<char>('0' + digits);
    auto it = next_.find(key_);
    if (it == next_.end()) it = next_.emplace(key_, 0).first;
    long& next = it->second;
    if (next < first) next = first;
    for (; next < first * 10; ++next) {
      name.assign(stem);
      name += '~';
      name += std::to_string(next);
      if (!ext.empty()) {
        name += '.';
        name += ext;
      }
      if (taken.insert(name).second) {
        ++next;
        return name;
      }
    }
    first_digits = digits + 1;  // this class is full
  }
}

FolderView::FolderView(const std::vector<host::DirEntry>& entries) {
  taken_.reserve(entries.size());
  std::vector<const host::DirEntry*> sorted;
  sorted.reserve(entries.size());
  for (std::size_t i : PlacesInNameOrder(entries.size(),
                                         [&](std::size_t i) -> const std::string& {
                                           return entries[i].name;
                                         })) {
    sorted.push_back(&entries[i]);
  }
  std::vector<const host::DirEntry*> short_named;
  std::vector<const host::DirEntry*> unnamed;
  // Valid names first, so a generated name never takes one that a host
  // entry holds in its own right; then the short names a volume keeps for
  // long names (a CD's primary names), which a catalogue written for the
  // disk uses.
  for (const host::DirEntry* entry : sorted) {
    if (std::optional<std::string> name = Claim(entry->name)) {
      all_.push_back({std::move(*name), entry->name, entry->kind, entry->hidden});
    } else {
      (entry->short_name.empty() ? unnamed : short_named).push_back(entry);
    }
  }
  for (const host::DirEntry* entry : short_named) {
    if (std::optional<std::string> name = Claim(entry->short_name)) {
      all_.push_back({std::move(*name), entry->name, entry->kind, entry->hidden});
    } else {
      unnamed.push_back(entry);
    }
  }
  for (const host::DirEntry* entry : unnamed) {
    all_.push_back({namer_.Next(entry->name, taken_), entry->name, entry->kind, entry->hidden});
  }
}

std::optional<std::string> FolderView::Claim(std::string_view host_name) {
  // No DOS name is longer than 12 characters, each 3 bytes of UTF-8 at most.
  if (host_name.size() > 36) return std::nullopt;
  std::string name;
  if (std::all_of(host_name.begin(), host_name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    if (!IsValidDosName(host_name)) return std::nullopt;  // ASCII is its own CP437
    name = base::AsciiUpper(host_name);
  } else {
    std::optional<std::string> cp437 = HostNameToCp437(host_name);
    if (!cp437 || !IsValidDosName(*cp437)) return std::nullopt;
    name = base::AsciiUpper(*cp437);
  }
  if (!taken_.insert(name).second) return std::nullopt;
  return name;
}

void FolderView::Index(const DosEntry& entry) const {
  // Of two entries that answer to one name, the first in DOS order wins.
  auto keep = [&](const DosEntry*& slot) {
    if (slot == nullptr || DosOrder(entry.name, slot->name)) slot = &entry;
  };
  // References to the map's values stay valid as it grows.
  Matches& host = index_[entry.host_name];
  keep(host.host);
  Matches& dos = entry.name == entry.host_name ? host : index_[entry.name];
  keep(dos.dos);
  const std::string folded = base::AsciiUpper(entry.host_name);
  Matches& by_folded = folded == entry.host_name ? host : folded == entry.name ? dos : index_[folded];
  keep(by_folded.folded);
}

std::vector<std::size_t> FolderView::DosOrderOfAll() const {
  // The places are sorted rather than the entries: a folder of thousands
  // moves no strings while it is sorted.
  // Often they are named in DOS order already (names valid in their own
  // right, or numbered in the order of their host names): one look says so.
  bool in_order = true;
  for (std::size_t i = 1; i < all_.size() && in_order; ++i) {
    in_order = DosOrder(all_[i - 1].name, all_[i].name);
  }
  if (in_order) {
    std::vector<std::size_t> order(all_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    return order;
  }
  return PlacesInNameOrder(all_.size(), [&](std::size_t i) -> const std::string& {
    return all_[i].name;
  });
}

const std::vector<DosEntry>& FolderView::entries() const {
  if (!sorted_valid_) {
    sorted_.clear();
    sorted_.reserve(all_.size());
    for (std::size_t i : DosOrderOfAll()) sorted_.push_back(all_[i]);
    sorted_valid_ = true;
  }
  return sorted_;
}

const DosEntry* FolderView::Find(std::string_view component) const {
  return Lookup(Cp437ToHostName(component), base::AsciiUpper(component));
}

const DosEntry* FolderView::FindHostName(std::string_view host_name) const {
  std::optional<std::string> dos_key = HostNameToCp437(host_name);
  if (dos_key) *dos_key = base::AsciiUpper(*dos_key);
  return Lookup(std::string(host_name), dos_key);
}

const DosEntry* FolderView::Lookup(const std::string& host_name,
                                   const std::optional<std::string>& dos_key) const {
  if (!indexed_) {
    for (const DosEntry& entry : all_) Index(entry);
    indexed_ = true;
  }
  auto matches = [&](const std::string& key) -> const Matches* {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second;
  };
  const Matches* host = matches(host_name);
  if (host != nullptr && host->host != nullptr) return host->host;
  // The first in DOS order whose DOS name or host name equals it without
  // regard to case.
  const Matches* dos = !dos_key ? nullptr : *dos_key == host_name ? host : matches(*dos_key);
  const std::string folded_key = base::AsciiUpper(host_name);
  const Matches* folded = folded_key == host_name ? host
                          : dos_key && folded_key == *dos_key ? dos
                                                              : matches(folded_key);
  const DosEntry* found = nullptr;
  for (const DosEntry* candidate : {dos ? dos->dos : nullptr, folded ? folded->folded : nullptr}) {
    if (candidate != nullptr && (found == nullptr || DosOrder(candidate->name, found->name))) {
      found = candidate;
    }
  }
  return found;
}

DosEntry FolderView::Add(const host::DirEntry& entry) {
  DosEntry added{"", entry.name, entry.kind, entry.hidden};
  std::optional<std::string> own = Claim(entry.name);
  added.name = own ? *own : namer_.Next(entry.name, taken_);
  all_.push_back(added);
  if (indexed_) Index(all_.back());
  sorted_valid_ = false;
  return added;
}

namespace {

// A pattern or name as the 11 characters of its two fields, blank-padded;
// '*' fills the rest of its field with '?'.
std::string Fields(std::string_view text) {
  std::string fields(11, ' ');
  std::size_t dot = text.find('.');
  std::string_view name = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view()
                                                        : text.substr(dot + 1);
  if (std::size_t stop = ext.find('.'); stop != std::string_view::npos) {
    ext = ext.substr(0, stop);
  }
  auto fill = [&](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        for (std::size_t k = i; k < width; ++k) fields[at + k] = '?';
        return;
      }
      fields[at + i] = base::AsciiUpper(part[i]);
    }
  };
  fill(name, 0, 8);
  fill(ext, 8, 3);
  return fields;
}

}  // namespace

std::optional<std::string> CutToDosName(std::string_view typed) {
  if (typed.find_first_of("*?") != std::string_view::npos) return std::nullopt;
  const std::size_t dot = typed.find('.');
  if (dot == 0 || (dot != std::string_view::npos &&
                   typed.find('.', dot + 1) != std::string_view::npos)) {
    return std::nullopt;
  }
  std::string_view base = typed.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : typed.substr(dot + 1);
  if (base.size() <= 8 && ext.size() <= 3) return std::nullopt;
  std::string cut(base.substr(0, 8));
  if (dot != std::string_view::npos) {
    cut += '.';
    cut += ext.substr(0, 3);
  }
  return cut;
}

bool IsDosNameChar(unsigned char c) {
  if (c >= 128) return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return true;
  }
  return c != 0 && kLegalPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsValidDosName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  auto legal = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(),
                       [](char c) { return IsDosNameChar(static_cast<unsigned char>(c)); });
  };
  return legal(base) && legal(ext);
}

std::optional<std::string> HostNameToCp437(std::string_view host_name) {
  if (std::all_of(host_name.begin(), host_name.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(host_name);  // ASCII: the same bytes
  }
  std::string out;
  std::size_t i = 0;
  while (i < host_name.size()) {
    const base::Utf8Decoded d = base::DecodeUtf8(host_name.substr(i));
    if (d.kind != base::Utf8Decoded::kCharacter) return std::nullopt;
    i += d.length;
    auto code = base::Cp437FromUnicode(d.code_point);
    if (!code) return std::nullopt;
    out += static_cast<char>(*code);
  }
  return out;
}

std::string Cp437ToHostName(std::string_view cp437) { return base::Cp437ToUtf8(cp437); }

std::vector<DosEntry> DosView(const std::vector<host::DirEntry>& entries) {
  // The view is not kept: its entries are moved out rather than copied.
  FolderView view(entries);
  std::vector<DosEntry> sorted;
  sorted.reserve(view.all_.size());
  for (std::size_t i : view.DosOrderOfAll()) sorted.push_back(std::move(view.all_[i]));
  return sorted;
}

bool MatchesPattern(std::string_view pattern, std::string_view dos_name) {
  std::string want = Fields(pattern);
  std::string have = Fields(dos_name);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] != '?' && want[i] != have[i]) return false;
  }
  return true;
}

const DosEntry* FindComponent(const std::vector<DosEntry>& view,
                              std::string_view component) {
  std::string host_name = Cp437ToHostName(component);
  for (const DosEntry& entry : view) {
    if (entry.host_name == host_name) return &entry;
  }
  std::string upper = base::AsciiUpper(component);
  for (const DosEntry& entry : view) {
    if (entry.name == upper || base::EqualsIgnoringAsciiCase(entry.host_name, host_name)) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace dos
