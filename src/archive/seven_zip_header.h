// What the decoders of a 7z archive's folders will allocate, read from its
// header ourselves before libarchive opens it: the dictionary each LZMA or
// LZMA2 coder declares and the model size of each PPMd coder, which the
// decoder must allocate whole, whatever the data. A member of a folder
// that declares more than kMaxDecoderMemory is refused by name rather than
// allocated. The header is read as 7-Zip writes it: plain, or packed with
// LZMA (decoded here with liblzma, at most kMaxHeaderBytes of it: the
// folders come before the file names).
#ifndef DISKMENU_ARCHIVE_SEVEN_ZIP_HEADER_H_
#define DISKMENU_ARCHIVE_SEVEN_ZIP_HEADER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/archive_input.h"

namespace archives {

// 1 GiB: twice the largest dictionary 7-Zip's presets choose (64 MiB at
// -mx=9, 1536 MiB only when asked for by hand), and more than any folder
// of a repacked floppy or CD set unpacks to; 7-Zip shrinks a dictionary to
// the data it packs, so a larger one is not what 7-Zip makes of such sets.
constexpr std::uint64_t kMaxDecoderMemory = std::uint64_t{1} << 30;
constexpr std::size_t kMaxHeaderBytes = 16 << 20;

struct SevenZipMemory {
  // The memory the packed header's own decoder declares (0 when the header
  // is plain).
  std::uint64_t header = 0;
  // For each file of the header, in order: the memory its folder's
  // decoders declare; 0 for a file without data (a folder, an empty file).
  std::vector<std::uint64_t> files;
};

// What the archive's decoders declare; nullopt when the header is not one
// this reader knows (encrypted, damaged, of a form 7-Zip does not write):
// libarchive then reads it as it does.
std::optional<SevenZipMemory> ReadSevenZipMemory(base::ArchiveInput& input);

// "a dictionary of 4096 MiB (more than 1024 MiB)": why a member whose
// decoders declare `memory` is refused.
std::string DecoderMemoryRefusal(std::uint64_t memory);

}  // namespace archives

#endif  // DISKMENU_ARCHIVE_SEVEN_ZIP_HEADER_H_
