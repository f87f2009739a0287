// The ZIP container reader and member decoding over any bytes: reading the
// directory and decoding each member must neither crash nor produce more
// than a member's declared size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/zip/zip_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::MemoryInput image(std::string_view(reinterpret_cast<const char*>(data), size));
  std::vector<zip::ZipMember> members;
  std::string error;
  if (!zip::ReadZipDirectory(image, members, &error)) return 0;
  for (const zip::ZipMember& member : members) {
    if (member.size > (16u << 20)) continue;  // keep runs quick
    std::uint64_t produced = 0;
    const base::DecodeStatus status =
        zip::DecodeZipMember(image, member, [&](std::string_view piece) {
          produced += piece.size();
          if (produced > member.size) std::abort();
          return true;
        });
    // A member that decodes whole gave exactly its size; a failure says why.
    if (status.ok() ? produced != member.size : status.why().empty()) std::abort();
  }
  return 0;
}
