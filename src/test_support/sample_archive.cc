// For the tests: writes archives of the formats no Debian tool writes, from
// files in the current folder, as a stand-in for the format's own archiver:
//
//   sample_archive zoo OUT.ZOO FILE...   ZOO, each file LZW-packed
//   sample_archive rar OUT.RAR FILE...   RAR 2.x/3.x (the format version 4
//                                        headers), each file stored
//
// Folders in FILE names are kept as the format keeps them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "test_support/files.h"
#include "test_support/zoo_writer.h"

namespace {

std::string Le(std::uint64_t value, int bytes) { return test::ZooLe(value, bytes); }

std::uint32_t Crc32(const std::string& data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// A block: its CRC (the low 16 bits of the CRC-32 of the rest), then the rest.
std::string RarBlock(const std::string& rest) {
  return Le(Crc32(rest) & 0xFFFF, 2) + rest;
}

std::string Rar(const std::vector<std::string>& names) {
  std::string out("Rar!\x1A\x07\x00", 7);
  out += RarBlock("\x73" + Le(0, 2) + Le(13, 2) + Le(0, 2) + Le(0, 4));
  for (const std::string& name : names) {
    const std::string data = test_support::ReadFile(name).value_or("");
    std::string stored = name;
    for (char& c : stored) {
      if (c == '/') c = '\\';
    }
    const std::string header = "\x74" + Le(0x8000, 2) + Le(32 + stored.size(), 2) +
                               Le(data.size(), 4) + Le(data.size(), 4) + std::string(1, '\0') +
                               Le(Crc32(data), 4) + Le(0x5A216000, 4) + "\x14" + "\x30" +
                               Le(stored.size(), 2) + Le(0x20, 4) + stored;
    out += RarBlock(header) + data;
  }
  out += RarBlock("\x7B" + Le(0x4000, 2) + Le(7, 2));
  return out;
}

std::string Zoo(const std::vector<std::string>& names) {
  std::vector<test::ZooMember> members;
  for (const std::string& name : names) {
    const std::size_t slash = name.rfind('/');
    test::ZooMember m;
    m.name = slash == std::string::npos ? name : name.substr(slash + 1);
    m.folder = slash == std::string::npos ? "" : name.substr(0, slash);
    m.data = test_support::ReadFile(name).value_or("");
    m.method = 1;
    members.push_back(m);
  }
  return test::MakeZoo(members);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: sample_archive zoo|rar OUT FILE...\n");
    return 2;
  }
  const std::string kind = argv[1];
  const std::vector<std::string> names(argv + 3, argv + argc);
  std::string bytes;
  if (kind == "zoo") {
    bytes = Zoo(names);
  } else if (kind == "rar") {
    bytes = Rar(names);
  } else {
    std::fprintf(stderr, "sample_archive: unknown kind %s\n", kind.c_str());
    return 2;
  }
  test_support::WriteFile(argv[2], bytes);
  return 0;
}
