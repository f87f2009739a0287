#include "archive/safe_writer.h"

#include <ctime>
#include <unordered_map>

#include "base/error_code.h"
#include "base/path.h"
#include "base/cp437.h"
#include "host/redirected_stream.h"

namespace cmd {

std::optional<std::string> TerminalAnswers::ReadLine() {
  return host::ReadTerminalLine();
}

namespace {

// mktime of a DOS date and time read as local time; -1 when it makes none.
std::int64_t LocalTime(std::uint16_t dos_date, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = ((dos_date >> 9) & 127) + 80;
  tm.tm_mon = ((dos_date >> 5) & 15) - 1;
  tm.tm_mday = dos_date & 31;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // DOS kept local time
  std::time_t t = std::mktime(&tm);
  return t == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(t);
}

// The local midnight of each DOS date met so far, or -1 for a day whose
// clock changes (not 86,400 seconds long): mktime reads the time zone on
// every call, which thousands of members would pay for one by one.
std::unordered_map<std::uint16_t, std::int64_t>& Midnights() {
  static std::unordered_map<std::uint16_t, std::int64_t> midnights;
  return midnights;
}

}  // namespace

std::int64_t UnixTimeFromDos(std::uint16_t dos_date, std::uint16_t dos_time) {
  int day = dos_date & 31;
  int month = (dos_date >> 5) & 15;
  if (day < 1 || month < 1 || month > 12) return -1;
  const int hour = (dos_time >> 11) & 31, minute = (dos_time >> 5) & 63, second = (dos_time & 31) * 2;
  if (hour < 24 && minute < 60 && second < 60) {
    auto& midnights = Midnights();
    auto it = midnights.find(dos_date);
    if (it == midnights.end()) {
      if (midnights.size() >= 4096) midnights.clear();
      const std::int64_t start = LocalTime(dos_date, 0, 0, 0);
      const std::int64_t end = LocalTime(dos_date, 23, 59, 58);
      const bool plain_day = start != -1 && end - start == 86398;
      it = midnights.emplace(dos_date, plain_day ? start : -1).first;
    }
    if (it->second != -1) return it->second + hour * 3600 + minute * 60 + second;
  }
  return LocalTime(dos_date, hour, minute, second);
}

void DosTimeFromUnix(std::int64_t unix_time, std::uint16_t* dos_date, std::uint16_t* dos_time) {
  *dos_date = *dos_time = 0;
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr || local.tm_year < 80 || local.tm_year > 207) return;
  *dos_date = static_cast<std::uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 |
                                         local.tm_mday);
  *dos_time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                         local.tm_sec / 2);
}

SafeWriter::SafeWriter(const host::OutputDirectory& dir, std::ostream& out,
                       AnswerSource& answers)
    : dir_(dir), out_(out), answers_(answers) {}

dos::FolderView& SafeWriter::ViewOf(const std::vector<std::string>& host_dirs) {
  std::unique_ptr<dos::FolderView>& view = views_[base::JoinPath(host_dirs, '/')];
  if (!view) {
    std::vector<host::DirEntry> entries;
    // A folder that cannot be listed holds nothing known.
    static_cast<void>(dir_.List(host_dirs, entries));
    view = std::make_unique<dos::FolderView>(entries);
  }
  return *view;
}

std::string SafeWriter::ResolveFolders(const MemberName& name,
                                       std::vector<std::string>* host_dirs) {
  host_dirs->clear();
  for (std::size_t i = 0; i < name.dirs.size(); ++i) {
    dos::FolderView& view = ViewOf(*host_dirs);
    const dos::DosEntry* entry = view.FindHostName(name.dirs[i]);
    std::string where;
    for (std::size_t k = 0; k <= i; ++k) where += (k ? "\\" : "") + name.dirs[k];
    if (entry != nullptr && entry->kind != host::EntryKind::kDirectory) {
      return where + " is not a folder (a file or link has that name)";
    }
    const bool made = entry == nullptr;
    host_dirs->push_back(made ? name.dirs[i] : entry->host_name);
    std::size_t failed_at = 0;
    int error = dir_.MakeDirectories(*host_dirs, &failed_at).error();
    if (error == base::kAccessDenied) {
      return where + " is not a folder (a file or link has that name)";
    }
    if (error != 0) return "cannot make folder " + where + ": " + base::DosErrorText(error);
    if (made) view.Add({host_dirs->back(), host::EntryKind::kDirectory, false});
  }
  return "";
}

