#include "volume/iso_extensions.h"

#include "base/little_endian.h"
#include "base/utf8.h"
#include "volume/iso_time.h"

namespace volume {
namespace {

// A record whose entries chain more continuation areas than this is
// damaged (a real one needs one or two for a long name).
constexpr int kMaxContinuations = 16;
// Rock Ridge names are host file names: Linux allows 255 bytes.
constexpr std::size_t kMaxNameBytes = 1024;

constexpr unsigned char kNmContinues = 0x01;
constexpr unsigned char kNmCurrent = 0x02;
constexpr unsigned char kNmParent = 0x04;

// Walks the entries of one system use area; appends the continuation area
// an entry CE names to `next` (empty when there is none).
void ReadEntries(std::string_view area, RockRidge& out, bool& name_done,
                 std::string& next_area, const ContinuationReader& read) {
  std::size_t at = 0;
  while (at + 4 <= area.size()) {
    const std::string_view signature = area.substr(at, 2);
    const std::size_t length = static_cast<unsigned char>(area[at + 2]);
    if (length < 4 || at + length > area.size()) return;
    const std::string_view entry = area.substr(at, length);
    at += length;
    if (signature == "ST") return;
    if (signature == "CE" && length >= 28) {
      next_area.clear();
      if (!read(base::LoadLe32(entry, 4), base::LoadLe32(entry, 12), base::LoadLe32(entry, 20),
                next_area)) {
        next_area.clear();
      }
    } else if (signature == "NM" && length >= 5 && !name_done) {
      const auto flags = static_cast<unsigned char>(entry[4]);
      if (flags & (kNmCurrent | kNmParent)) continue;
      out.name.append(entry.substr(5));
      if (out.name.size() > kMaxNameBytes) out.name.resize(kMaxNameBytes);
      if (!(flags & kNmContinues)) name_done = true;
    } else if (signature == "RE") {
      out.relocated = true;
    } else if (signature == "CL" && length >= 12) {
      out.child_link = base::LoadLe32(entry, 4);
    } else if (signature == "TF") {
      if (std::optional<std::int64_t> modified = TfModifiedTime(entry)) out.modified = modified;
    }
  }
}

}  // namespace

std::optional<std::size_t> SharingProtocolSkip(std::string_view root_system_use) {
  if (root_system_use.size() < 7 || root_system_use.substr(0, 2) != "SP" ||
      static_cast<unsigned char>(root_system_use[2]) < 7 ||
      static_cast<unsigned char>(root_system_use[4]) != 0xBE ||
      static_cast<unsigned char>(root_system_use[5]) != 0xEF) {
    return std::nullopt;
  }
  return static_cast<unsigned char>(root_system_use[6]);
}

RockRidge ReadRockRidge(std::string_view system_use, const ContinuationReader& read) {
  RockRidge out;
  bool name_done = false;
  std::string area(system_use);
  for (int hops = 0; !area.empty() && hops <= kMaxContinuations; ++hops) {
    std::string next;
    ReadEntries(area, out, name_done, next, read);
    area = std::move(next);
  }
  return out;
}

bool IsJolietDescriptor(std::string_view descriptor) {
  if (descriptor.size() < 91) return false;
  const std::string_view escape = descriptor.substr(88, 3);
  return escape == "%/@" || escape == "%/C" || escape == "%/E";
}

std::string JolietName(std::string_view identifier) {
  if (identifier.size() % 2 != 0) return "";
  std::string out;
  for (std::size_t i = 0; i + 1 < identifier.size(); i += 2) {
    char32_t unit = static_cast<char32_t>(static_cast<unsigned char>(identifier[i]) << 8 |
                                          static_cast<unsigned char>(identifier[i + 1]));
    if (unit == ';') break;  // the version number follows
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < identifier.size()) {
      char32_t low = static_cast<char32_t>(static_cast<unsigned char>(identifier[i + 2]) << 8 |
                                           static_cast<unsigned char>(identifier[i + 3]));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // A lone surrogate stands for no character: U+FFFD in its place.
    if (unit >= 0xD800 && unit <= 0xDFFF) unit = 0xFFFD;
    base::AppendUtf8(unit, out);
  }
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

bool UsableLongName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace volume
