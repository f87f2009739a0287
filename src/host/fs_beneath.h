// Host file-system access beneath a drive root. Every path here is a list of
// host names below an absolute root directory ("" is the root itself,
// "GAMES/readme.txt" a file below it), and nothing outside the root is ever
// reached: a symbolic link whose target stays inside the root is followed,
// one that points outside (absolute, or through "..") is treated as absent.
//
// Resolution first walks the path component by component, reading each
// symbolic link and checking where it leads, which gives a path free of
// links; the object is then opened along that path with openat2 and
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, otherwise
// by an openat walk with O_NOFOLLOW, so a link swapped in meanwhile fails
// instead of being followed.
//
// Failures are DOS error numbers (host/errors.h): 2 when the last component
// is absent, 3 when a directory on the way is missing or not a directory.
#ifndef DISKMENU_HOST_FS_BENEATH_H_
#define DISKMENU_HOST_FS_BENEATH_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace host {

enum class EntryKind { kFile, kDirectory, kOther };

struct DirEntry {
  std::string name;  // host name (UTF-8 or any bytes), never "." or ".."
  EntryKind kind = EntryKind::kOther;  // of the link's target for a link
  bool hidden = false;                 // the name begins with '.'
  // The 8.3 name a volume keeps for the entry beside a long name (a CD
  // image's primary ISO 9660 name, CP437 as UTF-8); "" on a host folder.
  std::string short_name = {};
};

// The entries of a directory below root, in no particular order. Links
// that lead outside the root, dangling links and link loops are left out.
// Fails with 3 when the directory is absent.
base::Status ListDirectory(const std::string& root, std::string_view relative,
                           std::vector<DirEntry>& entries);

// The same for a directory whose path came from a listing, in a handful of
// system calls: opened along `relative` as it stands, refusing every link
// on the way (OpenStrictlyBeneath). Fails with 3 when it is absent or a link
// lies on the way, and with 5 (nothing listed) when an entry is a link or
// of a kind the directory does not tell: ListDirectory then gives what
// those lead to.
base::Status ListDirectoryStrictly(const std::string& root, std::string_view relative,
                                   std::vector<DirEntry>& entries);

// What lies at the path; fails with 2 when it is absent.
base::Result<EntryKind> StatBeneath(const std::string& root, std::string_view relative);

// The modification time of what lies at the path (of a link's target), in
// Unix seconds; fails as StatBeneath does.
base::Result<std::int64_t> ModificationTimeBeneath(const std::string& root,
                                                   std::string_view relative);

// Opens a regular file read-only: a descriptor (close-on-exec) that the
// caller closes. Fails with 2 when absent or not a regular file, 5 for a
// directory.
base::Result<int> OpenReadOnly(const std::string& root, std::string_view relative);

// Opens a regular file read-only along `relative` as it stands, refusing
// every link on the way (OpenStrictlyBeneath), with no walk that reads and
// checks links first: a handful of system calls where OpenReadOnly makes
// one per component, for reading many small files whose paths came from a
// listing (a chooser's catalogues). A descriptor (close-on-exec) that the
// caller closes; fails with 2 when absent or not a regular file, 3 for a
// link anywhere on the way, 5 for a directory.
base::Result<int> OpenFileStrictly(const std::string& root, std::string_view relative);

// Opens a directory below root for working in it by descriptor (writing
// into it, or a child's working folder): links that stay inside the root
// are followed, then the directory itself is opened refusing any link, so a
// folder swapped for a link meanwhile fails instead of being followed. A
// descriptor (read-only, close-on-exec) that the caller closes; fails with 3
// when it is missing, is no directory or leads outside the root.
base::Result<int> OpenDirectoryBeneath(const std::string& root, std::string_view relative);

// Opens a host folder by its own absolute path (links followed: it is
// below no root), for working in it by descriptor: the folder that holds a
// volume file, whose drive has no host folders of its own. A descriptor
// (close-on-exec) that the caller closes; fails with 3 when it is not a
// folder.
base::Result<int> OpenHostFolder(const std::string& path);

// Creates one directory (mode 0777 less the umask); its parent must exist.
// Fails with 3 when the parent is missing, 5 when the name is taken.
base::Status MakeDirectoryBeneath(const std::string& root, std::string_view relative);

// Host directory helpers for the drive table (paths outside any root).
// The canonical absolute form of an existing path, or "" when it fails.
std::string RealPath(const std::string& path);
bool IsDirectory(const std::string& path);
// Makes a directory and the missing ones above it.
base::Status MakeDirectories(const std::string& path);

// The second half of every open here, on its own: opens `relative` as it
// stands (no link read, nothing made canonical) refusing every link on the
// way and any climb out of the root through "..". Fails with the host's
// error in DOS terms. The resolving functions above hand it paths free of
// links and "..", so this is what keeps a link swapped in meanwhile from
// being followed; tests check that promise directly.
base::Result<int> OpenStrictlyBeneath(const std::string& root, std::string_view relative,
                                      int flags);

// Tests and kernels without openat2: open along the resolved path with the
// openat walk even where openat2 exists.
void ForceOpenatWalk(bool on);

}  // namespace host

#endif  // DISKMENU_HOST_FS_BENEATH_H_
