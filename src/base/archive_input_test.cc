#include "base/archive_input.h"

#include <gtest/gtest.h>

#include <string>

#include "base/error_code.h"

namespace base {
namespace {

// An input that fails every read at or past `fail_at`.
class FailingInput final : public ArchiveInput {
 public:
  FailingInput(std::string bytes, std::uint64_t fail_at)
      : bytes_(std::move(bytes)), fail_at_(fail_at) {}
  std::uint64_t size() const override { return bytes_.size(); }
  Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    // The end of the request counts, so a read that straddles fail_at_ fails whole instead of
    // coming back short.
    if (offset + n > fail_at_) return Status::Error(kAccessDenied);
    return MemoryInput(bytes_).ReadAt(offset, buffer, n);
  }

 private:
  std::string bytes_;
  std::uint64_t fail_at_;
};

// An input that holds its bytes reads them after the string they came from
// is gone (a volume keeps such an input as its image), short at the end.
TEST(MemoryInputTest, AHoldingInputOutlivesItsSource) {
  std::shared_ptr<MemoryInput> input;
  {
    std::string source(100, 'x');
    source.replace(90, 10, "0123456789");
    input = MemoryInput::Holding(source);
    // Overwriting the source before it goes out of scope would expose an input that still viewed
    // its characters.
    source.assign(100, '?');
  }
  ASSERT_EQ(input->size(), 100u);
  char buffer[16] = {};
  // Asks for 16 bytes where 100 - 94 = 6 are left.
  Result<std::size_t> got = input->ReadAt(94, buffer, sizeof buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, *got), "456789");
  got = input->ReadAt(100, buffer, sizeof buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, 0u);
}

// Reads through the read-ahead give the bytes of the input, wherever they
// fall against its blocks, with one read of the input per block for reads
// that walk forward; a fault is met only by the reads that reach it.
TEST(ReadAheadInputTest, GivesTheInputsBytesWithOneReadPerBlock) {
  std::string bytes(3 * ReadAheadInput::kBlock + 100, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  struct CountingInput final : ArchiveInput {
    explicit CountingInput(const std::string& b) : memory(b) {}
    std::uint64_t size() const override { return memory.size(); }
    Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
      ++reads;
      return memory.ReadAt(offset, buffer, n);
    }
    MemoryInput memory;
    int reads = 0;
  };
  CountingInput counted(bytes);
  ReadAheadInput ahead(counted);
  const std::size_t block = ReadAheadInput::kBlock;
  struct Case {
    std::uint64_t offset;
    std::size_t n;
    std::size_t expect;  // bytes given
  } cases[] = {
      {0, 10, 10}, {10, 30, 30}, {block - 5, 10, 10},  // across the first block's end
      {block + 3, 20, 20}, {bytes.size() - 4, 10, 4}, {bytes.size(), 10, 0},
      {5, block, block},  // a block or more goes straight through
  };
  for (const Case& c : cases) {
    std::string got(c.n, '?');
    Result<std::size_t> n = ahead.ReadAt(c.offset, got.data(), c.n);
    ASSERT_TRUE(n.ok()) << c.offset;
    ASSERT_EQ(*n, c.expect) << c.offset;
    EXPECT_EQ(got.substr(0, *n), bytes.substr(c.offset, *n)) << c.offset;
  }
  CountingInput walked(bytes);
  ReadAheadInput walk(walked);
  char header[40];
  for (std::uint64_t at = 0; at + sizeof header <= bytes.size(); at += 100) {
    ASSERT_TRUE(walk.ReadAt(at, header, sizeof header).ok());
  }
  EXPECT_LE(walked.reads, 4);

  // A fault inside the block ahead does not fail a read before it.
  FailingInput failing(bytes, 1000);
  ReadAheadInput failing_ahead(failing);
  char small[8];
  Result<std::size_t> before = failing_ahead.ReadAt(10, small, sizeof small);
  ASSERT_TRUE(before.ok());
  EXPECT_EQ(std::string(small, *before), bytes.substr(10, 8));
  EXPECT_FALSE(failing_ahead.ReadAt(995, small, sizeof small).ok());
}

