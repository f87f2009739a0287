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

  // command_tail: the program's argument words as DOS would store them.
  Dos(Drives& drives, base::ErrorCode& error, console::Console& console,
      std::string command_tail);
  ~Dos();

  // The stored tail with leading blanks and tabs skipped.
  base::Text CommandTail() const;
  void SelectDrive(std::string_view text);
  base::Text CurrentDirectory();
  base::Text FindFirst(std::string_view pattern);
  void OpenInput(std::string_view name, int file_number);
  base::Text ReadTextLine(int file_number);
  base::Truth AtEnd(int file_number);
  void CloseAll();
  // Ends the program with exit code 0 through the end handler.
  [[noreturn]] void EndProgram();
  void ChangeDirectory(std::string_view path);
  void MakeDirectory(std::string_view path);
  void ListFiles(std::string_view pattern);

  // Called by EndProgram; must not return (it restores the terminal and
  // exits). Default: std::exit(0).
  void set_end_handler(std::function<void()> handler);
  // Called after every SelectDrive and successful ChangeDirectory, once the
  // drive table shows the new place: the owner can note where the program
  // stands (diskmenu keeps it for the folder it leaves the user in, even
  // when a signal ends it while a command runs). Default: nothing.
  void set_place_handler(std::function<void()> handler);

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
    // many there are (fewer only where the file ends), or -(DOS error).
    // They are at Bytes(offset).
    long Available(std::uint64_t offset, std::size_t n);
    const char* Bytes(std::uint64_t offset) const {
      return ahead.get() + (offset - ahead_start);
    }
  };
  std::array<OpenFile, kFiles> files_;
  std::unique_ptr<Search> search_;  // FindFirst's own search record
  std::function<void()> end_handler_;
  std::function<void()> place_handler_;
};

}  // namespace dos

#endif  // DISKMENU_DOS_DOS_H_
