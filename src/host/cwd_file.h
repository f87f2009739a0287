// The --cwd-file: the folder the program leaves the user in, written into a
// file named at start for the shell function that started the program to
// change into. It is written only when the user leaves with "e", the one way
// out that leaves the user in the destination: Esc, errors, signals and a
// crash leave the file as it was (empty, as the shell function makes it), so
// the shell stays where it was.
//
// There is one per process.
#ifndef DISKMENU_HOST_CWD_FILE_H_
#define DISKMENU_HOST_CWD_FILE_H_

#include <string>

namespace host {

// Names the file (at most PATH_MAX - 1 bytes). Call once, before
// UpdateCwdFile.
void SetCwdFile(const std::string& path);

// The host folder to write; does nothing without a file or for a folder of
// PATH_MAX bytes or more.
void UpdateCwdFile(const std::string& directory);

// Writes the folder last given into the file, which must exist (the shell
// function makes it; it is truncated). Does nothing without a file or a
// folder. A symbolic link at the file's name is never followed, and a file
// that is gone is not made again: either is left as it is, and one line on
// standard error says so. Async-signal-safe.
void WriteCwdFile();

}  // namespace host

#endif  // DISKMENU_HOST_CWD_FILE_H_
