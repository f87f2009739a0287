#include "host/cwd_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/cp437.h"
#include "host/unique_fd.h"

namespace host {
namespace {

// Two buffers: the one not in use is written, then made current.
struct Snapshot {
  char directory[PATH_MAX + 1];
  std::size_t length;
};
char g_file[PATH_MAX + 1];
// The lines for a file that is a symbolic link and for one that is gone,
// made in advance.
char g_link_message[PATH_MAX * 3 + 64];
char g_gone_message[PATH_MAX * 3 + 80];
Snapshot g_snapshots[2];
volatile sig_atomic_t g_current = -1;

}  // namespace

void SetCwdFile(const std::string& path) {
  if (path.empty() || path.size() >= PATH_MAX) return;
  std::memcpy(g_file, path.c_str(), path.size() + 1);
  std::snprintf(g_link_message, sizeof g_link_message,
                "diskmenu: %s is a symbolic link; it was left untouched\n",
                base::PrintableText(path).c_str());
  std::snprintf(g_gone_message, sizeof g_gone_message,
                "diskmenu: %s is gone; the shell that made it stays where it was\n",
                base::PrintableText(path).c_str());
}

void UpdateCwdFile(const std::string& directory) {
  if (g_file[0] == '\0' || directory.size() >= PATH_MAX) return;
  const int next = g_current == 0 ? 1 : 0;
  std::memcpy(g_snapshots[next].directory, directory.data(), directory.size());
  g_snapshots[next].length = directory.size();
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_current = next;
}

void WriteCwdFile() {
  const int current = g_current;
  if (g_file[0] == '\0' || current < 0) return;
  // A link there is never followed: it could name any file of the user's.
  // Nor is the file made again when it is gone: the shell function that made
  // it has returned already (the menu was suspended and resumed as a job of
  // its own) and would never read it, nor remove it.
  const int fd = open(g_file, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ELOOP) WriteFully(2, g_link_message, std::strlen(g_link_message));
    if (errno == ENOENT) WriteFully(2, g_gone_message, std::strlen(g_gone_message));
    return;
  }
  const Snapshot& snapshot = g_snapshots[current];
  WriteFully(fd, snapshot.directory, snapshot.length);
  close(fd);
}

}  // namespace host