TEST(ReadExactTest, ReadsWholeRangesOrSaysWhy) {
  MemoryInput input("0123456789");
  struct Case {
    const char* name;
    std::uint64_t offset;
    std::size_t n;
    int error;
    std::string bytes;
  } cases[] = {
      {"inside", 2, 3, 0, "234"},
      {"to the end", 7, 3, 0, "789"},
      {"nothing at the end", 10, 0, 0, ""},
      {"one past the end", 8, 3, kEndOfData, ""},
      {"beyond the end", 11, 1, kEndOfData, ""},
      {"huge count", 1, std::size_t{1} << 62, kEndOfData, ""},
  };
  for (const Case& c : cases) {
    // The old text shows that a failure empties the string too.
    std::string out = "stale";
    EXPECT_EQ(ReadExact(input, c.offset, c.n, out).error(), c.error) << c.name;
    EXPECT_EQ(out, c.bytes) << c.name;
  }
  FailingInput failing("0123456789", 5);
  std::string out;
  // Bytes 4 and 5 are wanted, and 4 + 2 = 6 passes the limit of 5.
  EXPECT_EQ(ReadExact(failing, 4, 2, out).error(), kAccessDenied);
  EXPECT_EQ(out, "");
}

TEST(InputReaderTest, GivesTheRangeWhateverTheBufferSize) {
  const std::string bytes = "abcdefghijklmnopqrstuvwxyz";
  MemoryInput input(bytes);
  // A buffer of 7 needs reads of 7, 7 and 6 bytes for the 20; the largest size is cut to 20 by the
  // constructor.
  for (std::size_t buffer : {1, 2, 7, 64 * 1024}) {
    InputReader reader(input, 3, 20, buffer);
    std::string got;
    unsigned char c;
    while (reader.Next(c)) got += static_cast<char>(c);
    EXPECT_EQ(got, bytes.substr(3, 20)) << buffer;
    EXPECT_EQ(reader.error(), 0) << buffer;
    EXPECT_EQ(reader.remaining(), 0u) << buffer;
  }
}

TEST(InputReaderTest, TakeAndSkipStopAtTheEndOfTheRange) {
  MemoryInput input("abcdefghij");
  // The range is "bcdefghi", and the first refill brings in "bcd".
  InputReader reader(input, 1, 8, 3);
  std::string out;
  ASSERT_TRUE(reader.Take(2, out));
  EXPECT_EQ(out, "bc");
  // One step uses up the buffered "d", the other three pass "efg" unread, so the next refill
  // starts at "h".
  ASSERT_TRUE(reader.Skip(4));  // past the buffer and beyond it
  ASSERT_TRUE(reader.Take(2, out));
  EXPECT_EQ(out, "hi");
  EXPECT_FALSE(reader.Take(1, out));  // the range ends before "j"
  EXPECT_FALSE(reader.Skip(1));
}

TEST(InputReaderTest, AnArchiveShorterThanTheRangeIsAnError) {
  MemoryInput input("abcdef");
  InputReader reader(input, 2, 10, 4);
  std::string out;
  // The range claims 10 bytes, so Take starts, gets "cdef" and fails at the next refill.
  EXPECT_FALSE(reader.Take(10, out));
  InputReader again(input, 2, 10, 4);
  unsigned char c;
  int n = 0;
  while (again.Next(c)) ++n;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(again.error(), kEndOfData);

  FailingInput failing("abcdefgh", 4);
  // Reads of two bytes at 0 and 2 end within the limit of 4; the one at 4 would end at 6 and
  // fails.
  InputReader broken(failing, 0, 8, 2);
  n = 0;
  while (broken.Next(c)) ++n;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(broken.error(), kAccessDenied);
}

}  // namespace
}  // namespace base
