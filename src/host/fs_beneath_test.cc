#include "host/fs_beneath.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error_code.h"
#include "gtest/gtest.h"
#include "test_support/scoped_temp_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// What is left to read from the descriptor, which is then closed; "read
// error" when a read fails.
std::string ReadAll(int fd) {
  std::string bytes;
  char buf[64];
  ssize_t got;
  while ((got = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(got));
  EXPECT_EQ(close(fd), 0);
  return got < 0 ? "read error" : bytes;
}

// A temporary tree:
//   outside/secret.txt                      (beside the root, never reachable)
//   root/GAMES/readme.txt  root/GAMES/sub/  root/top.txt  root/.hidden
//   root/fifo                               (a FIFO: neither file nor directory)
//   root/in_rel -> GAMES/readme.txt         root/in_abs -> <root>/top.txt
//   root/in_dir -> GAMES                    root/up_in -> GAMES/../top.txt
//   root/out_rel -> ../outside/secret.txt   root/out_abs -> <outside>/secret.txt
//   root/out_dir -> ../outside              root/dangling -> nowhere
//   root/loop -> loop                       root/GAMES/back -> ../../outside
class FsBeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    base_ = temp_.path();
    root_ = base_ + "/root";
    std::string outside = base_ + "/outside";
    fs::create_directories(root_ + "/GAMES/sub");
    fs::create_directories(outside);
    Write(outside + "/secret.txt", "secret");
    Write(root_ + "/GAMES/readme.txt", "readme");
    Write(root_ + "/top.txt", "top");
    Write(root_ + "/.hidden", "h");
    ASSERT_EQ(mkfifo((root_ + "/fifo").c_str(), 0600), 0);
    Link("GAMES/readme.txt", "in_rel");
    Link(root_ + "/top.txt", "in_abs");
    Link("GAMES", "in_dir");
    Link("GAMES/../top.txt", "up_in");
    Link("../outside/secret.txt", "out_rel");
    Link(outside + "/secret.txt", "out_abs");
    Link("../outside", "out_dir");
    Link("nowhere", "dangling");
    Link("loop", "loop");
    Link("../../outside", "GAMES/back");
  }
  void TearDown() override {
    ForceOpenatWalk(false);
  }
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
  }
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), (root_ + "/" + name).c_str()), 0);
  }
  // The file's contents through OpenReadOnly, or "error N".
  std::string ReadThrough(const std::string& relative) {
    base::Result<int> fd = OpenReadOnly(root_, relative);
    if (!fd.ok()) return "error " + std::to_string(fd.error());
    return ReadAll(*fd);
  }

  test_support::ScopedTempDir temp_{"fs_beneath"};
  std::string base_;
  std::string root_;
};

TEST_F(FsBeneathTest, OpenFollowsOnlyLinksThatStayInside) {
  struct Case {
    const char* name;
    const char* path;
    const char* expected;
  } cases[] = {
      {"plain file", "top.txt", "top"},
      {"nested file", "GAMES/readme.txt", "readme"},
      {"hidden file", ".hidden", "h"},
      {"relative link inside", "in_rel", "readme"},
      {"absolute link inside", "in_abs", "top"},
      {"through a linked directory", "in_dir/readme.txt", "readme"},
      {"link climbing inside", "up_in", "top"},
      {"relative link outside", "out_rel", "error 2"},
      {"absolute link outside", "out_abs", "error 2"},
      {"through a directory outside", "out_dir/secret.txt", "error 3"},
      {"nested link climbing out", "GAMES/back/secret.txt", "error 3"},
      {"dot-dot in the request", "../outside/secret.txt", "error 3"},
      {"dangling link", "dangling", "error 2"},
      {"link loop", "loop", "error 2"},
      {"absent file", "nothing.txt", "error 2"},
      {"absent directory on the way", "NOPE/readme.txt", "error 3"},
      {"file on the way", "top.txt/x", "error 3"},
      {"directory", "GAMES", "error 5"},
      {"fifo", "fifo", "error 2"},
  };
  for (bool walk : {false, true}) {
    ForceOpenatWalk(walk);
    for (const Case& c : cases) {
      EXPECT_EQ(ReadThrough(c.path), c.expected)
          << c.name << (walk ? " (openat walk)" : " (openat2)");
    }
  }
}

TEST_F(FsBeneathTest, ARootOfSlashHoldsEveryAbsoluteLink) {
  // With "/" as the root every link leads inside it, absolute ones too.
  const std::string below = root_.substr(1);
  for (bool walk : {false, true}) {
    ForceOpenatWalk(walk);
    base::Result<int> fd = OpenReadOnly("/", below + "/out_abs");
    ASSERT_TRUE(fd.ok()) << (walk ? "openat walk" : "openat2");
    EXPECT_EQ(ReadAll(*fd), "secret");
  }
}

