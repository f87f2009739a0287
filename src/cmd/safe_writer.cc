#include "cmd/safe_writer.h"

#include <ctime>

namespace cmd {

std::optional<std::string> TerminalAnswers::ReadLine() {
  return host::ReadTerminalLine();
}

std::string DosErrorText(int error) {
  switch (error) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 5: return "access denied";
    case 8: return "not enough memory";
    case 39: return "disk full";
    default: return "general failure (error " + std::to_string(error) + ")";
  }
}

std::int64_t UnixTimeFromDos(std::uint16_t dos_date, std::uint16_t dos_time) {
  int day = dos_date & 31;
  int month = (dos_date >> 5) & 15;
  if (day < 1 || month < 1 || month > 12) return -1;
  std::tm tm{};
  tm.tm_year = ((dos_date >> 9) & 127) + 80;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = (dos_time >> 11) & 31;
  tm.tm_min = (dos_time >> 5) & 63;
  tm.tm_sec = (dos_time & 31) * 2;
  tm.tm_isdst = -1;  // DOS kept local time
  std::time_t t = std::mktime(&tm);
  return t == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(t);
}

SafeWriter::SafeWriter(const host::OutputDirectory& dir, std::ostream& out,
                       AnswerSource& answers)
    : dir_(dir), out_(out), answers_(answers) {}

std::string SafeWriter::MakeFolders(const MemberName& name) {
  if (name.dirs.empty()) return "";
  std::size_t failed_at = 0;
  int error = dir_.MakeDirectories(name.dirs, &failed_at);
  if (error == 0) return "";
  std::string where;
  for (std::size_t i = 0; i <= failed_at && i < name.dirs.size(); ++i) {
    if (i) where += '\\';
    where += name.dirs[i];
  }
  if (error == 5) return where + " is not a folder (a file or link has that name)";
  return "cannot make folder " + where + ": " + DosErrorText(error);
}

bool SafeWriter::AskOverwrite(const std::string& shown) {
  // An extended key (byte 0 and its scan code) typed ahead answers nothing.
  for (int tries = 0; tries < 10; ++tries) {
    out_ << shown << " exists. Overwrite (y/n/a)? " << std::flush;
    std::optional<std::string> line = answers_.ReadLine();
    if (!line) {
      out_ << "\n" << std::flush;
      return false;
    }
    char answer = 0;
    for (std::size_t i = 0; i < line->size(); ++i) {
      char c = (*line)[i];
      if (c == '\0') {
        ++i;  // skip the scan code that follows
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      answer = c;
      break;
    }
    switch (answer) {
      case 'y': case 'Y': return true;
      case 'n': case 'N': return false;
      case 'a': case 'A': overwrite_all_ = true; return true;
      default: break;
    }
  }
  return false;
}

SafeWriter::Start SafeWriter::Begin(const MemberName& name,
                                    std::unique_ptr<host::PendingFile>* pending,
                                    std::string* reason) {
  *reason = MakeFolders(name);
  if (!reason->empty()) return Start::kRefused;
  switch (dir_.Lookup(name.dirs, name.file)) {
    case host::OutputKind::kDirectory:
      *reason = "a folder of that name exists";
      return Start::kRefused;
    case host::OutputKind::kOther:
      *reason = "a link or device of that name exists";
      return Start::kRefused;
    case host::OutputKind::kFile:
      if (!overwrite_all_ && !AskOverwrite(name.shown)) return Start::kSkipped;
      break;
    case host::OutputKind::kAbsent:
      break;
  }
  int error = 0;
  *pending = dir_.Create(name.dirs, name.file, &error);
  if (!*pending) {
    *reason = "cannot create: " + DosErrorText(error);
    return Start::kRefused;
  }
  return Start::kWrite;
}

}  // namespace cmd
