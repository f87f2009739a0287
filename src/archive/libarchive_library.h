// libarchive, loaded when an archive of its formats is first opened rather
// than when the program starts: the library and the ones it needs (XML,
// Unicode tables, crypto, several compressors) would otherwise be mapped
// and relocated at every start, which costs a short command more than its
// work. libarchive_library.cc defines the libarchive functions the reader
// calls; each loads the library on its first use and calls the library's
// own.
#ifndef DISKMENU_ARCHIVE_LIBARCHIVE_LIBRARY_H_
#define DISKMENU_ARCHIVE_LIBARCHIVE_LIBRARY_H_

#include <string>

namespace archives {

// Loads libarchive if it is not loaded yet: "" when it is there, otherwise
// why it cannot be loaded (then no libarchive function may be called).
const std::string& LoadLibarchive();

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_LIBARCHIVE_LIBRARY_H_
