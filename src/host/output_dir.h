// Writing files into one host directory and the folders below it, for the
// command interpreter's extractors: every name is a list of plain host
// names below the directory (no "/", no "..", no "."), every step is taken
// with openat relative to the directory's descriptor and never follows a
// symbolic link, and a file appears under its name only once it is
// complete: it is written as an unnamed file of its target folder (or,
// where the file system has no unnamed files, under a hidden temporary
// name beside its target) and given its name by Place (or Commit), without
// replacing anything unless asked to. The disk starts writing a file's data
// every few megabytes as it is written, not only when it is flushed.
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
#include "host/unique_fd.h"

#include "base/error_code.h"
#include "base/status.h"

namespace host {

enum class OutputKind { kAbsent, kFile, kDirectory, kOther };

// DOS error 80, "file exists": the target name was taken when a pending file
// was to be placed without replacing.
using base::kFileExists;

// How pending files get their names.
enum class Placement {
  kUnnamed,  // an unnamed file of the folder (O_TMPFILE), linked to its name
  kRename,   // a hidden temporary name, renamed (RENAME_NOREPLACE)
  kLink,     // a hidden temporary name, hard-linked to the name, then removed
};

// How an output directory writes its files: the best way the file system
// allows unless a test asks for another (for ways other file systems or
// kernels leave, tried here on any).
struct OutputOptions {
  // Every pending file is placed this way (nullopt: the best way). A file
  // system without unnamed files gets kRename, which links as kLink does
  // where RENAME_NOREPLACE is missing (NFS, some FUSE ones).
  std::optional<Placement> placement;
  // Unnamed files are named through /proc/self/fd, as they are where the
  // kernel refuses a process to name its own unnamed file directly (older
  // kernels, without CAP_DAC_READ_SEARCH).
  bool name_through_proc = false;
};

// A file being written: an unnamed or temporary file in its target folder.
class PendingFile {
 public:
  // `folder` is the target folder, `fd` the file open for writing;
  // `temp_name` its hidden name, empty for an unnamed file; `slot` is where
  // the exit path finds a hidden name; name_through_proc as in
  // OutputOptions.
  PendingFile(std::shared_ptr<const UniqueFd> folder, int fd, std::string temp_name,
              std::string name, void* slot, Placement placement,
              bool name_through_proc = false);
  ~PendingFile();  // removes the file unless placed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Appends bytes; fails with the DOS error of the write (every write is
  // checked).
  base::Status Write(std::string_view data);
  // Flushes the data to the disk, sets the modification time (Unix
  // seconds; none when negative) and closes the file (an unnamed one stays
  // open until it is placed: closing it would delete it). With flush
  // false the file stays open until it is placed, and the caller flushes
  // it (FlushFiles of data_fd(), host/batch_flush.h, which also starts the
  // writing of what is not yet on its way) before it places it. Fails with a DOS error
  // number; the file is then gone.
  base::Status Finish(std::int64_t mtime, bool flush = true);
  // After Finish: gives the file its name. With replace, whatever regular
  // file had the name is replaced in one step; without, the name is taken
  // only while nothing has it (kFileExists otherwise, and the pending file
  // stays for another try or Discard). On any other failure (a DOS error
  // number) the pending file is gone and the name untouched.
  // The folder is flushed after the new name unless flush_folder is false
  // (the caller flushes each folder once, after all its new names).
  base::Status Place(bool replace, bool flush_folder = true);
  // The folder the file goes into (valid until it is placed or discarded).
  int folder_fd() const { return folder_->get(); }
  // The file itself, for the caller's flush after Finish(mtime, false)
  // (valid until it is placed or discarded).
  int data_fd() const { return fd_; }
  // Finish, then Place replacing; fails as they do.
  base::Status Commit(std::int64_t mtime);
  // Removes the pending file; the target name is untouched.
  void Discard();

  const std::string& name() const { return name_; }
  // How this file is to be named.
  Placement placement() const { return placement_; }

 private:
  // Has the disk start writing what was written since the last start.
  void StartWriteback();
  // An unnamed file: gives it the name `name` in its folder; 0 or errno.
  int LinkUnnamed(const char* name) const;
  // An unnamed file being placed over an existing file: gives it a hidden
  // temporary name first (published for the exit path); 0 or errno.
  int NameUnnamed();

  std::shared_ptr<const UniqueFd> folder_;
  int fd_;
  std::string temp_name_;  // empty while the file has no name
  std::string name_;
  void* slot_;  // the exit path's record of temp_name_, if any
  Placement placement_;
  bool name_through_proc_;
  std::uint64_t written_ = 0;  // bytes written so far
  std::uint64_t writeback_from_ = 0;  // where the data not yet being written starts
  bool finished_ = false;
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
                                                             std::string_view relative,
                                                             OutputOptions options = {});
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
  OutputDirectory(int fd, OutputOptions options)
      : root_(std::make_shared<UniqueFd>(fd)), options_(options) {}
  // A descriptor of the folder dirs (O_NOFOLLOW at every step); fails with
  // the DOS error number. The caller closes it unless it is root_fd().
  base::Result<int> OpenChain(const std::vector<std::string>& dirs) const;
  int root_fd() const { return root_->get(); }
  // The directory itself, shared with the pending files written into it.
  std::shared_ptr<const UniqueFd> root_;
  OutputOptions options_;
  // The file system refused an unnamed file: hidden names from then on.
  mutable bool unnamed_refused_ = false;
};

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT, and the faults of a crash
// (SIGSEGV, SIGBUS, SIGFPE, SIGABRT), remove every temporary file being
// written before the process ends as the signal would (host/exit_path.h);
// makes a write past the file size limit fail (disk full) rather than raise
// SIGXFSZ.
void RemovePendingFileOnSignals();

}  // namespace host

#endif  // DISKMENU_HOST_OUTPUT_DIR_H_
