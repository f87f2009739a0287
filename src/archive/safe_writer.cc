#include "archive/safe_writer.h"

#include <unordered_map>

#include "base/error_code.h"
#include "base/path.h"
#include "base/cp437.h"
#include "host/answer_key.h"
#include "host/redirected_stream.h"

namespace archives {

std::optional<std::string> TerminalAnswers::ReadLine() {
  return host::ReadAnswerKey(0);
}

bool TerminalAnswers::OneKey() const { return host::IsTerminal(0); }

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

namespace {

// The answer a line or key gives: its first character that is not a blank
// (a key without a character, byte 0 and its scan code, gives none); 0
// when there is none.
char AnswerOf(const std::string& typed) {
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    if (c == '\0') {
      ++i;  // skip the scan code that follows
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c;
  }
  return 0;
}

}  // namespace

bool SafeWriter::AskOverwrite(const std::string& shown) {
  if (existing_ == Existing::kKeep) return false;
  const std::string question = base::PrintableText(shown) + " exists. Overwrite (y/n/a)? ";
  out_ << question << std::flush;
  // A line that answers nothing is asked about again, a few times; a key
  // that answers nothing is passed over.
  for (int tries = 0; tries < 10;) {
    std::optional<std::string> typed = answers_.ReadLine();
    if (!typed) {
      out_ << "\n" << std::flush;
      return false;
    }
    const char answer = AnswerOf(*typed);
    const bool one_key = answers_.OneKey();
    // The key taken is shown, as the terminal shows a typed line.
    const auto answered = [&](bool replace) {
      if (one_key) out_ << answer << "\n" << std::flush;
      return replace;
    };
    switch (answer) {
      case 'y': case 'Y': return answered(true);
      case 'n': case 'N': return answered(false);
      case 'a': case 'A': overwrite_all_ = true; return answered(true);
      case host::kEscapeKey: case host::kInterruptKey:
        stopped_ = true;
        out_ << "\n" << std::flush;
        return false;
      default: break;
    }
    if (one_key) continue;
    ++tries;
    if (tries < 10) out_ << question << std::flush;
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

}  // namespace archives
