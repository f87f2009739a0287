// Helpers for the volume tests: a scratch folder, the mtools and xorriso
// programs that make images at test time, and byte patches of an image.
#ifndef DISKMENU_TEST_SUPPORT_VOLUME_TEST_UTIL_H_
#define DISKMENU_TEST_SUPPORT_VOLUME_TEST_UTIL_H_

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "test_support/archivers.h"
#include "test_support/files.h"
#include "test_support/scoped_temp_dir.h"
#include "volume/volume.h"

namespace volume {

using Scratch = test_support::ScopedTempDir;

using test_support::HaveProgram;
using test_support::RunQuietly;

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

using test_support::ReadFile;
using test_support::WriteFile;

inline void Poke16(std::string& b, std::size_t at, unsigned v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
inline void Poke32(std::string& b, std::size_t at, std::uint32_t v) {
  Poke16(b, at, v & 0xFFFF);
  Poke16(b, at + 2, v >> 16);
}
inline unsigned Peek16(const std::string& b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// Counts the bytes read through it, to show what an operation reads.
class CountingFile final : public File {
 public:
  explicit CountingFile(std::shared_ptr<File> inner) : inner_(std::move(inner)) {}
  std::uint64_t size() const override { return inner_->size(); }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    base::Result<std::size_t> got = inner_->ReadAt(offset, buffer, n);
    if (got.ok()) read_ += *got;
    return got;
  }
  std::uint64_t read() const { return read_; }

 private:
  std::shared_ptr<File> inner_;
  std::uint64_t read_ = 0;
};

// An opener's result in the form the tests check: the volume, or null with
// *error set to the DOS error.
inline std::unique_ptr<Volume> TakeVolume(base::Result<std::unique_ptr<Volume>> opened,
                                          int* error) {
  *error = opened.error();
  return opened.ok() ? std::move(*opened) : nullptr;
}

// The whole of a volume file, read through the volume.
inline int ReadWhole(const Volume& v, const std::string& relative, std::string& out) {
  base::Result<std::unique_ptr<File>> opened = v.Open(relative);
  if (!opened.ok()) return opened.error();
  std::unique_ptr<File>& file = *opened;
  out.assign(file->size(), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    base::Result<std::size_t> got = file->ReadAt(done, out.data() + done, out.size() - done);
    if (!got.ok()) return got.error();
    if (*got == 0) break;
    done += *got;
  }
  return done == out.size() ? 0 : -1;
}

// Sorted "NAME" (files) and "NAME/" (folders) of a listing; hidden entries
// end in "*" and entries the DOS view never shows are left out.
inline std::vector<std::string> Names(const Volume& v, const std::string& relative) {
  std::vector<host::DirEntry> entries;
  std::vector<std::string> names;
  if (!v.List(relative, entries).ok()) return {"(error)"};
  for (const host::DirEntry& e : entries) {
    if (e.kind == host::EntryKind::kOther) continue;
    names.push_back(e.name + (e.kind == host::EntryKind::kDirectory ? "/" : "") +
                    (e.hidden ? "*" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Sets an environment variable for its lifetime; the old value comes back
// however the test ends.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A CD image built byte by byte, for trees no mastering program makes: a
// primary descriptor at sector 16 (and a Joliet one at 17 when asked for),
// folders whose records are given as stored, and file data.
struct IsoRecord {
  std::string id;  // as stored: "NAME.TXT;1", "DIR", or UCS-2 in a Joliet folder
  std::uint32_t extent = 0;
  std::uint32_t size = 0;
  bool folder = false;
  std::string system_use;  // Rock Ridge entries, as stored
};

class HandIso {
 public:
  static constexpr std::uint32_t kSector = 2048;
  explicit HandIso(std::uint32_t sectors) : bytes_(std::size_t{sectors} * kSector, '\0') {
    Descriptor(16, 1);
    Descriptor(17, 255);
  }
  // Points the primary descriptor's root at a folder put at `extent`.
  void SetRoot(std::uint32_t extent, std::uint32_t size) { RootRecord(16, extent, size); }
  // Adds a Joliet descriptor whose root is the folder at `extent`.
  void SetJolietRoot(std::uint32_t extent, std::uint32_t size) {
    Descriptor(17, 2);
    bytes_.replace(17 * kSector + 88, 3, "%/E");
    RootRecord(17, extent, size);
    Descriptor(18, 255);
  }
  // Writes a folder at `extent`: "." (its system use `dot_use`, where an
  // image's SP entry goes) and "..", then the records, each sector filled
  // as far as whole records go. Returns the folder's size in bytes.
  std::uint32_t PutFolder(std::uint32_t extent, std::uint32_t parent,
                          const std::vector<IsoRecord>& records, const std::string& dot_use = "") {
    std::vector<std::string> stored = {Record({std::string(1, '\0'), extent, 0, true, dot_use}),
                                       Record({std::string(1, '\1'), parent, 0, true, ""})};
    for (const IsoRecord& r : records) stored.push_back(Record(r));
    std::string folder;
    for (const std::string& r : stored) {
      if (folder.size() % kSector + r.size() > kSector) folder.resize((folder.size() / kSector + 1) * kSector, '\0');
      folder += r;
    }
    folder.resize((folder.size() + kSector - 1) / kSector * kSector, '\0');
    const auto size = static_cast<std::uint32_t>(folder.size());
    Both32(folder, 10, size);  // the "." record gives the folder's size
    Put(extent, folder);
    return size;
  }
  void Put(std::uint32_t extent, const std::string& data) {
    if (bytes_.size() < std::size_t{extent} * kSector + data.size()) {
      bytes_.resize((std::size_t{extent} * kSector + data.size() + kSector - 1) / kSector * kSector, '\0');
    }
    bytes_.replace(std::size_t{extent} * kSector, data.size(), data);
  }
  const std::string& bytes() const { return bytes_; }

  static std::string Ucs2(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string(1, '\0') + c;
    return out;
  }
  // The SP entry that announces Rock Ridge, for the root's "." record.
  static std::string SharingProtocol() { return std::string("SP\x07\x01\xBE\xEF\x00", 7); }

 private:
  static void Both32(std::string& b, std::size_t at, std::uint32_t v) {
    Poke32(b, at, v);
    for (int i = 0; i < 4; ++i) b[at + 4 + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
  }
  static std::string Record(const IsoRecord& r) {
    std::string rec(33, '\0');
    Both32(rec, 2, r.extent);
    Both32(rec, 10, r.size);
    rec[25] = r.folder ? '\x02' : '\0';
    rec[28] = '\x01';  // volume sequence number
    rec[32] = static_cast<char>(r.id.size());
    rec += r.id;
    if (r.id.size() % 2 == 0) rec += '\0';
    rec += r.system_use;
    if (rec.size() % 2 != 0) rec += '\0';
    rec[0] = static_cast<char>(rec.size());
    return rec;
  }
  void Descriptor(std::size_t sector, int type) {
    std::string d(kSector, '\0');
    d[0] = static_cast<char>(type);
    d.replace(1, 5, "CD001");
    d[6] = '\x01';
    Poke16(d, 128, kSector);
    d[130] = static_cast<char>(kSector >> 8);
    d[131] = static_cast<char>(kSector & 0xFF);
    bytes_.replace(sector * kSector, kSector, d);
  }
  void RootRecord(std::size_t sector, std::uint32_t extent, std::uint32_t size) {
    const std::string root = Record({std::string(1, '\0'), extent, size, true, ""});
    bytes_.replace(sector * kSector + 156, root.size(), root);
  }
  std::string bytes_;
};
// The kinds of volume the tests of dates make from one folder, each with
// the tool that writes that kind, keeping the files' modification times in
// its own form.
enum class DatedKind {
  kFolder,         // the folder itself: the host's modification times
  kFatImage,       // mcopy -m: each entry's DOS date and time, local time
  kIsoRecord,      // genisoimage, no Rock Ridge: the records' dates, made
                   // in a zone of its own (an offset from UTC in each)
  kIsoRockRidge,   // xorriso: Rock Ridge TF beside the records' dates; the
                   // records' dates are changed afterwards, so only TF is right
  kZipTimestamp,   // zip in a zone of its own: DOS times that are wrong
                   // here beside the extended timestamp (extra field 5455h)
  kZipDosTime,     // zip -X: the DOS date and time alone, local time
};

struct DatedCase {
  const char* name;
  DatedKind kind;
  const char* tool;  // the program it needs, "" for none
};
inline constexpr DatedCase kDatedCases[] = {
    {"host folder", DatedKind::kFolder, ""},
    {"FAT image", DatedKind::kFatImage, "mcopy"},
    {"ISO 9660 records", DatedKind::kIsoRecord, "genisoimage"},
    {"Rock Ridge TF", DatedKind::kIsoRockRidge, "xorriso"},
    {"zipped disk, extended timestamp", DatedKind::kZipTimestamp, "zip"},
    {"zipped disk, DOS time", DatedKind::kZipDosTime, "zip"},
};

// A zone that is nobody's: 7 h 30 min west of UTC.
inline constexpr char kOtherZone[] = "ODD+7:30";

// Makes the volume of `kind` holding the files of `folder` (file names in
// its top level only, 8.3 upper case) as the file `stem` with the ending of
// its kind (.IMG, .ISO, .ZIP); for kFolder, the folder itself. The path to
// open as the drive, or "" when the tool failed.
inline std::string MakeDatedVolume(DatedKind kind, const std::string& folder,
                                   const std::string& stem) {
  const std::string out = stem + (kind == DatedKind::kFatImage                         ? ".IMG"
                                  : kind == DatedKind::kIsoRecord ||
                                          kind == DatedKind::kIsoRockRidge ? ".ISO"
                                                                           : ".ZIP");
  const std::string from = Quote(folder), to = Quote(out);
  const std::string other = std::string("TZ=") + kOtherZone + " ";
  switch (kind) {
    case DatedKind::kFolder:
      return folder;
    case DatedKind::kFatImage:
      return RunQuietly("mformat -C -i " + to + " -f 1440 :: && mcopy -m -i " + to + " " + from +
                        "/* ::")
                 ? out
                 : "";
    case DatedKind::kIsoRecord:
      return RunQuietly(other + "genisoimage -quiet -o " + to + " " + from) ? out : "";
    case DatedKind::kIsoRockRidge: {
      if (!RunQuietly("xorriso -as mkisofs -o " + to + " " + from)) return "";
      // Every file record's date becomes 2001-02-03 04:05:06 UTC.
      std::string image = ReadFile(out).value_or("");
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string id = entry.path().filename().string() + ";1";
        const std::size_t at = image.find(id);
        if (at == std::string::npos || at < 33) return "";
        image.replace(at - 33 + 18, 7, std::string("\x65\x02\x03\x04\x05\x06\x00", 7));
      }
      WriteFile(out, image);
      return out;
    }
    case DatedKind::kZipTimestamp:
      return RunQuietly("cd " + from + " && " + other + "zip -q " + to + " *") ? out : "";
    case DatedKind::kZipDosTime:
      return RunQuietly("cd " + from + " && zip -q -X " + to + " *") ? out : "";
  }
  return "";
}

}  // namespace volume

#endif  // DISKMENU_TEST_SUPPORT_VOLUME_TEST_UTIL_H_
