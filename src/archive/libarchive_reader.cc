/*
 * Walks an archive through libarchive, which pulls its bytes from the caller's ArchiveInput by way
 * of callbacks. Open creates the handle, enables just the wanted format and installs either the
 * plain read, seek and skip callbacks or, for a gzip stream, the one that inflates first. Next
 * then moves to a member's header and ReadData streams that member's data to a sink. The callbacks
 * and the reader share one State: the callbacks leave their reasons for failing in it, and Next
 * and ReadData prefer those to libarchive's own message.
 */
#include "archive/libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <locale.h>

#include <algorithm>
#include <cstring>

#include "archive/libarchive_library.h"
#include "base/little_endian.h"

namespace archives {

using base::DecodeSink;
using base::DecodeStatus;

// A gzip stream decoded on our side, by zlib, which checks each member's
// CRC-32 and size against its trailer: libarchive's own gzip reader does
// not, so damage inside a .tar.gz would pass unnoticed. Forward only.
struct Gunzip {
  // MAX_WBITS is 15, and adding 16 makes zlib expect a gzip header and trailer instead of its own
  // wrapper. ready records success, so that inflateEnd is not run on a stream that was never set
  // up.
  Gunzip() { ready = inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK; }
  ~Gunzip() {
    if (ready) inflateEnd(&stream);
  }
  // Zeroed so that zlib uses its default allocators and avail_in starts at 0, which makes the
  // first GunzipCallback fetch input.
  z_stream stream{};
  bool ready = false;
  // stream.next_in points into this string between callbacks, so it must not be resized or
  // replaced while input is left.
  std::string input = std::string(64 * 1024, '\0');
  // Set once no further member follows; later callbacks then report the end of the data.
  bool ended = false;
};

namespace {

// libarchive turns the names an archive stores in Unicode (7z, RAR's
// Unicode names) into the current locale's character set, and the program
// runs in the "C" locale, where a name with any letter past ASCII does not
// convert and comes out empty. While a header is read this thread uses
// UTF-8, the host's names, so the name reaches us whole.
class Utf8Names {
 public:
  Utf8Names() {
    // Created once and kept for later uses. If the system has no such locale, previous_ stays zero
    // and the thread's locale is left as it was.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0)) previous_ = uselocale(utf8);
  }
  ~Utf8Names() {
    // uselocale affects the calling thread only, so the object has to be destroyed on the thread
    // that made it.
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

// libarchive holds a raw pointer to this object as its callback data, so it must stay at one
// address. It lives on the heap, and moving the unique_ptr does not move it.
struct LibarchiveReader::State {
  explicit State(base::ArchiveInput& in) : input(in) {}
  ~State() {
    // Runs before the members are destroyed, so the buffers libarchive was given still exist while
    // it closes.
    if (handle != nullptr) archive_read_free(handle);
  }
  base::ArchiveInput& input;
  struct archive* handle = nullptr;
  // Offset in the input of the next byte to fetch; for gzip it counts compressed bytes, not
  // decoded ones.
  std::uint64_t position = 0;
  // Handed to libarchive without a copy: a block stays valid until the next read callback
  // overwrites it.
  std::string buffer = std::string(64 * 1024, '\0');
  // Once this is set, Next returns false without calling libarchive again.
  std::string damage;
  std::string stream_damage;  // what our gzip layer found, for the words
  // Tells an input that could not be read from one whose contents are damaged; the two get
  // different messages.
  bool failed_read = false;
  std::unique_ptr<Gunzip> gunzip;
};

namespace {

using State = LibarchiveReader::State;

// Hands over the next piece of the input: a positive count for data, 0 at the end, -1 on failure.
// An input of 100,000 bytes that fills each request comes as 65,536, then 34,464, then 0.
la_ssize_t ReadCallback(struct archive*, void* data, const void** out) {
  auto* state = static_cast<State*>(data);
  if (state->position >= state->input.size()) return 0;
  const std::size_t want = static_cast<std::size_t>(
      std::min<std::uint64_t>(state->buffer.size(), state->input.size() - state->position));
  base::Result<std::size_t> got = state->input.ReadAt(state->position, state->buffer.data(), want);
  if (!got.ok()) {
    state->failed_read = true;
    return -1;
  }
  state->position += *got;
  *out = state->buffer.data();
  return static_cast<la_ssize_t>(*got);
}

// Gives libarchive decoded bytes, so it sees a plain tar. Each turn of the loop refills the input
// if it is used up, inflates into the shared buffer and returns as soon as something was produced.
// What is left of the input stays in the z_stream for the next call.
la_ssize_t GunzipCallback(struct archive*, void* data, const void** out) {
  auto* state = static_cast<State*>(data);
  Gunzip& g = *state->gunzip;
  z_stream& z = g.stream;
  if (!g.ready) {
    state->stream_damage = "not enough memory";
    return -1;
  }
  for (;;) {
    if (g.ended) return 0;
    if (z.avail_in == 0 && state->position < state->input.size()) {
      const std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(g.input.size(), state->input.size() - state->position));
      base::Result<std::size_t> got = state->input.ReadAt(state->position, g.input.data(), want);
      if (!got.ok()) {
        state->failed_read = true;
        return -1;
      }
      state->position += *got;
      z.next_in = reinterpret_cast<Bytef*>(g.input.data());
      z.avail_in = static_cast<uInt>(*got);
    }
    // Noted before inflate consumes the input: afterwards avail_in could be 0 either way, and
    // Z_BUF_ERROR means a truncated stream only if there was nothing to feed in.
    const bool more = z.avail_in > 0;
    z.next_out = reinterpret_cast<Bytef*>(state->buffer.data());
    z.avail_out = static_cast<uInt>(state->buffer.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    const std::size_t made = state->buffer.size() - z.avail_out;
    if (rc == Z_STREAM_END) {
      // Another member may follow (concatenated streams); anything else
      // after a whole member is left alone, as gzip leaves it.
      if (z.avail_in == 0 && state->position < state->input.size()) {
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(g.input.size(), state->input.size() - state->position));
        base::Result<std::size_t> got = state->input.ReadAt(state->position, g.input.data(), want);
        if (got.ok()) {
          state->position += *got;
          z.next_in = reinterpret_cast<Bytef*>(g.input.data());
          z.avail_in = static_cast<uInt>(*got);
        }
      }
      // These two bytes open a gzip member. inflateReset keeps next_in and avail_in, so the next
      // turn goes on with that member's header.
      if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B) {
        inflateReset(&z);
      } else {
        g.ended = true;
      }
    } else if (rc == Z_DATA_ERROR) {
      state->stream_damage = z.msg != nullptr && std::strstr(z.msg, "check") != nullptr
                                 ? "the gzip stream's CRC-32 disagrees (the data is damaged)"
                                 : "the gzip stream is corrupt";
      return -1;
    } else if (rc == Z_MEM_ERROR) {
      state->stream_damage = "not enough memory";
      return -1;
    } else if (rc == Z_BUF_ERROR && !more) {
      state->stream_damage = "the gzip stream is cut short";
      return -1;
    }
    // inflate can use input without producing output, for instance while it reads a header.
    // Returning 0 then would tell libarchive the data is over, so the loop goes round again.
    if (made > 0) {
      *out = state->buffer.data();
      return static_cast<la_ssize_t>(made);
    }
  }
}

// Seeking only moves position; the next read starts there. With an input of 1,000 bytes, SEEK_END
// and -22 give 978, and a target past the end is clamped to 1,000.
la_int64_t SeekCallback(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* state = static_cast<State*>(data);
  const auto size = static_cast<la_int64_t>(state->input.size());
  la_int64_t to = offset;
  if (whence == SEEK_CUR) to += static_cast<la_int64_t>(state->position);
  if (whence == SEEK_END) to += size;
  if (to < 0) return ARCHIVE_FATAL;
  state->position = static_cast<std::uint64_t>(std::min(to, size));
  return static_cast<la_int64_t>(state->position);
}

// Returns how far it really moved: at position 900 of 1,000, a request for 300 skips 100.
la_int64_t SkipCallback(struct archive*, void* data, la_int64_t request) {
  auto* state = static_cast<State*>(data);
  const std::uint64_t left = state->input.size() - std::min(state->position, state->input.size());
  const std::uint64_t skip = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(request));
  state->position += skip;
  return static_cast<la_int64_t>(skip);
}

// Turns libarchive's message into the style of our own, or uses the fallback when there is none.
// "Bad data.\n" becomes "bad data", while "PPMd" keeps its capital because the second letter is
// not lower case.
std::string Words(struct archive* handle, const char* fallback) {
  const char* text = handle != nullptr ? archive_error_string(handle) : nullptr;
  std::string words = text != nullptr && *text != '\0' ? text : fallback;
  // One line, without libarchive's own trailing full stop.
  std::replace(words.begin(), words.end(), '\n', ' ');
  while (!words.empty() && (words.back() == '.' || words.back() == ' ')) words.pop_back();
  // Our reasons are lower case ("failed to decode PPMd"), unless a name leads.
  if (words.size() > 1 && words[0] >= 'A' && words[0] <= 'Z' && words[1] >= 'a' && words[1] <= 'z') {
    words[0] = static_cast<char>(words[0] - 'A' + 'a');
  }
  return words;
}

bool StartsWith(base::ArchiveInput& archive, std::uint64_t at, std::string_view magic) {
  std::string bytes(magic.size(), '\0');
  base::Result<std::size_t> got = archive.ReadAt(at, bytes.data(), bytes.size());
  // A short read counts as no match, so an archive smaller than the signature's position is not an
  // error.
  return got.ok() && *got == bytes.size() && bytes == magic;
}

}  // namespace

std::optional<LibarchiveFormat> DetectLibarchiveFormat(base::ArchiveInput& archive) {
  if (StartsWith(archive, 0, std::string_view("7z\xBC\xAF\x27\x1C", 6))) {
    return LibarchiveFormat::kSevenZip;
  }
  // The six bytes are common to both RAR signatures, which differ after them; Open therefore
  // enables both RAR readers.
  if (StartsWith(archive, 0, std::string_view("Rar!\x1A\x07", 6))) return LibarchiveFormat::kRar;
  if (StartsWith(archive, 0, "MSCF")) return LibarchiveFormat::kCab;
  // The length is given for xz because its signature ends in a NUL, where a plain literal would
  // stop. The literal is split because the 7 would otherwise be read as part of the hex escape.
  if (StartsWith(archive, 257, "ustar") || StartsWith(archive, 0, "\x1F\x8B") ||
      StartsWith(archive, 0, "BZh") || StartsWith(archive, 0, std::string_view("\xFD" "7zXZ\0", 6))) {
    return LibarchiveFormat::kTar;
  }
  return std::nullopt;
}

std::string_view LibarchiveFormatName(LibarchiveFormat format) {
  switch (format) {
    case LibarchiveFormat::kSevenZip: return "7z";
    case LibarchiveFormat::kRar: return "RAR";
    case LibarchiveFormat::kCab: return "CAB";
    case LibarchiveFormat::kTar: return "tar";
  }
  return "";
}

LibarchiveReader::LibarchiveReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where State is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
LibarchiveReader::~LibarchiveReader() = default;

std::unique_ptr<LibarchiveReader> LibarchiveReader::Open(base::ArchiveInput& archive,
                                                         LibarchiveFormat format,
                                                         std::string* error) {
  if (const std::string& why = LoadLibarchive(); !why.empty()) {
    *error = why;
    return nullptr;
  }
  auto state = std::make_unique<State>(archive);
  state->handle = archive_read_new();
  // A library that failed to load was already reported above, so null here is left to mean a
  // failed allocation.
  if (state->handle == nullptr) {
    *error = "not enough memory";
    return nullptr;
  }
  struct archive* a = state->handle;
  switch (format) {
    case LibarchiveFormat::kSevenZip: archive_read_support_format_7zip(a); break;
    case LibarchiveFormat::kRar:
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      break;
    case LibarchiveFormat::kCab: archive_read_support_format_cab(a); break;
    case LibarchiveFormat::kTar:
      archive_read_support_format_tar(a);
      // gzip is decoded on our side (GunzipCallback), with its checks.
      archive_read_support_filter_bzip2(a);
      archive_read_support_filter_xz(a);
      if (StartsWith(archive, 0, "\x1F\x8B")) state->gunzip = std::make_unique<Gunzip>();
      break;
  }
  archive_read_set_callback_data(a, state.get());
  // The gzip path gets no seek or skip callback: libarchive would ask in decoded offsets, while
  // position counts compressed bytes.
  if (state->gunzip != nullptr) {
    archive_read_set_read_callback(a, GunzipCallback);
  } else {
    archive_read_set_read_callback(a, ReadCallback);
    archive_read_set_seek_callback(a, SeekCallback);
    archive_read_set_skip_callback(a, SkipCallback);
  }
  const Utf8Names utf8_names;  // libarchive settles on its character set here or at a header
  // On failure the local state goes out of scope and frees the handle.
  if (archive_read_open1(a) != ARCHIVE_OK) {
    *error = !state->stream_damage.empty() ? state->stream_damage
                                           : Words(a, "not an archive of this kind");
    return nullptr;
  }
  return std::unique_ptr<LibarchiveReader>(new LibarchiveReader(std::move(state)));
}

bool LibarchiveReader::Next(LibarchiveMember& member) {
  if (!state_->damage.empty()) return false;
  const Utf8Names utf8_names;
  struct archive_entry* entry = nullptr;
  const int status = archive_read_next_header(state_->handle, &entry);
  if (status == ARCHIVE_EOF) return false;
  // libarchive's codes get more negative as they get worse, so a header with a mere warning is
  // still used.
  if (status < ARCHIVE_WARN || entry == nullptr) {
    state_->damage = state_->failed_read           ? "the archive cannot be read"
                     : !state_->stream_damage.empty() ? state_->stream_damage
                                                      : Words(state_->handle, "a member header is damaged");
    return false;
  }
  // Starts from defaults, so a time or refusal of the previous member does not carry over.
  member = LibarchiveMember();
  const char* utf8 = archive_entry_pathname_utf8(entry);
  const char* raw = archive_entry_pathname(entry);
  member.name = utf8 != nullptr ? utf8 : raw != nullptr ? raw : "";
  const mode_t type = archive_entry_filetype(entry);
  member.is_folder = type == AE_IFDIR;
  // A trailing slash marks a folder even when the entry's type does not say so.
  if (!member.is_folder && !member.name.empty() && member.name.back() == '/') member.is_folder = true;
  member.size_known = archive_entry_size_is_set(entry) != 0;
  member.size = member.size_known ? static_cast<std::uint64_t>(std::max<la_int64_t>(0, archive_entry_size(entry))) : 0;
  if (archive_entry_mtime_is_set(entry)) member.mtime = archive_entry_mtime(entry);
  // The first match wins, so an encrypted link is reported as a link. A type of 0 means none was
  // recorded and passes as a file. A refused member still makes Next return true, so the caller
  // has to look at refusal.
  if (type == AE_IFLNK || archive_entry_hardlink(entry) != nullptr) {
    member.refusal = "a link";
  } else if (!member.is_folder && type != AE_IFREG && type != 0) {
    member.refusal = "a device or other special file";
  } else if (archive_entry_is_encrypted(entry)) {
    member.refusal = "encrypted";
  }
  return true;
}

// total is the count of bytes sent so far, zeros for holes included. Each block is checked against
// it and the limit before anything from that block reaches the sink.
DecodeStatus LibarchiveReader::ReadData(const DecodeSink& sink, std::uint64_t limit) {
  std::uint64_t total = 0;
  for (;;) {
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    const int status = archive_read_data_block(state_->handle, &block, &size, &offset);
    if (status == ARCHIVE_EOF) return DecodeStatus::kOk;
    // A warning while data is decoded is damage too (a PPMd stream that
    // fails to decode is only a warning to libarchive).
    if (status != ARCHIVE_OK) {
      if (state_->failed_read) return {DecodeStatus::kReadError, "the archive cannot be read"};
      if (!state_->stream_damage.empty()) return {DecodeStatus::kCorrupt, state_->stream_damage};
      return {DecodeStatus::kCorrupt, Words(state_->handle, "data is corrupt")};
    }
    // Sparse members come as blocks at offsets: the holes are zeros.
    const auto at = static_cast<std::uint64_t>(std::max<la_int64_t>(0, offset));
    // The sink takes bytes in order, so a block that starts before what was already sent cannot be
    // placed.
    if (at < total) return {DecodeStatus::kCorrupt, "data is corrupt"};
    // Written as a subtraction so that at + size cannot overflow; the first test ensures limit -
    // at is not negative. With limit 100 and at 60, a block of 50 fails because 50 > 40.
    if (at > limit || size > limit - at) {
      return {DecodeStatus::kCorrupt, "decodes past its declared size"};
    }
    static const std::string kZeros(64 * 1024, '\0');
    // With 10 bytes sent and a block at 100,000, this sends 65,536 zeros and then 34,454.
    while (total < at) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kZeros.size(), at - total));
      if (!sink(std::string_view(kZeros.data(), n))) return {DecodeStatus::kStopped, "write failed"};
      total += n;
    }
    if (size > 0 && !sink(std::string_view(static_cast<const char*>(block), size))) {
      return {DecodeStatus::kStopped, "write failed"};
    }
    total += size;
  }
}

const std::string& LibarchiveReader::damage() const { return state_->damage; }

}  // namespace archives
