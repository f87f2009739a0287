// Any bytes as the names of a folder's files, one a line: each name's place
// in a disk set is read, then the files are made in a scratch folder and
// the set of the first is gathered. A name may fall in no set, but a set
// must start with the disk asked for, hold each file once, hold only files
// of the folder whose names read as the same set, and stay within its
// bound.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "volume/disk_set.h"

namespace {

void CheckNumber(std::string_view name) {
  std::optional<volume::DiskNumber> number = volume::DiskNumberOf(name);
  if (!number) return;
  // The set's name is the name with its number put as one '#'.
  if (number->set.find('#') == std::string::npos || number->set.size() > name.size()) std::abort();
  if (number->number > 9999) std::abort();
  if (name.substr(0, number->shown.size()) != number->shown) std::abort();
}

// A scratch folder made once; its files are removed after every input.
const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "disk-set-fuzz.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  for (std::size_t at = 0; at <= bytes.size() && names.size() < 40;) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    names.emplace_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& name : names) CheckNumber(name);

  // The names a folder can hold, made as files.
  const std::string& folder = Folder();
  std::set<std::string> made;
  for (const std::string& name : names) {
    if (name.empty() || name == "." || name == ".." || name.size() > 200 ||
        name.find('/') != std::string::npos || name.find('\0') != std::string::npos) {
      continue;
    }
    if (std::ofstream(folder + "/" + name).good()) made.insert(name);
  }
  if (!made.empty()) {
    const std::string first = folder + "/" + *made.begin();
    const std::vector<std::string> set = volume::DiskSetOf(first);
    if (set.empty() || set.front() != first || set.size() > 32) std::abort();
    if (set.size() > 1) {
      const std::string own = volume::DiskNumberOf(*made.begin())->set;
      std::set<std::string> seen;
      for (const std::string& path : set) {
        const std::string name = path.substr(folder.size() + 1);
        if (path.compare(0, folder.size() + 1, folder + "/") != 0 || !made.contains(name) ||
            !seen.insert(name).second || volume::DiskNumberOf(name)->set != own) {
          std::abort();
        }
      }
    }
  }
  for (const std::string& name : made) unlink((folder + "/" + name).c_str());
  return 0;
}
