// Test helpers for the pre-deflate ZIP decoders: reading the shared corpus,
// finding members by walking local headers, writing hand-made bit streams,
// and the checks every decoder gets on real members.
#ifndef DISKMENU_TEST_SUPPORT_LEGACY_ZIP_TEST_UTIL_H_
#define DISKMENU_TEST_SUPPORT_LEGACY_ZIP_TEST_UTIL_H_

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/decode_status.h"
#include "test_support/files.h"

namespace zip::test {

using test_support::ReadFile;

inline std::string CorpusPath(std::string_view relative) {
  return std::string(DISKMENU_CORPUS_DIR) + "/" + std::string(relative);
}

// One member as its local header describes it, with its compressed bytes.
struct LocalMember {
  std::string name;
  int method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::string data;
};

// Follows the chain of local headers from the start of the archive; the
// corpus archives carry their sizes there (no data descriptors).
inline std::vector<LocalMember> WalkLocalHeaders(std::string_view zip) {
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<LocalMember> members;
  std::size_t at = 0;
  while (at + 30 <= zip.size() && zip.substr(at, 4) == std::string_view("PK\3\4", 4)) {
    LocalMember m;
    m.flags = static_cast<std::uint16_t>(u16(at + 6));
    m.method = static_cast<int>(u16(at + 8));
    m.crc = u32(at + 14);
    const std::size_t packed = u32(at + 18);
    m.size = u32(at + 22);
    const std::size_t name_length = u16(at + 26);
    const std::size_t extra_length = u16(at + 28);
    const std::size_t data_at = at + 30 + name_length + extra_length;
    if (data_at + packed > zip.size()) break;
    m.name = std::string(zip.substr(at + 30, name_length));
    m.data = std::string(zip.substr(data_at, packed));
    members.push_back(std::move(m));
    at = data_at + packed;
  }
  return members;
}

// The member `name` of the corpus archive `archive`; nullopt when the corpus
// or the member is missing.
inline std::optional<LocalMember> CorpusMember(std::string_view archive, std::string_view name) {
  std::optional<std::string> zip = ReadFile(CorpusPath(archive));
  if (!zip) return std::nullopt;
  for (LocalMember& m : WalkLocalHeaders(*zip)) {
    if (m.name == name) return std::move(m);
  }
  return std::nullopt;
}

inline std::uint32_t Crc32(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Builds a stream of bit fields, least significant bit first.
class BitWriter {
 public:
  // `count` (up to 32) bits of `value`, lowest first.
  BitWriter& Bits(std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) Bit((value >> i) & 1u);
    return *this;
  }
  // A code of `count` (up to 32) bits sent most significant bit first.
  BitWriter& Code(std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1u);
    return *this;
  }
  BitWriter& Bytes(std::string_view bytes) {
    for (char c : bytes) Bits(static_cast<unsigned char>(c), 8);
    return *this;
  }
  // The stream so far, the last byte padded with zero bits.
  std::string Finish() const { return bytes_; }

 private:
  void Bit(std::uint32_t bit) {
    if (used_ == 0) bytes_.push_back('\0');
    if (bit) bytes_.back() = static_cast<char>(bytes_.back() | (1 << used_));
    used_ = (used_ + 1) % 8;
  }
  std::string bytes_;
  int used_ = 0;
};

using Decoder =
    std::function<base::DecodeStatus(const LocalMember&, std::uint64_t size, std::string& out)>;

// A real member and, when there is one, the file it was made from.
struct CorpusCase {
  const char* archive;
  const char* member;
  const char* original;  // under originals/, or nullptr: check the CRC only
};

// Every member expands to its declared size with the CRC of its header, and
// to its original file's bytes where the corpus holds it.
inline void ExpectCorpusExpands(const std::vector<CorpusCase>& cases, int method,
                                const Decoder& decode) {
  for (const CorpusCase& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.member);
    std::optional<LocalMember> m = CorpusMember(c.archive, c.member);
    if (!m) GTEST_SKIP() << "corpus not available";
    ASSERT_EQ(m->method, method);
    std::string out;
    ASSERT_EQ(decode(*m, m->size, out), base::DecodeStatus::kOk);
    ASSERT_EQ(out.size(), m->size);
    EXPECT_EQ(Crc32(out), m->crc);
    if (c.original != nullptr) {
      std::optional<std::string> original =
          ReadFile(CorpusPath(std::string("originals/") + c.original));
      ASSERT_TRUE(original.has_value());
      EXPECT_TRUE(out == *original);
    }
  }
}

// A member cut short reports kTruncated; a member with damaged bytes never
// produces more than the declared size and reports kOk only with all of it;
// a smaller declared size yields exactly the start of the member.
inline void ExpectDamageHandled(const char* archive, const char* member, const Decoder& decode) {
  SCOPED_TRACE(std::string(archive) + " " + member);
  std::optional<LocalMember> m = CorpusMember(archive, member);
  if (!m) GTEST_SKIP() << "corpus not available";
  std::string whole;
  ASSERT_EQ(decode(*m, m->size, whole), base::DecodeStatus::kOk);

  const std::size_t packed = m->data.size();
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, packed / 4, packed / 2, packed - 2}) {
    LocalMember cut = *m;
    cut.data.resize(keep);
    std::string out;
    EXPECT_EQ(decode(cut, m->size, out), base::DecodeStatus::kTruncated) << "kept " << keep;
    EXPECT_LT(out.size(), m->size);
  }

  for (std::size_t at = 0; at < packed; at += 1 + packed / 61) {
    for (unsigned char mask : {0x01, 0x80, 0xFF}) {
      LocalMember bad = *m;
      bad.data[at] = static_cast<char>(bad.data[at] ^ mask);
      std::string out;
      const base::DecodeStatus status = decode(bad, m->size, out);
      EXPECT_LE(out.size(), m->size) << "byte " << at;
      if (status == base::DecodeStatus::kOk) {
        EXPECT_EQ(out.size(), m->size) << "byte " << at;
      }
    }
  }

  const std::uint64_t part = m->size / 3;
  std::string start;
  ASSERT_EQ(decode(*m, part, start), base::DecodeStatus::kOk);
  EXPECT_TRUE(start == whole.substr(0, part));
}

// A header that declares 4 GiB for a small member: the decoder runs out of
// input without reserving anything near that size.
inline void ExpectHugeSizeNotReserved(const char* archive, const char* member,
                                      const Decoder& decode) {
  std::optional<LocalMember> m = CorpusMember(archive, member);
  if (!m) GTEST_SKIP() << "corpus not available";
  std::string out;
  EXPECT_EQ(decode(*m, std::uint64_t{4} << 30, out), base::DecodeStatus::kTruncated);
  EXPECT_GE(out.size(), m->size);
  EXPECT_LT(out.capacity(), std::size_t{64} << 20);
}

}  // namespace zip::test

#endif  // DISKMENU_TEST_SUPPORT_LEGACY_ZIP_TEST_UTIL_H_
