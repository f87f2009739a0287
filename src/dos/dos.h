// The process, drive, file, search and directory services the menu calls,
// over the drive table and the program-wide error code: CommandTail,
// SelectDrive, CurrentDirectory, FindFirst, OpenInput, ReadTextLine, AtEnd,
// CloseAll, EndProgram, ChangeDirectory, MakeDirectory and ListFiles.
//
// Differs from DOS: drives are host folders or read-only volumes (see
// drives.h; making a folder on a read-only one fails with 19, write
// protected, and asks nothing), names are seen as
// DOS 8.3 names in upper case, hidden files are those whose host name begins
// with '.', and no file is a system file. Directory order is the sorted order
// of the DOS names.
//
// Every failure is a DOS error number in the program-wide error code
// (base/error_code.h), never a message. "Clears" below means the service
// sets the code to 0 before it starts; "records N" means it keeps the first
// failure since then (ErrorCode::Record), so a number already there stays.
#ifndef DISKMENU_DOS_DOS_H_
#define DISKMENU_DOS_DOS_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error_code.h"
#include "base/text.h"
#include "console/console.h"
#include "dos/drives.h"

namespace dos {

class Dos {
 public:
  static constexpr int kFiles = 15;
  // The pattern that makes FindFirst continue its last search.
  static constexpr std::string_view kFindNext = "";

  // command_tail: the program's argument words as DOS would store them.
  Dos(Drives& drives, base::ErrorCode& error, console::Console& console,
      std::string command_tail);
  ~Dos();

  // The stored tail (at most 126 bytes) with leading blanks and tabs
  // skipped. Leaves the error code alone.
  base::Text CommandTail() const;

  // Makes the drive named by the first byte of `text` current: a byte of 97
  // or more is taken less 32, so "c" and "C" are the same drive. Nothing
  // happens for an empty text or a drive that does not exist (the current
  // drive stays). Leaves the error code alone: the caller compares the
  // current drive afterwards to see whether it took.
  void SelectDrive(std::string_view text);

  // "D:\PATH" of the current drive ("C:" at its root). Clears; records
  // nothing.
  base::Text CurrentDirectory();

  // The first file (not folder, not hidden) matching the pattern, as an 8.3
  // name in upper case, in the sorted order of the DOS names; "" when none
  // matches. FindFirst(kFindNext) gives the next match of the last search,
  // "" when there are no more. Clears; a search that fails (3 path not
  // found, 18 no match) gives "" and records nothing.
  base::Text FindFirst(std::string_view pattern);

  // Opens the file `name` as file_number (1 to 15) for reading. Clears;
  // records 6 for a number outside 1 to 15, 55 when that number is open
  // already, 2 when the file is absent, 3 when its folder is, 5 for a
  // folder, and the volume's number when it cannot be opened (30 damaged).
  void OpenInput(std::string_view name, int file_number);

  // The next line of an open file without its line end (CR, or CR LF),
  // at most 32,766 bytes (a longer line is cut there and continues as the
  // next one). Clears; records 6 for a file number not open, the number of
  // a read that fails, and 62 when the data ends (the end of the file, or
  // the end mark 1Ah) before a line end, the line so far still returned.
  base::Text ReadTextLine(int file_number);

  // True at the end of an open file's data: its end, or an end mark (1Ah),
  // which is read past. Clears; records 6 for a file number not open and
  // the number of a read that fails (and gives true for both).
  base::Truth AtEnd(int file_number);

  // Closes every open file. Clears; records nothing.
  void CloseAll();

  // Ends the program through the end handler, with exit code 0 unless told
  // otherwise (1 when the menu could not run: a failure is never reported
  // as success).
  [[noreturn]] void EndProgram(int exit_status = 0);
  // The exit code EndProgram was given, for the end handler.
  int exit_status() const { return exit_status_; }

  // Makes the folder `path` current on its drive (the drive itself stays
  // current). Clears; records 3 for an empty path, a path that does not
  // lead to a folder or a drive that does not exist.
  void ChangeDirectory(std::string_view path);

  // Makes one folder; its parent must exist. Clears; records 5 when the
  // name is taken, 3 when the parent is missing or the new name is not a
  // DOS name, and 19 on a read-only drive.
  void MakeDirectory(std::string_view path);

  // Prints a blank line, then, unless the error code already holds a
  // failure (it is not cleared first), the names of the files matching the
  // pattern ("" for *.*, hidden files included) in fields of 16 characters,
  // and a line end. Records 3 or 18 when the search fails.
  void ListFiles(std::string_view pattern);

  // Called by EndProgram; must not return (it restores the terminal and
  // exits with exit_status()). Default: std::exit(exit_status()).
  void set_end_handler(std::function<void()> handler);

  Drives& drives() { return drives_; }
  base::ErrorCode& error() { return error_; }

 private:
  struct Search;  // a search record: pattern, directory snapshot, position
  Drives& drives_;
  base::ErrorCode& error_;
  console::Console& console_;
  std::string command_tail_;
  // A slot of the file table. The file position is the one the DOS calls
  // see; the bytes read ahead from the file stand in for reading it piece by
  // piece at that position.
  struct OpenFile {
    std::unique_ptr<volume::File> file;  // null when the number is free
    std::uint64_t position = 0;
    std::unique_ptr<char[]> ahead;  // the bytes read ahead...
    std::uint64_t ahead_start = 0;  // ...from this offset of the file...
    std::size_t ahead_length = 0;   // ...this many,
    bool ahead_to_end = false;      // and the file ends where they end

    // Up to n of the file's bytes at offset, read ahead as needed: how
    // many there are (fewer only where the file ends); fails with the DOS
    // error of the read. They are at Bytes(offset).
    base::Result<std::size_t> Available(std::uint64_t offset, std::size_t n);
    const char* Bytes(std::uint64_t offset) const {
      return ahead.get() + (offset - ahead_start);
    }
  };
  std::array<OpenFile, kFiles> files_;
  std::unique_ptr<Search> search_;  // FindFirst's own search record
  std::function<void()> end_handler_;
  int exit_status_ = 0;
};

}  // namespace dos

#endif  // DISKMENU_DOS_DOS_H_
