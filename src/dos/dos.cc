// The DOS services over host folders. Where they differ from DOS beyond
// what dos.h says: a search takes its matches from one look at the
// directory when it starts and hands them out one by one, and a line longer
// than a text can hold (32,766 bytes) is cut there, the rest being read as
// the next line, instead of depending on the free text storage; and a file
// is read ahead in large blocks, so that a catalogue takes a few reads
// instead of a few per line (what ReadTextLine and AtEnd give, the file
// position included, is what reading it piece by piece gives).
#include "dos/dos.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "dos/dos_name.h"
#include "host/fs_beneath.h"

namespace dos {
namespace {

constexpr std::size_t kMaxTail = 126;  // DOS stores at most this many
constexpr std::size_t kPiece = 256;    // ReadTextLine reads this much at a time
constexpr std::size_t kReadAhead = 64 * 1024;  // what is read from a file at once
constexpr std::size_t kListingField = 16;
constexpr std::size_t kMaxDosName = 79;
constexpr char kEndMark = 26;
constexpr char kCr = 13;
constexpr char kLf = 10;

// The file table's slot of a file number already checked to be 1..kFiles.
std::size_t Slot(int file_number) { return static_cast<std::size_t>(file_number - 1); }

// Search attributes: which entries a search finds.
enum class Mask {
  kNormal,        // 0: normal files only
  kWithHidden,    // 27h: normal, hidden and system files, no directories
};

// A pattern split into the directory to search ("" for the current one,
// "A:", "\GAMES\") and the name pattern after it.
std::pair<std::string, std::string> SplitPattern(std::string_view pattern) {
  std::size_t cut = pattern.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    cut = (pattern.size() >= 2 && pattern[1] == ':') ? 2 : 0;
  } else {
    ++cut;
  }
  return {std::string(pattern.substr(0, cut)), std::string(pattern.substr(cut))};
}

}  // namespace

// The names a search found, taken from one look at the directory, and how
// many of them have been handed out.
struct Dos::Search {
  std::vector<std::string> names;
  std::size_t next = 0;
};

namespace {

// Runs a search: the matching DOS names in directory order, or the DOS
// error number (3 path not found, 18 nothing matched).
int RunSearch(const Drives& drives, std::string_view pattern, Mask mask,
              std::vector<std::string>& names) {
  names.clear();
  pattern = pattern.substr(0, pattern.find('\0'));
  if (pattern.size() > kMaxDosName) return base::kPathNotFound;
  auto [directory, name_pattern] = SplitPattern(pattern);
  Resolved place = drives.Resolve(directory);
  if (place.error != 0) return place.error;
  if (!place.exists || !place.is_directory) return base::kPathNotFound;
  std::vector<host::DirEntry> entries;
  if (base::Status listed = drives.Volume(place.drive)->List(place.relative, entries);
      !listed.ok()) {
    return listed.error();
  }
  for (const DosEntry& entry : DosView(entries)) {
    if (entry.kind != host::EntryKind::kFile) continue;
    if (mask == Mask::kNormal && entry.hidden) continue;
    if (MatchesPattern(name_pattern, entry.name)) names.push_back(entry.name);
  }
  return names.empty() ? base::kNoMoreFiles : 0;
}

}  // namespace

Dos::Dos(Drives& drives, base::ErrorCode& error, console::Console& console,
         std::string command_tail)
    : drives_(drives),
      error_(error),
      console_(console),
      command_tail_(command_tail.substr(0, kMaxTail)),
      search_(std::make_unique<Search>()),
      end_handler_([this] { std::exit(exit_status_); }) {}

Dos::~Dos() = default;


void Dos::set_end_handler(std::function<void()> handler) {
  end_handler_ = std::move(handler);
}

void Dos::EndProgram(int exit_status) {
  exit_status_ = exit_status;
  end_handler_();
  std::exit(exit_status_);  // the handler is not meant to return
}

base::Text Dos::CommandTail() const {
  std::size_t start = command_tail_.find_first_not_of(" \t");
  return start == std::string::npos ? base::Text() : command_tail_.substr(start);
}

