// The members a command line picks out of an archive or a volume by name:
// name patterns as the DOS unpackers took them after the archive
// ("PKUNZIP GAME.ZIP *.DOC", "LHA x GAME.LZH *.TXT"), and as the front end
// takes them ("diskmenu-cmd x GAME.ZIP README.DOC '*.TXT'").
//
// A pattern is matched case-blind. A bare name ("*.TXT") is matched
// against the member's file name in any folder; one with a folder
// ("DOCS\*.TXT", or "docs/*.txt") against the member's whole path, one
// name at a time. A name of the 8.3 form is matched with the DOS rules
// (name and extension are fields of 8 and 3 characters, '*' fills the
// rest of its field, '?' is any character or the end of its field); a
// longer name, which DOS could not hold, with '*' as any run and '?' as
// any one character. "*" and "*.*" pick every member.
//
// Differs from DOS: "*" alone is every member (as a shell user means it),
// not only the names without an extension.
#ifndef DISKMENU_ARCHIVE_MEMBER_FILTER_H_
#define DISKMENU_ARCHIVE_MEMBER_FILTER_H_

#include <string>
#include <string_view>
#include <vector>

namespace archives {

class MemberFilter {
 public:
  // No patterns: every member is picked.
  MemberFilter() = default;
  // The patterns as typed (CP437 bytes on the DOS side, the host's
  // UTF-8 names converted to CP437 on the front end's).
  explicit MemberFilter(std::vector<std::string> patterns);

  // Whether the filter picks everything.
  bool all() const { return patterns_.empty(); }
  // Whether the member stored as `path` (CP437, '\' or '/' between
  // folders) is picked; a folder entry never is (when anything is
  // filtered, the folders of the files picked are made with them). Each
  // pattern that picks something is marked.
  bool Picks(std::string_view path, bool is_folder = false);
  // The patterns that picked nothing so far, as typed.
  std::vector<std::string> Unmatched() const;

 private:
  struct Pattern {
    std::string typed;
    std::vector<std::string> names;  // upper case, outermost first
    bool everything = false;         // "*" or "*.*"
    bool matched = false;
  };
  std::vector<Pattern> patterns_;
};

// Whether one name (no folders) matches one pattern by the rules above.
bool MemberNameMatches(std::string_view pattern, std::string_view name);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_MEMBER_FILTER_H_
