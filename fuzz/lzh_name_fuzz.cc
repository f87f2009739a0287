// The raw LZH header name reader and the member name checks over any
// bytes: no crash, and an accepted name never climbs out or is absolute.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/lzh_archive.h"
#include "archive/member_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  std::string name = archives::RawLzhName(raw).value_or(std::string(raw));
  archives::MemberName member;
  if (!archives::CheckMemberName(name, false, true, member).empty()) return 0;
  for (const std::string& dir : member.dirs) {
    if (dir.empty() || dir == ".." || dir == "." || dir.find('/') != std::string::npos) std::abort();
  }
  if (member.file == ".." || member.file.find('/') != std::string::npos) std::abort();
  return 0;
}
