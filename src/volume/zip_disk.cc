#include "volume/zip_disk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/ascii.h"
#include "base/dos_time.h"
#include "base/error_code.h"
#include "base/cp437.h"
#include "host/spill_file.h"
#include "volume/image_tree.h"
#include "archive/zip/zip_reader.h"

namespace volume {
namespace {

constexpr std::size_t kWindow = 1u << 20;

// One folder or file of the archive's tree; node 0 is the top level.
struct Node {
  std::string name;  // one path component, CP437
  bool directory = true;
  int member = -1;   // the file's member
  std::vector<std::size_t> children;
};

// A member of a later method (Deflate64, BZip2, LZMA), decoded from its
// start into a window: those decoders do not go on from where they
// stopped, so a read outside the window decodes again from the start.
class DecodedFile final : public File {
 public:
  DecodedFile(std::shared_ptr<File> archive, zip::ZipMember member)
      : archive_(std::move(archive)), member_(std::move(member)) {}
  std::uint64_t size() const override { return member_.size; }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    if (offset >= member_.size) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, member_.size - offset));
    if (offset < start_ || offset + n > start_ + window_.size()) {
      if (base::Status filled = Fill(offset, std::max(n, kWindow)); !filled.ok()) return filled;
    }
    std::memcpy(buffer, window_.data() + (offset - start_), n);
    return n;
  }

 private:
  // Decodes from the member's start, keeping [offset, offset + length).
  base::Status Fill(std::uint64_t offset, std::size_t length) {
    window_.clear();
    start_ = offset;
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, member_.size - offset));
    std::uint64_t at = 0;
    bool full = false;
    base::DecodeStatus decoded =
        zip::DecodeZipMember(*archive_, member_, [&](std::string_view piece) {
          std::uint64_t end = at + piece.size();
          if (end > offset && at < offset + length) {
            std::size_t from = static_cast<std::size_t>(offset > at ? offset - at : 0);
            std::size_t take = std::min(piece.size() - from, length - window_.size());
            window_.append(piece.data() + from, take);
          }
          at = end;
          full = window_.size() == length && offset + length < member_.size;
          return !full;  // the rest is decoded again when it is asked for
        });
    if (!full && (!decoded.ok() || window_.size() != length)) {
      window_.clear();
      return base::Status::Error(kReadFault);
    }
    return {};
  }

  std::shared_ptr<File> archive_;
  zip::ZipMember member_;
  std::uint64_t start_ = 0;
  std::string window_;
};

// A deflated, shrunk, reduced or imploded member read forward (Stream:
// InflatedMember or ExpandedMember): the decoder goes on from where the
// last read left it, one piece at a time, so a read far ahead (an
// archive's end record, read first) decodes up to it in flat memory, and
// reading a member from start to end decodes it once. The most recent 1 MB
// or more (at least the last read) is held. A member larger than that is
// also kept, as it is decoded, in a spill file, so a read before the bytes
// held (a local header after the directory at the end) reads the spill file
// instead of decoding from the start again; without a spill file (the
// temporary folder refuses one, or is full) such a read starts the decoder
// again from the member's start.
template <typename Stream>
class ForwardFile final : public File {
 public:
  ForwardFile(std::shared_ptr<File> archive, zip::ZipMember member)
      : archive_(std::move(archive)), member_(std::move(member)) {}
  std::uint64_t size() const override { return member_.size; }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    if (offset >= member_.size) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, member_.size - offset));
    if (!stream_ || (offset < start_ && !spill_)) Restart();
    while (offset + n > start_ + window_.size()) {
      if (base::Status more = Decode(); !more.ok()) return more;
      Trim(offset);
    }
    if (offset < start_) {
      if (spill_ && spill_->ReadAt(offset, buffer, n).ok()) return n;
      // The spill file failed: the decoder alone from now on.
      spill_failed_ = true;
      stream_.reset();
      return ReadAt(offset, buffer, n);
    }
    std::memcpy(buffer, window_.data() + (offset - start_), n);
    return n;
  }

 private:
  static constexpr std::size_t kPiece = 64 * 1024;

  void Restart() {
    stream_ = std::make_unique<Stream>(*archive_, member_);
    start_ = 0;
    window_.clear();
    spill_.reset();
    if (member_.size > 2 * kWindow && !spill_failed_) {
      base::Result<std::unique_ptr<host::SpillFile>> made = host::SpillFile::Create();
      if (made.ok()) spill_ = std::move(*made);
    }
  }
  // Decodes one piece more; a damaged member reads as damaged, and a
  // later read starts again.
  base::Status Decode() {
    const std::uint64_t end = start_ + window_.size();
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, member_.size - end));
    const std::size_t held = window_.size();
    window_.resize(held + want);
    std::size_t got = 0;
    const base::DecodeStatus decoded = stream_->Read(window_.data() + held, want, &got);
    window_.resize(held + got);
    if (!decoded.ok() || got == 0) {
      stream_.reset();
      window_.clear();
      return base::Status::Error(kReadFault);
    }
    // The spill file holds every byte decoded; one that cannot take more
    // is given up.
    if (spill_ && !spill_->Append(std::string_view(window_).substr(held)).ok()) {
      spill_.reset();
      spill_failed_ = true;
    }
    return {};
  }
  // Drops what lies before the last kWindow bytes, never the bytes from
  // `needed` on; only once twice that is held, so each byte moves once.
  void Trim(std::uint64_t needed) {
    if (window_.size() <= 2 * kWindow) return;
    const std::size_t drop = static_cast<std::size_t>(std::min<std::uint64_t>(
        window_.size() - kWindow, needed - std::min(needed, start_)));
    window_.erase(0, drop);
    start_ += drop;
  }

  std::shared_ptr<File> archive_;
  zip::ZipMember member_;
  std::unique_ptr<Stream> stream_;
  std::unique_ptr<host::SpillFile> spill_;  // every byte decoded, or null
  bool spill_failed_ = false;               // then none is made again
  std::uint64_t start_ = 0;  // offset of window_[0]; the window ends where the stream is
  std::string window_;
};

