// Helpers shared by the ARC tests: a temporary directory, the `arc` program
// as a black box, member headers built by hand, and reproducible inputs.
#ifndef DISKMENU_TEST_SUPPORT_ARC_TEST_UTIL_H_
#define DISKMENU_TEST_SUPPORT_ARC_TEST_UTIL_H_

#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "test_support/archivers.h"
#include "test_support/files.h"
#include "test_support/scoped_temp_dir.h"

namespace archives::arc_test {

using TempDir = test_support::ScopedTempDir;

using test_support::ReadFile;
using test_support::WriteFile;

inline bool HaveArcProgram() { return test_support::HaveProgram("arc"); }

// Runs `arc <arguments>` in dir (names chosen by the tests, no quoting
// needed); true when it exits with status 0.
inline bool RunArc(const TempDir& dir, const std::string& arguments) {
  return test_support::RunQuietlyIn(dir.path(), "arc " + arguments);
}

// The archive CRC-16 computed bit by bit, independently of the reader's
// table.
inline std::uint16_t SlowCrc16(const std::string& data) {
  std::uint16_t crc = 0;
  for (const char ch : data) {
    crc ^= static_cast<std::uint8_t>(ch);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

inline void PutLe(std::string& out, std::uint32_t value, int count) {
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// One member: header and packed data. The CRC is that of `original` and the
// unpacked size its length (no size field for method 1).
inline std::string Member(const std::string& name, int method, const std::string& packed,
                          const std::string& original) {
  std::string out = "\x1A";
  out.push_back(static_cast<char>(method));
  std::string field = name.substr(0, 12);
  field.resize(13, '\0');
  out += field;
  PutLe(out, static_cast<std::uint32_t>(packed.size()), 4);
  PutLe(out, 0x2E21, 2);  // 1 Jan 2003
  PutLe(out, 0x6000, 2);  // 12:00
  PutLe(out, SlowCrc16(original), 2);
  if (method != 1) PutLe(out, static_cast<std::uint32_t>(original.size()), 4);
  return out + packed;
}

inline const std::string kEndMarker("\x1A\0", 2);

// A reproducible stream of numbers (the same on every platform).
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next(std::uint32_t bound) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % bound;
  }

 private:
  std::uint32_t state_;
};

inline std::string RandomBytes(std::size_t n, std::uint32_t seed) {
  Lcg lcg(seed);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(lcg.Next(256)));
  return out;
}

// Few distinct letters with very uneven frequencies: Huffman territory.
inline std::string SkewedText(std::size_t n, std::uint32_t seed) {
  static const std::string kLetters = "aaaaaaaaaaaaaaaabbbbbbbbcccdde\n";
  Lcg lcg(seed);
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(kLetters[lcg.Next(kLetters.size())]);
  return out;
}

// Words drawn from a vocabulary that changes every block, so that an LZW
// table built on one block serves the next one badly and the encoder clears
// it.
inline std::string ShiftingText(int blocks, int words_per_block, std::uint32_t seed) {
  Lcg lcg(seed);
  std::string out;
  for (int b = 0; b < blocks; ++b) {
    std::string vocabulary[400];
    for (std::string& word : vocabulary) {
      const std::uint32_t length = 2 + lcg.Next(7);
      for (std::uint32_t i = 0; i < length; ++i) {
        word.push_back(static_cast<char>('a' + lcg.Next(26)));
      }
    }
    for (int w = 0; w < words_per_block; ++w) {
      out += vocabulary[lcg.Next(400)];
      out.push_back(w % 12 == 11 ? '\n' : ' ');
    }
  }
  return out;
}

}  // namespace archives::arc_test

#endif  // DISKMENU_TEST_SUPPORT_ARC_TEST_UTIL_H_
