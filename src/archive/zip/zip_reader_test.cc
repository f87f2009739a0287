// Tests of zip_reader's central directory: the counts of the end record
// read as unzip reads them, and the local headers found wherever they lie.
#include "archive/zip/zip_reader.h"

#include <gtest/gtest.h>

#include "test_support/zip_image.h"

namespace zip {
namespace {

using test_support::BuildZipImage;
using test_support::ZipImageMember;
using test_support::ZipImageOptions;

std::vector<ZipImageMember> Empties(std::size_t n) {
  std::vector<ZipImageMember> members;
  for (std::size_t i = 0; i < n; ++i) members.push_back({"F" + std::to_string(i) + ".TXT", ""});
  return members;
}

// FFFFh in the counts with no ZIP64 record is the count itself; a count
// that disagrees with the directory still makes it damaged.
TEST(ZipReaderTest, CountFfffWithoutZip64IsTheCount) {
  struct Case {
    const char* name;
    std::size_t members;
    long count;
    base::ReadStatus::Kind status;
  } cases[] = {
      {"65,535 members, count FFFFh", 65535, -1, base::ReadStatus::kOk},
      {"65,534 members, count FFFFh", 65534, 0xFFFF, base::ReadStatus::kDirectoryDamaged},
      {"65,534 members, their count", 65534, -1, base::ReadStatus::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZipImageOptions options;
    options.count = c.count;
    const std::string image = BuildZipImage(Empties(c.members), options);
    base::MemoryInput input(image);
    std::vector<ZipMember> members;
    const base::ReadStatus status = ReadZipMembers(input, members);
    EXPECT_EQ(status.kind(), c.status) << status.words();
    ASSERT_EQ(members.size(), c.members);
    EXPECT_EQ(members.back().name, "F" + std::to_string(c.members - 1) + ".TXT");
    EXPECT_TRUE(members.back().problem.empty()) << members.back().problem;
  }
}

// Counts the bytes read through it.
class CountingInput final : public base::ArchiveInput {
 public:
  explicit CountingInput(std::string_view bytes) : inner_(bytes) {}
  std::uint64_t size() const override { return inner_.size(); }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    base::Result<std::size_t> got = inner_.ReadAt(offset, buffer, n);
    if (got.ok()) read_ += *got;
    return got;
  }
  std::uint64_t read() const { return read_; }

 private:
  base::MemoryInput inner_;
  std::uint64_t read_ = 0;
};

// A directory whose order is not the order of the local headers: each
// member still finds its own header and data, in directory order, and the
// headers are read in the order they lie, a buffer at a time (not a read
// of a buffer for each).
TEST(ZipReaderTest, LocalHeadersInAnotherOrderThanTheDirectory) {
  std::vector<ZipImageMember> stored;
  for (int i = 0; i < 3000; ++i) {
    stored.push_back({"M" + std::to_string(i), std::string(static_cast<std::size_t>(i % 50), 'a' + i % 26),
                      i % 2 == 0});
  }
  ZipImageOptions options;
  options.reverse_directory = true;
  const std::string image = BuildZipImage(stored, options);
  CountingInput input(image);
  std::vector<ZipMember> members;
  const base::ReadStatus status = ReadZipMembers(input, members);
  ASSERT_TRUE(status.ok()) << status.words();
  EXPECT_LT(input.read(), 3 * image.size());
  ASSERT_EQ(members.size(), stored.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    const ZipImageMember& want = stored[stored.size() - 1 - i];
    ASSERT_EQ(members[i].name, want.name);
    std::string data;
    const base::DecodeStatus decoded = DecodeZipMember(input, members[i], [&](std::string_view piece) {
      data += piece;
      return true;
    });
    EXPECT_TRUE(decoded.ok()) << want.name << ": " << decoded.why();
    EXPECT_EQ(data, want.data) << want.name;
  }
}

// A deflated member read forward in pieces of any size gives its bytes;
// its declared size and CRC-32 are checked as the last bytes come out, and
// a failure stays.
TEST(ZipReaderTest, InflatedMemberReadForward) {
  std::string data;
  for (int i = 0; data.size() < 300000; ++i) data += "line " + std::to_string(i * 7919 % 5000) + "\r\n";
  const std::string packed = test_support::RawDeflate(data);
  auto member = [&](std::uint32_t size, std::uint32_t crc, std::uint32_t packed_size) {
    ZipMember m;
    m.method = 8;
    m.size = size;
    m.crc = crc;
    m.packed_size = packed_size;
    return m;
  };
  const std::uint32_t size = static_cast<std::uint32_t>(data.size());
  const std::uint32_t crc = Crc32(0, data);
  const std::uint32_t packed_size = static_cast<std::uint32_t>(packed.size());
  struct Case {
    const char* name;
    ZipMember member;
    std::size_t piece;
    base::DecodeStatus::Code code;
    const char* why;
  } cases[] = {
      {"one byte at a time", member(size, crc, packed_size), 1, base::DecodeStatus::kOk, ""},
      {"7 bytes at a time", member(size, crc, packed_size), 7, base::DecodeStatus::kOk, ""},
      {"64 KB at a time", member(size, crc, packed_size), 65536, base::DecodeStatus::kOk, ""},
      {"all at once", member(size, crc, packed_size), 1 << 20, base::DecodeStatus::kOk, ""},
      {"its exact size at once", member(size, crc, packed_size), size, base::DecodeStatus::kOk, ""},
      {"wrong CRC", member(size, crc ^ 1, packed_size), size, base::DecodeStatus::kCrcMismatch,
       "CRC error"},
      {"declared one byte short", member(size - 1, crc, packed_size), 4096,
       base::DecodeStatus::kCorrupt, "inflates past its declared size"},
      {"declared one byte long", member(size + 1, crc, packed_size), 4096,
       base::DecodeStatus::kTruncated, "shorter than its declared size"},
      {"packed data cut short", member(size, crc, packed_size / 2), 4096,
       base::DecodeStatus::kTruncated, "data is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::MemoryInput input(packed);
    InflatedMember stream(input, c.member);
    std::string out, piece(c.piece, '\0');
    base::DecodeStatus status;
    for (;;) {
      std::size_t got = 0;
      status = stream.Read(piece.data(), piece.size(), &got);
      if (!status.ok() || got == 0) break;
      EXPECT_TRUE(got == piece.size() || stream.position() == c.member.size);
      out.append(piece, 0, got);
    }
    EXPECT_EQ(status.code(), c.code);
    EXPECT_EQ(status.why(), c.why);
    if (c.code == base::DecodeStatus::kOk) {
      EXPECT_TRUE(out == data);
    } else {
      std::size_t got = 1;
      EXPECT_EQ(stream.Read(piece.data(), piece.size(), &got).code(), c.code);  // it stays
      EXPECT_EQ(got, 0u);
    }
  }
}

}  // namespace
}  // namespace zip
