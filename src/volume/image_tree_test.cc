// The walk every image volume shares, on hand-built CD images: a folder
// named by two entries is reached through one, and the entries a volume
// yields in all are counted against its bound.
#include "volume/image_tree.h"

#include <gtest/gtest.h>

#include "test_support/volume_test_util.h"

namespace volume {
namespace {

// Every folder and file below `relative`, walked as a lister walks: into
// each folder the listing shows. Stops at `limit` paths.
void WalkAll(const Volume& v, const std::string& relative, std::vector<std::string>& paths,
             std::size_t limit) {
  std::vector<host::DirEntry> entries;
  if (!v.List(relative, entries).ok()) return;
  for (const host::DirEntry& e : entries) {
    if (paths.size() >= limit || e.kind == host::EntryKind::kOther) continue;
    const std::string path = relative.empty() ? e.name : relative + "/" + e.name;
    paths.push_back(path);
    if (e.kind == host::EntryKind::kDirectory) WalkAll(v, path, paths, limit);
  }
}

std::unique_ptr<Volume> Open(const std::string& bytes) {
  int error = 0;
  std::unique_ptr<Volume> v =
      TakeVolume(OpenVolumeImage(base::MemoryInput::Holding(bytes)), &error);
  EXPECT_NE(v, nullptr) << error;
  return v;
}

// 16 folders deep, each naming the next twice (as "A" and "B") beside a
// file: 2^16 paths through 16 folders.
TEST(ImageTreeTest, AFolderNamedTwiceIsReachedThroughOneEntry) {
  constexpr std::uint32_t kDepth = 16, kFirst = 20;
  HandIso iso(kFirst + kDepth + 2);
  const std::uint32_t data = kFirst + kDepth + 1;
  iso.Put(data, "x");
  for (std::uint32_t i = 0; i <= kDepth; ++i) {
    std::vector<IsoRecord> records = {{"F.TXT;1", data, 1, false, ""}};
    if (i < kDepth) {
      records.push_back({"A", kFirst + i + 1, HandIso::kSector, true, ""});
      records.push_back({"B", kFirst + i + 1, HandIso::kSector, true, ""});
    }
    iso.PutFolder(kFirst + i, i == 0 ? kFirst : kFirst + i - 1, records);
  }
  iso.SetRoot(kFirst, HandIso::kSector);
  std::unique_ptr<Volume> v = Open(iso.bytes());
  ASSERT_NE(v, nullptr);
  std::vector<std::string> paths;
  WalkAll(*v, "", paths, 1000);
  // Each level: its file and the one folder "A"; the last level its file.
  EXPECT_EQ(paths.size(), 2 * kDepth + 1);
  EXPECT_EQ(Names(*v, "A"), (std::vector<std::string>{"A/", "F.TXT"}));
  EXPECT_EQ(v->Stat("A/A/A/F.TXT").value(), host::EntryKind::kFile);
  EXPECT_EQ(v->Stat("B").error(), base::kFileNotFound);
  EXPECT_EQ(v->Stat("A/B/F.TXT").error(), base::kPathNotFound);
}

// A root of three folders, each holding four files: 15 entries in all.
TEST(ImageTreeTest, TheEntriesOfAllFoldersAreBounded) {
  HandIso iso(30);
  iso.Put(29, "x");
  std::vector<IsoRecord> top;
  for (std::uint32_t d = 0; d < 3; ++d) {
    std::vector<IsoRecord> files;
    for (char f = 'A'; f < 'E'; ++f) files.push_back({std::string(1, f) + ".TXT;1", 29, 1, false, ""});
    iso.PutFolder(21 + d, 20, files);
    top.push_back({std::string("D") + static_cast<char>('1' + d), 21 + d, HandIso::kSector, true, ""});
  }
  iso.PutFolder(20, 20, top);
  iso.SetRoot(20, HandIso::kSector);
  struct Case {
    const char* name;
    std::size_t bound;
    int third_folder;  // what listing D3 gives
  } cases[] = {
      {"all fit", 15, 0},
      {"the last folder is one past the bound", 14, base::kTooManyEntries},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Volume> v = Open(iso.bytes());
    ASSERT_NE(v, nullptr);
    dynamic_cast<ImageTree&>(*v).set_max_entries(c.bound);
    std::vector<host::DirEntry> entries;
    for (int again = 0; again < 2; ++again) {  // a folder read again counts once
      EXPECT_TRUE(v->List("", entries).ok());
      EXPECT_TRUE(v->List("D1", entries).ok());
      EXPECT_TRUE(v->List("D2", entries).ok());
    }
    EXPECT_EQ(v->List("D3", entries).error(), c.third_folder);
    EXPECT_EQ(v->Stat("D3/A.TXT").error(), c.third_folder);
  }
}

}  // namespace
}  // namespace volume