void Dos::SelectDrive(std::string_view text) {
  if (text.empty()) return;
  int code = static_cast<unsigned char>(text[0]);
  if (code >= 97) code -= 32;
  int drive = (code - 65) & 0xFF;
  if (drive < 26) drives_.Select(static_cast<char>('A' + drive));
}

base::Text Dos::CurrentDirectory() {
  error_.Clear();
  char letter = drives_.current();
  return std::string(1, letter) + ":" + drives_.CurrentDirectory(letter);
}

base::Text Dos::FindFirst(std::string_view pattern) {
  error_.Clear();
  if (pattern == kFindNext) {
    if (search_->next >= search_->names.size()) return base::Text();
    return search_->names[search_->next++];
  }
  // A failed search leaves nothing to continue; its failure is not recorded.
  search_->next = 0;
  if (RunSearch(drives_, pattern, Mask::kNormal, search_->names) != 0) {
    return base::Text();
  }
  return search_->names[search_->next++];
}

void Dos::OpenInput(std::string_view name, int file_number) {
  error_.Clear();
  if (file_number < 1 || file_number > kFiles) {
    error_.Record(base::kBadFileNumber);
    return;
  }
  OpenFile& slot = files_[Slot(file_number)];
  if (slot.file) {
    error_.Record(base::kFileAlreadyOpen);
    return;
  }
  Resolved place = drives_.Resolve(name);
  if (place.error != 0) {
    error_.Record(place.error);
    return;
  }
  if (!place.exists) {
    error_.Record(base::kFileNotFound);
    return;
  }
  base::Result<std::unique_ptr<volume::File>> file =
      drives_.Volume(place.drive)->Open(place.relative);
  if (!file.ok()) {
    error_.Record(file.error());
    return;
  }
  slot.file = std::move(*file);
  slot.position = 0;
  slot.ahead_start = 0;
  slot.ahead_length = 0;
  slot.ahead_to_end = false;
}

base::Result<std::size_t> Dos::OpenFile::Available(std::uint64_t offset, std::size_t n) {
  const std::uint64_t end = ahead_start + ahead_length;
  if (offset >= ahead_start && offset <= end && (end - offset >= n || ahead_to_end)) {
    return static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, n));
  }
  if (!ahead) ahead = std::make_unique<char[]>(kReadAhead);
  ahead_start = offset;
  ahead_length = 0;
  ahead_to_end = false;
  while (ahead_length < kReadAhead) {
    base::Result<std::size_t> got = file->ReadAt(offset + ahead_length, ahead.get() + ahead_length,
                                                 kReadAhead - ahead_length);
    if (!got.ok()) {
      ahead_length = 0;
      return got;
    }
    if (*got == 0) {
      ahead_to_end = true;
      break;
    }
    ahead_length += *got;
  }
  return std::min(ahead_length, n);
}

base::Text Dos::ReadTextLine(int file_number) {
  error_.Clear();
  if (file_number < 1 || file_number > kFiles || !files_[Slot(file_number)].file) {
    error_.Record(base::kBadFileNumber);
    return base::Text();
  }
  OpenFile& file = files_[Slot(file_number)];
  // The file is read in pieces of at most 256 bytes from the file position:
  // read_to is where the pieces read so far end, at the next byte to take.
  std::uint64_t read_to = file.position;
  std::uint64_t at = file.position;
  // Looks at the next byte, reading a further piece when the scan has used
  // up the last one; false when the data ends there (62 recorded).
  auto peek = [&](char& byte) {
    if (at == read_to) {
      base::Result<std::size_t> got = file.Available(read_to, kPiece);
      if (!got.ok()) {
        error_.Record(got.error());
        return false;
      }
      if (*got == 0) {
        error_.Record(base::kEndOfData);
        return false;
      }
      read_to += *got;
    }
    byte = *file.Bytes(at);
    if (byte == kEndMark) {
      error_.Record(base::kEndOfData);
      return false;
    }
    return true;
  };

  base::Text line;
  char byte;
  // Data ending before the first byte leaves the position after the piece
  // that was read.
  if (!peek(byte)) {
    file.position = read_to;
    return line;
  }
  // The bytes of the line in the piece at hand are taken at once: up to a
  // CR or an end mark, the end of the piece, or a full text.
  auto line_end = [&] {
    ++at;
    if (peek(byte) && byte == kLf) ++at;
  };
  for (;;) {
    const char* bytes = file.Bytes(at);
    const auto in_piece = static_cast<std::size_t>(read_to - at);
    const std::size_t take = std::min(in_piece, base::kMaxTextLength - line.size());
    std::size_t n = 0;
    while (n < take && bytes[n] != kCr && bytes[n] != kEndMark) ++n;
    line.append(bytes, n);
    at += n;
    if (n < in_piece && bytes[n] == kCr) {
      line_end();
      break;
    }
    if (n < in_piece && bytes[n] == kEndMark) {
      error_.Record(base::kEndOfData);
      break;
    }
    if (line.size() == base::kMaxTextLength) {
      // A line longer than a text can hold is cut there (a CR right after
      // it still ends it); the rest is read as the next line.
      if (peek(byte) && byte == kCr) line_end();
      break;
    }
    if (!peek(byte)) break;
  }
  // Moved back over what was read ahead but not taken.
  file.position = at;
  return line;
}