TEST_F(FsBeneathTest, DirectoriesOpenByDescriptorOnlyInsideTheRoot) {
  struct Case {
    const char* name;
    const char* path;
    bool opens;
  } cases[] = {
      {"the root", "", true},
      {"a folder", "GAMES/sub", true},
      {"a link to a folder inside", "in_dir", true},
      {"a link to a folder outside", "out_dir", false},
      {"a file", "top.txt", false},
      {"absent", "NOPE", false},
  };
  for (bool walk : {false, true}) {
    ForceOpenatWalk(walk);
    for (const Case& c : cases) {
      base::Result<int> fd = OpenDirectoryBeneath(root_, c.path);
      EXPECT_EQ(fd.ok(), c.opens) << c.name;
      if (fd.ok()) {
        EXPECT_EQ(close(*fd), 0);
      } else {
        EXPECT_EQ(fd.error(), 3) << c.name;
      }
    }
  }
}

TEST_F(FsBeneathTest, HostFoldersOpenByTheirOwnPath) {
  struct Case {
    const char* name;
    std::string path;
    bool opens;
  } cases[] = {
      {"a folder", root_ + "/GAMES", true},
      {"a link to a folder, followed", root_ + "/out_dir", true},
      {"a file", root_ + "/top.txt", false},
      {"absent", root_ + "/NOPE", false},
  };
  for (const Case& c : cases) {
    base::Result<int> fd = OpenHostFolder(c.path);
    EXPECT_EQ(fd.ok(), c.opens) << c.name;
    if (fd.ok()) {
      EXPECT_EQ(fcntl(*fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << c.name;
      EXPECT_EQ(close(*fd), 0);
    } else {
      EXPECT_EQ(fd.error(), 3) << c.name;
    }
  }
}

TEST_F(FsBeneathTest, ListShowsKindsAndDropsLinksLeavingTheRoot) {
  std::vector<DirEntry> entries;
  ASSERT_EQ(ListDirectory(root_, "", entries).error(), 0);
  std::vector<std::string> seen;
  for (const DirEntry& e : entries) {
    const char* kind = e.kind == EntryKind::kFile        ? "file"
                       : e.kind == EntryKind::kDirectory ? "dir"
                                                         : "other";
    seen.push_back(e.name + ":" + kind + (e.hidden ? ":hidden" : ""));
  }
  std::sort(seen.begin(), seen.end());
  std::vector<std::string> expected = {
      ".hidden:file:hidden", "GAMES:dir", "fifo:other", "in_abs:file",
      "in_dir:dir",          "in_rel:file", "top.txt:file", "up_in:file"};
  EXPECT_EQ(seen, expected);

  ASSERT_EQ(ListDirectory(root_, "in_dir", entries).error(), 0);
  seen.clear();
  for (const DirEntry& e : entries) seen.push_back(e.name);
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"readme.txt", "sub"}));  // not back
  EXPECT_EQ(ListDirectory(root_, "out_dir", entries).error(), 3);
  EXPECT_EQ(ListDirectory(root_, "missing", entries).error(), 3);
  EXPECT_EQ(ListDirectory(root_, "top.txt", entries).error(), 3);
}

