// For the end-to-end tests: writes the CD and hard-disk image forms of
// cd_image_util.h from a plain ISO (or a plain disk image), as the
// unit tests make them, for tests that drive the installed programs:
//
//   cd_image raw MODE SUBCHANNEL PREGAP ISO OUT   raw sectors: Mode 1 or 2
//                                                 (form 1), 0 or 96 bytes of
//                                                 subchannel, the sectors of
//                                                 pregap stored before LBA 0
//   cd_image nrg ISO OUT                          a Nero image, its track
//                                                 after a 150-sector pregap
//   cd_image ccd MODE ISO OUT                     the CloneCD control file
//                                                 of an IMG made from ISO
//   cd_image vhd DISK                             a fixed VHD footer added
//                                                 to the end of DISK
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "test_support/cd_image_util.h"
#include "test_support/files.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: cd_image raw MODE SUBCHANNEL PREGAP ISO OUT | nrg ISO OUT | "
               "ccd MODE ISO OUT | vhd DISK\n");
  return 2;
}

// The file's bytes, or nullopt after a message.
std::optional<std::string> Read(const std::string& path) {
  std::optional<std::string> bytes = test_support::ReadFile(path);
  if (!bytes) std::fprintf(stderr, "cd_image: cannot read %s\n", path.c_str());
  return bytes;
}

unsigned Number(const std::string& text) {
  return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string& kind = args[0];
  if (kind == "raw" && args.size() == 6) {
    std::optional<std::string> iso = Read(args[4]);
    if (!iso) return 1;
    const test_support::RawForm form{static_cast<int>(Number(args[1])), Number(args[2]),
                                     Number(args[3])};
    test_support::WriteFile(args[5], test_support::RawSectors(*iso, form));
    return 0;
  }
  if (kind == "nrg" && args.size() == 3) {
    std::optional<std::string> iso = Read(args[1]);
    if (!iso) return 1;
    test_support::WriteFile(args[2], test_support::NeroImage(*iso));
    return 0;
  }
  if (kind == "ccd" && args.size() == 4) {
    std::optional<std::string> iso = Read(args[2]);
    if (!iso) return 1;
    test_support::WriteFile(args[3], test_support::CloneCdControl(static_cast<int>(Number(args[1])),
                                                                  iso->size() / 2048));
    return 0;
  }
  if (kind == "vhd" && args.size() == 2) {
    std::optional<std::string> disk = Read(args[1]);
    if (!disk) return 1;
    test_support::WriteFile(args[1], *disk + test_support::VhdFooter(disk->size()));
    return 0;
  }
  return Usage();
}