std::string SafeWriter::MakeFolders(const MemberName& name) {
  std::vector<std::string> host_dirs;
  return ResolveFolders(name, &host_dirs);
}

bool SafeWriter::AskOverwrite(const std::string& shown) {
  if (existing_ == Existing::kKeep) return false;
  // An extended key (byte 0 and its scan code) typed ahead answers nothing.
  for (int tries = 0; tries < 10; ++tries) {
    out_ << base::PrintableText(shown) << " exists. Overwrite (y/n/a)? " << std::flush;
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

SafeWriter::Start SafeWriter::Begin(const MemberName& name, Target* target,
                                    std::string* reason) {
  *target = Target();
  *reason = ResolveFolders(name, &target->dirs);
  if (!reason->empty()) return Start::kRefused;
  dos::FolderView& view = ViewOf(target->dirs);
  std::string host_name = name.file;
  const std::string folder = base::JoinPath(target->dirs, '/');
  if (const dos::DosEntry* entry = view.FindHostName(name.file)) {
    // A file an earlier member of this run took is not asked about: the
    // two are different files of the archive that DOS would have written
    // to one, and the one that came first is kept.
    auto earlier = taken_.find(folder + '/' + entry->host_name);
    if (earlier != taken_.end()) {
      *reason = "the same name under DOS as " + earlier->second + " before it";
      return Start::kRefused;
    }
    switch (entry->kind) {
      case host::EntryKind::kDirectory:
        *reason = "a folder of that name exists";
        return Start::kRefused;
      case host::EntryKind::kOther:
        *reason = "a link or device of that name exists";
        return Start::kRefused;
      case host::EntryKind::kFile:
        if (!overwrite_all_ && !AskOverwrite(name.shown)) {
          taken_.emplace(folder + '/' + entry->host_name, name.shown);
          return Start::kSkipped;
        }
        host_name = entry->host_name;  // a replacement keeps the name there
        target->replace = true;
        target->existed = true;
        break;
    }
  }
  base::Result<std::unique_ptr<host::PendingFile>> created = dir_.Create(target->dirs, host_name);
  if (!created.ok()) {
    *reason = "cannot create: " + base::DosErrorText(created.error());
    return Start::kRefused;
  }
  target->file = std::move(*created);
  // From now on the name counts as taken for the members that follow.
  if (!target->existed) view.Add({host_name, host::EntryKind::kFile, false});
  taken_.emplace(folder + '/' + host_name, name.shown);
  return Start::kWrite;
}

SafeWriter::Placed SafeWriter::Place(Target& target, const std::string& shown,
                                     int* error, bool flush_folder) {
  *error = 0;
  if (!target.file) return Placed::kFailed;
  int result = target.file->Place(target.replace || overwrite_all_, flush_folder).error();
  if (result == host::kFileExists) {
    // Someone else's file took the name while the member was written.
    if (!overwrite_all_ && !AskOverwrite(shown)) {
      target.file->Discard();
      target.file.reset();
      return Placed::kKept;
    }
    result = target.file->Place(true, flush_folder).error();
  }
  target.file.reset();
  if (result != 0) {
    *error = result;
    return Placed::kFailed;
  }
  return Placed::kPlaced;
}

void SafeWriter::Abandon(Target& target) {
  if (target.file) target.file->Discard();
  target.file.reset();
}

}  // namespace cmd