class ZipDisk final : public ImageTree {
 public:
  ZipDisk(std::shared_ptr<File> archive, std::vector<zip::ZipMember> members,
          std::vector<Node> nodes, std::size_t root)
      : archive_(std::move(archive)), members_(std::move(members)),
        nodes_(std::move(nodes)), root_(root) {}
  VolumeKind kind() const override { return VolumeKind::kZippedDisk; }

 protected:
  ImageEntry Root() const override {
    ImageEntry root;
    root.directory = true;
    root.location = root_;
    return root;
  }
  base::Status ReadFolder(const ImageEntry& folder,
                          std::vector<ImageEntry>& entries) const override {
    entries.clear();
    for (std::size_t child : nodes_[folder.location].children) {
      const Node& node = nodes_[child];
      ImageEntry entry;
      entry.name = base::Cp437ToUtf8(node.name);
      entry.directory = node.directory;
      entry.location = child;
      if (!node.directory) {
        const zip::ZipMember& m = members_[static_cast<std::size_t>(node.member)];
        entry.size = m.size;
        entry.hidden = (m.external_attributes & 0x06) != 0 && (m.version_made_by >> 8) == 0;
        entry.mtime = m.unix_mtime ? *m.unix_mtime : base::UnixTimeFromDos(m.dos_date, m.dos_time);
      }
      entries.push_back(std::move(entry));
    }
    return {};
  }
  base::Result<std::unique_ptr<File>> OpenEntry(const ImageEntry& entry) const override {
    const zip::ZipMember& m = members_[static_cast<std::size_t>(nodes_[entry.location].member)];
    if (!m.problem.empty() || m.encrypted()) return base::Status::Error(kReadFault);
    if (m.method == 0) {
      if (m.packed_size != m.size || m.data_offset + m.size > archive_->size()) {
        return base::Status::Error(kReadFault);
      }
      return std::unique_ptr<File>(std::make_unique<RangeFile>(archive_, m.data_offset, m.size));
    }
    if (m.method == 8) {
      return std::unique_ptr<File>(std::make_unique<ForwardFile<zip::InflatedMember>>(archive_, m));
    }
    if (m.method >= 1 && m.method <= 6) {
      return std::unique_ptr<File>(std::make_unique<ForwardFile<zip::ExpandedMember>>(archive_, m));
    }
    return std::unique_ptr<File>(std::make_unique<DecodedFile>(archive_, m));
  }

 private:
  std::shared_ptr<File> archive_;
  std::vector<zip::ZipMember> members_;
  std::vector<Node> nodes_;
  std::size_t root_;
};

// The folders and files of the archive's tree as they are made, found by
// (parent, kind, name in upper case) in one step, so the tree of tens of
// thousands of members is built in one pass.
class TreeBuilder {
 public:
  TreeBuilder() : nodes_(1) {}
  // The child of a folder by name (as stored, without regard to case),
  // made when it is not there yet.
  std::size_t Child(std::size_t parent, const std::string& name, bool directory) {
    std::string key = std::to_string(parent);
    key += directory ? '/' : ':';
    key += base::AsciiUpper(name);
    auto [it, added] = index_.emplace(std::move(key), nodes_.size());
    if (added) {
      Node node;
      node.name = name;
      node.directory = directory;
      nodes_.push_back(std::move(node));
      nodes_[parent].children.push_back(it->second);
    }
    return it->second;
  }
  std::vector<Node>& nodes() { return nodes_; }

 private:
  std::vector<Node> nodes_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

base::Result<std::unique_ptr<Volume>> OpenZipDisk(std::shared_ptr<File> archive) {
  std::vector<zip::ZipMember> members;
  std::string reason;
  if (!zip::ReadZipDirectory(*archive, members, &reason)) {
    return base::Status::Error(kNotAVolume);
  }
  TreeBuilder tree;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const zip::ZipMember& m = members[i];
    if (m.is_special()) continue;
    std::vector<std::string> parts;
    std::string part;
    bool unsafe = false;
    // Names made on Unix in UTF-8 become the CP437 names DOS holds.
    for (char c : m.cp437_name() + "/") {
      if (c == '/' || c == '\\') {
        if (part == "..") unsafe = true;
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
      } else {
        part += c;
      }
    }
    if (unsafe || parts.empty() || (parts[0].size() >= 2 && parts[0][1] == ':')) continue;
    std::size_t at = 0;
    for (std::size_t p = 0; p + 1 < parts.size(); ++p) at = tree.Child(at, parts[p], true);
    if (m.is_folder()) {
      tree.Child(at, parts.back(), true);
    } else {
      std::size_t file = tree.Child(at, parts.back(), false);
      tree.nodes()[file].member = static_cast<int>(i);
    }
  }
  std::vector<Node> nodes = std::move(tree.nodes());
  // A disk zipped with its folder: the single top folder is the root.
  std::size_t root = 0;
  if (nodes[0].children.size() == 1 && nodes[nodes[0].children[0]].directory) {
    root = nodes[0].children[0];
  }
  return std::unique_ptr<Volume>(
      std::make_unique<ZipDisk>(std::move(archive), std::move(members), std::move(nodes), root));
}

}  // namespace volume
