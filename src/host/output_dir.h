// Writing files into one host directory and the folders below it, for the
// command interpreter's extractors: every name is a list of plain host
// names below the directory (no "/", no "..", no "."), every step is taken
// with openat relative to the directory's descriptor and never follows a
// symbolic link, and a file appears under its name only once it is
// complete: it is written under a temporary name beside its target and
// given its name by Place (or Commit), without replacing anything unless
// asked to.
//
// Failures are DOS error numbers (host/errors.h): 39 disk full, 5 access
// denied (also a link or other non-directory on the way), 3 path not found.
#ifndef DISKMENU_HOST_OUTPUT_DIR_H_
#define DISKMENU_HOST_OUTPUT_DIR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/fs_beneath.h"

#include "base/error_code.h"
#include "base/status.h"

namespace host {

enum class OutputKind { kAbsent, kFile, kDirectory, kOther };

// DOS error 80, "file exists": the target name was taken when a pending file
// was to be placed without replacing.
using base::kFileExists;

// A file being written: a temporary file in its target folder.
class PendingFile {
 public:
  // `slot` is where the exit path finds the temporary file.
  PendingFile(int dir_fd, int fd, std::string temp_name, std::string name,
              void* slot);
  ~PendingFile();  // removes the temporary file unless placed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Appends bytes; fails with the DOS error of the write (every write is
  // checked).
  base::Status Write(std::string_view data);
  // Flushes the data to the disk (unless flush is false: then the caller
  // flushes the file system, syncfs, before the file is placed), sets the
  // modification time (Unix seconds; none when negative) and closes the
  // file. Fails with a DOS error number; the temporary file is then gone.
  base::Status Finish(std::int64_t mtime, bool flush = true);
  // After Finish: gives the file its name. With replace, whatever regular
  // file had the name is replaced in one step; without, the name is taken
  // only while nothing has it (kFileExists otherwise, and the pending file
  // stays for another try or Discard). On any other failure (a DOS error
  // number) the temporary file is gone and the name untouched.
  // The folder is flushed after the rename unless flush_folder is false
  // (the caller flushes each folder once, after all its renames).
  base::Status Place(bool replace, bool flush_folder = true);
  // The folder the file goes into (valid until it is placed or discarded).
  int folder_fd() const { return dir_fd_; }
  // Finish, then Place replacing; fails as they do.
  base::Status Commit(std::int64_t mtime);
  // Removes the temporary file; the target name is untouched.
  void Discard();

  const std::string& name() const { return name_; }

 private:
  int dir_fd_;
  int fd_;
  std::string temp_name_;
  std::string name_;
  void* slot_;
  std::uint64_t written_ = 0;  // bytes written so far
  bool done_ = false;
};

class OutputDirectory {
 public:
  // Opens the directory at `relative` below `root` by fs_beneath's
  // resolution (host/fs_beneath.h): links inside the root followed, the
  // directory itself opened refusing links, so what is written lands in the
  // folder that was resolved even if a link takes its name meanwhile.
  // Fails with 3 when it cannot be resolved to a directory.
  static base::Result<std::unique_ptr<OutputDirectory>> Open(const std::string& root,
                                                             std::string_view relative);
  ~OutputDirectory();
  OutputDirectory(const OutputDirectory&) = delete;
  OutputDirectory& operator=(const OutputDirectory&) = delete;

  // What lies at dirs/name without following a link (a link is kOther).
  // kAbsent also when a folder of dirs is missing.
  OutputKind Lookup(const std::vector<std::string>& dirs,
                    const std::string& name) const;
  // The entries of the folder dirs: name and kind without following links
  // (a link is kOther), the pending files of writers left out. Fails with
  // the DOS error number.
  base::Status List(const std::vector<std::string>& dirs,
                    std::vector<DirEntry>& entries) const;
  // Makes every missing folder of the chain (mode 0777 less the umask). A
  // component that exists as anything but a real directory (a link
  // included) stops it with 5; *failed_at is then its index.
  base::Status MakeDirectories(const std::vector<std::string>& dirs,
                               std::size_t* failed_at) const;
  // Starts the file dirs/name; its folders must exist. Fails with the DOS
  // error number.
  base::Result<std::unique_ptr<PendingFile>> Create(const std::vector<std::string>& dirs,
                                                    const std::string& name) const;

 private:
  explicit OutputDirectory(int fd) : fd_(fd) {}
  // A descriptor of the folder dirs (O_NOFOLLOW at every step); fails with
  // the DOS error number. The caller closes it unless it is fd_.
  base::Result<int> OpenChain(const std::vector<std::string>& dirs) const;
  int fd_;
};

// Tests, and file systems without RENAME_NOREPLACE: Place without replace
// links the pending file to its name and then removes the pending name.
void ForceLinkPlacement(bool on);

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT, and the faults of a crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGABRT), remove every temporary file being
// written before the process ends as the signal would (host/exit_path.h);
// makes a write past the file size limit fail (disk full) rather than raise
// SIGXFSZ.
void RemovePendingFileOnSignals();

}  // namespace host

#endif  // DISKMENU_HOST_OUTPUT_DIR_H_
