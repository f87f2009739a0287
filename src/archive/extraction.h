// One run of an extractor: checks each member's name, writes the member
// through the safe writer, prints one line per member as it is done and a
// summary at the end, and keeps the tally that decides the exit status.
//
// A member is started, fed its data and ended; only a member that ends
// well (complete, CRC checked) is kept. Its line is printed when its data
// is written; it is named with the others of its batch (as many members as
// the descriptor limit lets wait, or the rest of the run), after a flush of
// each of its files (never of the whole file system), in archive order,
// each folder flushed once after its new names. A batch is flushed on a
// thread of its own while the next one is written. A member that cannot be
// flushed or named then gets its "Failed:" line.
#ifndef DISKMENU_ARCHIVE_EXTRACTION_H_
#define DISKMENU_ARCHIVE_EXTRACTION_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/member_name.h"
#include "archive/progress_line.h"
#include "archive/safe_writer.h"
#include "host/batch_flush.h"
#include "host/output_dir.h"

namespace archives {

class Extraction {
 public:
  // keep_folders: recreate the folders of member names (LHA x) or keep
  // file names only (PKUNZIP, ARCE).
  Extraction(SafeWriter& writer, std::ostream& out, bool keep_folders);

  // Starts a member under its stored (CP437) name, and the same name in
  // UTF-8 when it was stored so (ListedMember::utf8_name), which the host
  // file then takes. Refused names, links and devices are reported here;
  // folder entries are made (or ignored when folders are not kept). A
  // file whose name is one under DOS with a file an earlier member of the
  // run took (README.TXT, then readme.txt) is refused, naming both: DOS
  // would have written the one over the other. True when the caller is to
  // feed the data.
  bool StartMember(std::string_view stored_name, bool is_folder,
                   std::string_view utf8_name = {});
  // Reports a member that is refused before its data is read (a link, an
  // encrypted or unknown method, an overlapping member).
  void RefuseMember(std::string_view stored_name, const std::string& reason,
                    std::string_view utf8_name = {});
  // Appends data to the started member; false after a write failure (which
  // is reported, and ends the run: the disk is full or failing).
  bool Write(std::string_view data);
  // Ends the started member: keeps it when `failure` is empty, otherwise
  // removes it and reports why. `verb` names the method in the line
  // printed ("Inflating").
  void EndMember(const std::string& failure, std::string_view verb,
                 std::int64_t mtime);
  // An error that ends the run (unreadable archive): reported as a line.
  void Fatal(const std::string& message);

  // Output options of the front end. quiet: only what failed is said
  // (no line for a member written or kept, the summary only when something
  // failed). separator: what the lines show between folders ('\\' as DOS
  // does, '/' for host paths). progress: where a long member's progress
  // shows (ShowProgressOf); null for none.
  void set_quiet(bool quiet) { quiet_ = quiet; }
  void set_separator(char separator) { separator_ = separator; }
  void set_progress(ProgressLine* progress) { progress_ = progress; }
  // The member started is `size` bytes long: its progress shows while it
  // is written, when that takes long.
  void ShowProgressOf(std::uint64_t size);

  // The archive's file name for messages about the whole archive
  // ("GAME.ZIP spans several disks."), UTF-8.
  void set_archive_name(std::string name) { archive_name_ = std::move(name); }
  const std::string& archive_name() const { return archive_name_; }

  // The run has ended early: the destination failed, the archive could not
  // be read, or the user stopped it at the overwrite question.
  bool stopped() const { return stopped_; }
  int written() const { return written_; }
  // Prints the summary; the exit status: 0 when every member was
  // extracted or deliberately kept, 1 otherwise. After a run ended by a
  // full disk or a write failure, one line first says how many members
  // were not extracted (the failed one and every one after it); such a run
  // always counts that failure, which sets the status.
  int Finish();

 private:
  // A member written, not yet flushed and named.
  struct Waiting {
    Target target;
    std::string shown;
  };

  // Prints a line. Lines go out at most every kFlushEvery (thousands of
  // small members would otherwise cost a write each), and before anything
  // that may take long: a member's data, a wait for the disk, the end.
  void Line(const std::string& text);
  void FlushIfDue();
  void FlushOutput();
  static constexpr std::chrono::milliseconds kFlushEvery{50};
  // The file of each member of a batch (descriptors), in order.
  static std::vector<int> FileFds(const std::vector<Waiting>& batch);
  // The members waiting go to the background flush, once the batch flushed
  // before them is named.
  void HandOver();
  // Waits for the batch being flushed and names its members.
  void PlaceFlushed();
  // Every member written: flushed and named now.
  void PlaceWritten();
  // Names the members of a batch whose flush gave `flushed` (one status
  // per member): each in archive order (a failed flush or name is its
  // "Failed:" line), then each folder flushed once.
  void PlaceBatch(std::vector<Waiting> batch, const std::vector<base::Status>& flushed);
  // A write on the destination failed: the member is gone, the run ends.
  void WriteFailed(int error);

  // A name as the lines show it, with the run's separator.
  std::string Shown(std::string name) const;

  SafeWriter& writer_;
  std::ostream& out_;
  bool keep_folders_;
  MemberName current_;
  Target target_;
  // Raised before max_waiting_ is worked out from it.
  host::RaisedDescriptorLimit raised_limit_;
  // At most this many wait in a batch: each holds its file open, and maybe
  // its folder, and two batches may wait at once.
  std::size_t max_waiting_;
  std::vector<Waiting> waiting_;   // written, the next batch to flush
  std::vector<Waiting> flushing_;  // the batch being flushed
  host::BackgroundFlush flush_;    // ends (waits) before flushing_ goes
  int written_ = 0;
  int kept_ = 0;
  int failed_ = 0;
  int not_extracted_ = 0;  // after a write failure ended the run
  std::string archive_name_;
  bool stopped_ = false;
  bool fatal_ = false;
  bool unflushed_ = false;  // lines printed since the last flush
  std::chrono::steady_clock::time_point last_flush_{};
  bool quiet_ = false;
  char separator_ = '\\';
  ProgressLine* progress_ = nullptr;
};

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_EXTRACTION_H_
