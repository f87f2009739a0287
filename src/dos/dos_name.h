// The DOS view of host names: 8.3 names in upper case, CP437 bytes.
//
// A host entry whose name is a valid DOS name (1-8 characters, an optional
// dot and 1-3 characters, all DOS-legal) is seen under that name in upper
// case. Any other entry (long name, several dots, characters DOS does not
// allow or CP437 cannot show) is seen under a generated short name
// BASE~N.EXT. The numbers are handed out in the sorted order of the host
// names, so the same directory contents always give the same short names.
// When two host names differ only in case, the first in sorted order keeps
// the plain name and the others get short names, so no two entries of a
// directory share a DOS name.
//
// Wildcards follow the DOS rules: the name and the extension are separate
// fields of 8 and 3 characters; '*' fills the rest of its field with '?',
// and '?' matches any character or the end of its field.
#ifndef DISKMENU_DOS_DOS_NAME_H_
#define DISKMENU_DOS_DOS_NAME_H_

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/fs_beneath.h"

namespace dos {

// A byte that may stand in a DOS name (letters of either case).
bool IsDosNameChar(unsigned char c);
// 1-8 DOS-legal bytes, optionally a dot and 1-3 more (either case).
bool IsValidDosName(std::string_view cp437);

// A typed name longer than 8.3 cut the way DOS cuts it: the part before the
// dot to 8 characters, the extension to 3 ("ABCDEFGHIJKL" becomes
// "ABCDEFGH", "SHAREWARE.TEXT" "SHAREWAR.TEX"). nullopt when the name fits
// already or is no name DOS would cut (wildcards, several dots, nothing
// before the dot, "." and "..").
std::optional<std::string> CutToDosName(std::string_view typed);

// A host name (UTF-8) in CP437, when it is valid UTF-8 and every character
// has a CP437 code; nullopt otherwise.
std::optional<std::string> HostNameToCp437(std::string_view host_name);
// A CP437 name as the host name that holds it (UTF-8).
std::string Cp437ToHostName(std::string_view cp437);

struct DosEntry {
  std::string name;       // DOS name, CP437, upper case: "README.DOC"
  std::string host_name;  // the entry's name on the host
  host::EntryKind kind = host::EntryKind::kOther;
  bool hidden = false;
};

// The DOS view of a directory's entries, sorted by DOS name (bytes compared
// as unsigned values).
std::vector<DosEntry> DosView(const std::vector<host::DirEntry>& entries);

// Gives the generated short names of one folder in a single pass: it keeps,
// for each cut stem and extension a name can take, the next number not
// tried yet, so a folder of thousands of look-alike names costs no more
// than one of different names.
class ShortNamer {
 public:
  // The short name for a host name, the first free one in `taken` (which
  // it is then added to).
  std::string Next(std::string_view host_name, std::unordered_set<std::string>& taken);

 private:
  std::map<std::string, long> next_;
  // By a base's first 6 characters and its extension: the number of digits
  // of the first class of theirs that is not full.
  std::map<std::string, std::size_t> first_open_;
  std::string key_;  // the class looked up, kept to spare an allocation a name
};

// The DOS view of one folder that grows as entries are made in it: built
// once from the folder's entries (the names DosView gives), then each entry
// added gets its own name when that is a free DOS name, otherwise the next
// free short name. The names already given never change. Find and Add take
// the same time however many entries the folder holds (they are indexed by
// host name, DOS name and host name in upper case), so an extraction of
// tens of thousands of members stays linear.
class FolderView {
 public:
  explicit FolderView(const std::vector<host::DirEntry>& entries);
  FolderView(const FolderView&) = delete;
  FolderView& operator=(const FolderView&) = delete;
  // Sorted by DOS name, as DosView gives them.
  const std::vector<DosEntry>& entries() const;
  // The entry a typed component names, as FindComponent finds it.
  const DosEntry* Find(std::string_view component) const;
  // The entry a host name (UTF-8) answers to the same way: that host name,
  // else the first in DOS order whose host name equals it without regard
  // to case or whose DOS name is its CP437 form in upper case. A name
  // CP437 cannot show is matched by host name only.
  const DosEntry* FindHostName(std::string_view host_name) const;
  // A new host entry of the folder; its DOS view.
  DosEntry Add(const host::DirEntry& entry);

 private:
  friend std::vector<DosEntry> DosView(const std::vector<host::DirEntry>& entries);
  // The places in all_ in DOS order.
  std::vector<std::size_t> DosOrderOfAll() const;
  // The name a host name gives in its own right (a valid DOS name, in upper
  // case), taken for it now; nullopt when it gives none or it is taken.
  std::optional<std::string> Claim(std::string_view host_name);
  // Makes the entry found by its names.
  void Index(const DosEntry& entry) const;
  // The entry of that host name, else the first in DOS order of that DOS
  // name (when dos_key has one) or of that host name in upper case.
  const DosEntry* Lookup(const std::string& host_name,
                         const std::optional<std::string>& dos_key) const;

  std::unordered_set<std::string> taken_;
  ShortNamer namer_;
  std::deque<DosEntry> all_;  // in the order named; the indexes point here
  // Built at the first Find (a view that is only listed needs none).
  mutable bool indexed_ = false;
  // What each name answers to: the entry of that host name, of that DOS
  // name, and of that host name in upper case (one key usually serves all
  // three, so a name costs one node and one look-up).
  struct Matches {
    const DosEntry* host = nullptr;
    const DosEntry* dos = nullptr;
    const DosEntry* folded = nullptr;
  };
  mutable std::unordered_map<std::string, Matches> index_;
  mutable std::vector<DosEntry> sorted_;
  mutable bool sorted_valid_ = false;
};

// Whether a DOS name matches a pattern (letters compared without regard to
// case).
bool MatchesPattern(std::string_view pattern, std::string_view dos_name);

// The entry that a typed path component (CP437) names: the one whose host
// name is exactly the component wins; otherwise the first, in DOS order,
// whose DOS name or host name equals it without regard to case. Null when
// none does.
const DosEntry* FindComponent(const std::vector<DosEntry>& view,
                              std::string_view component);

}  // namespace dos

#endif  // DISKMENU_DOS_DOS_NAME_H_
