// Raw deflate streams (ZIP method 8) decoded a piece at a time, with the
// back end chosen when the program was configured: Intel's ISA-L (igzip)
// when it was found, zlib otherwise. Everything that inflates goes through
// Inflater (ZIP members as they are extracted, files of zipped disks), so
// the back end applies to all of them; both back ends give the same
// results on the same input, damaged input included.
//
// Also here: the CRC-32 of ZIP and ARJ members, through ISA-L's folding
// CRC when it is built in, else zlib's.
#ifndef DISKMENU_ARCHIVE_ZIP_INFLATER_H_
#define DISKMENU_ARCHIVE_ZIP_INFLATER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace zip {

enum class InflateBackEnd { kZlib, kIsal };

// The back end of a default Inflater: ISA-L when it was built in.
InflateBackEnd DefaultInflateBackEnd();
// Whether `back_end` was built into this program (zlib always is).
bool HasInflateBackEnd(InflateBackEnd back_end);
// "ISA-L" or "zlib".
std::string_view InflateBackEndName(InflateBackEnd back_end);

class Inflater {
 public:
  enum class State {
    kMore,      // more input, or more room for output, is needed
    kEnd,       // the stream's last block is decoded and all of it handed out
    kCorrupt,   // the data is not a deflate stream
    kNoMemory,  // the decoder's state could not be allocated
  };
  struct Step {
    std::size_t used = 0;      // bytes of the input taken
    std::size_t produced = 0;  // bytes written to the output
    State state = State::kMore;
  };

  explicit Inflater(InflateBackEnd back_end = DefaultInflateBackEnd());
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Decodes what it can of `input` into out[0, out_size). A step that
  // takes nothing and produces nothing while kMore needs more input: when
  // there is none, the stream is truncated. Input taken is never needed
  // again (the decoder keeps the history it needs).
  Step Run(std::string_view input, char* out, std::size_t out_size);

  class Engine;

 private:
  std::unique_ptr<Engine> engine_;
};

// The CRC-32 of ZIP, gzip and ARJ (polynomial EDB88320h, reflected),
// continued from `crc` (0 to start).
std::uint32_t Crc32(std::uint32_t crc, std::string_view data);

}  // namespace zip

#endif  // DISKMENU_ARCHIVE_ZIP_INFLATER_H_
