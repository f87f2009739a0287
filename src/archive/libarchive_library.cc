/*
 * Opens libarchive at run time and defines functions with libarchive's own names that pass each
 * call on to it. One table of signatures drives three expansions: the pointer fields of Library,
 * the lookups in Load and the forwarding functions at the end. Loaded runs Load on its first call
 * and hands out the same Library afterwards, so whichever entry point is used first triggers the
 * load. Callers need an empty string from LoadLibarchive, or a handle from archive_read_new,
 * before they use the other functions.
 */
#include "archive/libarchive_library.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#ifndef DISKMENU_LIBARCHIVE_SONAME
// Applies only when the build has not defined the name already. It holds no slash, so dlopen looks
// for it along the system's library search path.
#define DISKMENU_LIBARCHIVE_SONAME "libarchive.so.13"
#endif

// The functions the reader calls besides archive_read_new: return type,
// name, parameters, arguments.
#define DISKMENU_LIBARCHIVE_FUNCTIONS(X)                                                         \
  X(int, archive_read_free, (struct archive * a), (a))                                           \
  X(const char*, archive_error_string, (struct archive * a), (a))                                \
  X(int, archive_read_support_format_7zip, (struct archive * a), (a))                            \
  X(int, archive_read_support_format_rar, (struct archive * a), (a))                             \
  X(int, archive_read_support_format_rar5, (struct archive * a), (a))                            \
  X(int, archive_read_support_format_cab, (struct archive * a), (a))                             \
  X(int, archive_read_support_format_tar, (struct archive * a), (a))                             \
  X(int, archive_read_support_filter_bzip2, (struct archive * a), (a))                           \
  X(int, archive_read_support_filter_xz, (struct archive * a), (a))                              \
  X(int, archive_read_set_callback_data, (struct archive * a, void* data), (a, data))            \
  X(int, archive_read_set_read_callback, (struct archive * a, archive_read_callback * f), (a, f)) \
  X(int, archive_read_set_seek_callback, (struct archive * a, archive_seek_callback * f), (a, f)) \
  X(int, archive_read_set_skip_callback, (struct archive * a, archive_skip_callback * f), (a, f)) \
  X(int, archive_read_open1, (struct archive * a), (a))                                          \
  X(int, archive_read_next_header, (struct archive * a, struct archive_entry * *entry),           \
    (a, entry))                                                                                  \
  X(int, archive_read_data_block,                                                                \
    (struct archive * a, const void** block, size_t* size, la_int64_t* offset),                  \
    (a, block, size, offset))                                                                    \
  X(const char*, archive_entry_pathname_utf8, (struct archive_entry * e), (e))                   \
  X(const char*, archive_entry_pathname, (struct archive_entry * e), (e))                        \
  X(__LA_MODE_T, archive_entry_filetype, (struct archive_entry * e), (e))                        \
  X(int, archive_entry_size_is_set, (struct archive_entry * e), (e))                             \
  X(la_int64_t, archive_entry_size, (struct archive_entry * e), (e))                             \
  X(int, archive_entry_mtime_is_set, (struct archive_entry * e), (e))                            \
  X(time_t, archive_entry_mtime, (struct archive_entry * e), (e))                                \
  X(const char*, archive_entry_hardlink, (struct archive_entry * e), (e))                        \
  X(int, archive_entry_is_encrypted, (struct archive_entry * e), (e))

namespace archives {
namespace {

// The library's own functions, found once.
struct Library {
  // Kept out of the table because its forwarder differs: it has to check for a failed load first.
  decltype(&::archive_read_new) archive_read_new = nullptr;
#define DISKMENU_POINTER(type, name, params, args) decltype(&::name) name = nullptr;
  DISKMENU_LIBARCHIVE_FUNCTIONS(DISKMENU_POINTER)
#undef DISKMENU_POINTER
  std::string error;  // "" when every function was found
};

Library Load() {
  Library library;
  // RTLD_NOW resolves the library's symbols here, so an unresolved function shows up as a load
  // error and not in the middle of a later call.
  void* handle = dlopen(DISKMENU_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    library.error = std::string("libarchive cannot be loaded: ") + (why != nullptr ? why : "");
    return library;
  }
  // The handle stays open for the life of the program.
  library.archive_read_new = reinterpret_cast<decltype(&::archive_read_new)>(dlsym(handle, "archive_read_new"));
  if (library.archive_read_new == nullptr) library.error = "libarchive cannot be loaded: it lacks archive_read_new";
// Looking up through the handle finds the library's function, not the forwarder of the same name
// below. The error is written only while it is still empty, so the first missing name is the one
// reported.
#define DISKMENU_FIND(type, name, params, args)                                            \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));                \
  if (library.name == nullptr && library.error.empty()) {                                  \
    library.error = "libarchive cannot be loaded: it lacks " #name;                        \
  }
  DISKMENU_LIBARCHIVE_FUNCTIONS(DISKMENU_FIND)
#undef DISKMENU_FIND
  return library;
}

const Library& Loaded() {
  // A function-local static is initialized once even when threads race to it. A failed load is
  // remembered too and is not tried again.
  static const Library library = Load();
  return library;
}

}  // namespace

const std::string& LoadLibarchive() { return Loaded().error; }

}  // namespace archives

// The library's functions as the reader calls them. archive_read_new fails
// when the library cannot be loaded; the others are reached only through
// the handle it made.
extern "C" struct archive* archive_read_new(void) {
  const archives::Library& library = archives::Loaded();
  // The test is on error, not on the pointer: archive_read_new may have been found while another
  // function was missing.
  return library.error.empty() ? library.archive_read_new() : nullptr;
}

// For archive_read_free this becomes "return archives::Loaded().archive_read_free(a);". There is
// no null check on the pointer, so a call after a failed load would jump through null.
#define DISKMENU_FORWARD(type, name, params, args) \
  extern "C" type name params { return archives::Loaded().name args; }
DISKMENU_LIBARCHIVE_FUNCTIONS(DISKMENU_FORWARD)
#undef DISKMENU_FORWARD