TEST_F(FsBeneathTest, MakeDirectoryOneLevelBeneathTheRoot) {
  struct Case {
    const char* name;
    const char* path;
    int expected;
  } cases[] = {
      {"new at the root", "NEW", 0},
      {"new below a directory", "GAMES/NEW", 0},
      {"new through a linked directory", "in_dir/VIA", 0},
      {"exists already", "GAMES", 5},
      {"a file holds the name", "top.txt", 5},
      {"parent missing", "NOPE/NEW", 3},
      {"parent outside the root", "out_dir/NEW", 3},
      {"the root itself", "", 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeDirectoryBeneath(root_, c.path).error(), c.expected) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(root_ + "/NEW"));
  EXPECT_TRUE(fs::is_directory(root_ + "/GAMES/NEW"));
  EXPECT_TRUE(fs::is_directory(root_ + "/GAMES/VIA"));
  EXPECT_FALSE(fs::exists(base_ + "/outside/NEW"));
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The strict open on its own, given paths as they stand, with openat2 and
// with the openat walk: no link is followed on the way or at the end, and
// no ".." climbs out of the root, whatever the path holds. (The resolving
// functions never hand it such paths; this is the promise that stands when
// a folder is swapped for a link between the two halves.)
TEST_F(FsBeneathTest, TheStrictOpenNeverFollowsALinkNorClimbsOut) {
  struct Case {
    const char* path;
    const char* contents;  // nullptr: must fail
  };
  const Case cases[] = {
      {"GAMES/readme.txt", "readme"},
      {"in_dir/readme.txt", nullptr},  // a link on the way, staying inside
      {"in_rel", nullptr},             // a link at the end, staying inside
      {"GAMES/back/secret.txt", nullptr},
      {"../outside/secret.txt", nullptr},
      {"GAMES/../../outside/secret.txt", nullptr},
  };
  for (bool walk : {false, true}) {
    ForceOpenatWalk(walk);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (walk ? " (openat walk)" : " (openat2)"));
      base::Result<int> fd = OpenStrictlyBeneath(root_, c.path, O_RDONLY);
      if (c.contents == nullptr) {
        EXPECT_FALSE(fd.ok());
        if (fd.ok()) close(*fd);
        continue;
      }
      ASSERT_TRUE(fd.ok()) << fd.error();
      EXPECT_EQ(ReadAll(*fd), c.contents);
    }
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The direct open of a file by a path from a listing: the file itself, and
// nothing through a link (inside the root or not), a folder or a FIFO.
TEST_F(FsBeneathTest, TheDirectFileOpenTakesOnlyAFileItself) {
  struct Case {
    const char* path;
    const char* contents;  // nullptr: fails with `error` (0: any)
    int error;
  };
  const Case cases[] = {
      {"GAMES/readme.txt", "readme", 0},
      {"top.txt", "top", 0},
      {"in_rel", nullptr, base::kPathNotFound},
      {"in_dir/readme.txt", nullptr, base::kPathNotFound},
      {"out_rel", nullptr, base::kPathNotFound},
      {"GAMES/back/secret.txt", nullptr, base::kPathNotFound},
      {"../outside/secret.txt", nullptr, 0},
      {"GAMES", nullptr, base::kAccessDenied},
      {"fifo", nullptr, base::kFileNotFound},
      {"absent.txt", nullptr, base::kFileNotFound},
  };
  for (bool walk : {false, true}) {
    ForceOpenatWalk(walk);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.path) + (walk ? " (openat walk)" : " (openat2)"));
      base::Result<int> fd = OpenFileStrictly(root_, c.path);
      if (c.contents == nullptr) {
        EXPECT_FALSE(fd.ok());
        if (c.error != 0) {
          EXPECT_EQ(fd.error(), c.error);
        }
        if (fd.ok()) close(*fd);
        continue;
      }
      ASSERT_TRUE(fd.ok()) << fd.error();
      EXPECT_EQ(ReadAll(*fd), c.contents);
    }
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// The quick listing takes a folder without links as it stands, and leaves
// any link (on the way or among the entries) to the full listing.
TEST_F(FsBeneathTest, TheQuickListingLeavesLinksToTheFullOne) {
  fs::create_directories(root_ + "/PLAIN/DIR");
  Write(root_ + "/PLAIN/FILE.TXT", "f");
  Write(root_ + "/PLAIN/.dot", "d");
  ASSERT_EQ(mkfifo((root_ + "/PLAIN/fifo").c_str(), 0600), 0);
  struct Case {
    const char* path;
    int error;
  };
  const Case cases[] = {
      {"PLAIN", 0},
      {"GAMES", base::kAccessDenied},      // GAMES/back is a link
      {"in_dir", base::kPathNotFound},     // a link on the way
      {"absent", base::kPathNotFound},
      {"top.txt", base::kPathNotFound},
  };
  for (const Case& c : cases) {
    std::vector<DirEntry> entries;
    EXPECT_EQ(ListDirectoryStrictly(root_, c.path, entries).error(), c.error) << c.path;
    if (c.error != 0) {
      EXPECT_TRUE(entries.empty()) << c.path;
    }
  }
  std::vector<DirEntry> quick, full;
  ASSERT_TRUE(ListDirectoryStrictly(root_, "PLAIN", quick).ok());
  ASSERT_TRUE(ListDirectory(root_, "PLAIN", full).ok());
  auto key = [](const std::vector<DirEntry>& list) {
    std::vector<std::string> out;
    for (const DirEntry& e : list) {
      out.push_back(e.name + ":" + std::to_string(static_cast<int>(e.kind)) + (e.hidden ? "h" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(key(quick), key(full));
  EXPECT_EQ(key(quick), (std::vector<std::string>{".dot:0h", "DIR:1", "FILE.TXT:0", "fifo:2"}));
}

}  // namespace
}  // namespace host