base::Truth Dos::AtEnd(int file_number) {
  error_.Clear();
  if (file_number < 1 || file_number > kFiles || !files_[Slot(file_number)].file) {
    error_.Record(base::kBadFileNumber);
    return base::kTrue;
  }
  OpenFile& file = files_[Slot(file_number)];
  base::Result<std::size_t> got = file.Available(file.position, 1);
  if (!got.ok()) {
    error_.Record(got.error());
    return base::kTrue;
  }
  if (*got == 0) return base::kTrue;
  // An end mark is read past; any other byte is left for the next read.
  if (*file.Bytes(file.position) == kEndMark) {
    ++file.position;
    return base::kTrue;
  }
  return base::kFalse;
}

void Dos::CloseAll() {
  error_.Clear();
  for (std::size_t slot = files_.size(); slot-- > 0;) {
    files_[slot].file.reset();
    files_[slot].ahead.reset();
    files_[slot].ahead_length = 0;
  }
}

void Dos::ChangeDirectory(std::string_view path) {
  error_.Clear();
  Resolved place = drives_.Resolve(path);
  if (place.error != 0) {
    error_.Record(place.error);
    return;
  }
  if (path.substr(0, path.find('\0')).empty() || !place.exists || !place.is_directory) {
    error_.Record(base::kPathNotFound);
    return;
  }
  drives_.SetCurrentDirectory(place.drive, place.dos_path);
}

void Dos::MakeDirectory(std::string_view path) {
  error_.Clear();
  Resolved place = drives_.Resolve(path);
  if (place.error != 0) {
    error_.Record(place.error);
    return;
  }
  if (place.exists) {
    error_.Record(base::kAccessDenied);
    return;
  }
  // The new name: what follows the last separator, as typed.
  std::string_view dos_name = path.substr(0, path.find('\0'));
  const std::string name = SplitPattern(dos_name).second;
  if (name.empty() ||
      !std::all_of(name.begin(), name.end(), [](char c) {
        return c == '.' || IsDosNameChar(static_cast<unsigned char>(c));
      })) {
    error_.Record(base::kPathNotFound);
    return;
  }
  if (base::Status made = drives_.Volume(place.drive)->MakeDirectory(place.relative);
      !made.ok()) {
    error_.Record(made.error());
  }
}

void Dos::ListFiles(std::string_view pattern) {
  console_.PrintLine("");
  if (error_.value() != 0) return;
  std::string wanted = pattern.empty() ? std::string("*.*") : std::string(pattern);
  // The listing's own search: FindFirst's record is left alone.
  std::vector<std::string> names;
  if (int err = RunSearch(drives_, wanted, Mask::kWithHidden, names)) {
    error_.Record(err);
    return;
  }
  for (const std::string& name : names) {
    std::string field = name;
    field.resize(kListingField, '\0');
    console_.PrintText(field);
  }
  console_.PrintLine("");
}

}  // namespace dos
