#include "menu/zip_peek.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "test_support/zip_image.h"

namespace menu {
namespace {

using test_support::BuildZipImage;
using test_support::ZipImageMember;

// Bytes in memory, counting the reads made of them and the bytes read.
class CountingInput final : public base::ArchiveInput {
 public:
  explicit CountingInput(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  base::Result<std::size_t> ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    ++reads;
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t got = std::min<std::size_t>(n, bytes_.size() - static_cast<std::size_t>(offset));
    bytes_.copy(static_cast<char*>(buffer), got, static_cast<std::size_t>(offset));
    read_bytes += got;
    return got;
  }
  int reads = 0;
  std::size_t read_bytes = 0;

 private:
  std::string bytes_;
};

const std::string kDiz = "Star Warden 1.2\r\n  a shareware space game\r\n";

// A small ZIP is one read: its members and its DIZ come from the tail held.
TEST(ZipPeekTest, ASmallZipIsOneRead) {
  auto input = std::make_shared<CountingInput>(BuildZipImage(
      {{"PROG.EXE", std::string(3000, 'M'), true}, {"FILE_ID.DIZ", kDiz, true}}));
  std::optional<ZipPeek> peek = PeekZip(input);
  ASSERT_TRUE(peek);
  ASSERT_EQ(peek->members.size(), 2u);
  EXPECT_TRUE(peek->complete());
  EXPECT_EQ(ReadPeekedMember(*peek, peek->members[1], 1 << 16), kDiz);
  EXPECT_EQ(ReadPeekedMember(*peek, peek->members[1], 5), "Star ");
  EXPECT_EQ(input->reads, 1);
}

// A ZIP that its tail holds whole is let go of at once: the peek keeps no
// file open, so peeks of a folder of ZIPs can be kept for later, and reads
// of it come from memory (none past its end). A larger one stays open.
TEST(ZipPeekTest, AZipHeldWholeLetsItsFileGo) {
  auto input = std::make_shared<CountingInput>(BuildZipImage({{"FILE_ID.DIZ", kDiz, true}}));
  std::optional<ZipPeek> peek = PeekZip(input);
  ASSERT_TRUE(peek);
  EXPECT_TRUE(peek->in_memory);
  EXPECT_EQ(input.use_count(), 1);  // only this test holds the file
  EXPECT_EQ(peek->input->size(), input->size());
  char byte = 0;
  base::Result<std::size_t> past = peek->input->ReadAt(input->size() + 10, &byte, 1);
  ASSERT_TRUE(past.ok());
  EXPECT_EQ(*past, 0u);
  EXPECT_EQ(ReadPeekedMember(*peek, peek->members[0], 1 << 16), kDiz);
  EXPECT_EQ(input->reads, 1);

  auto large = std::make_shared<CountingInput>(
      BuildZipImage({{"FILE_ID.DIZ", kDiz}, {"DATA.BIN", std::string(20000, 'd')}}));
  std::optional<ZipPeek> open = PeekZip(large);
  ASSERT_TRUE(open);
  EXPECT_FALSE(open->in_memory);
  EXPECT_EQ(ReadPeekedMember(*open, open->members[0], 1 << 16), kDiz);
}

// Peeks are kept only when they hold their file whole, once a path, and up
// to the bound on the bytes kept.
TEST(ZipPeekTest, KeptPeeksAreBounded) {
  const std::string small = BuildZipImage({{"A.TXT", std::string(15000, 'a')}});
  ZipPeeks peeks;
  int kept = 0;
  for (int i = 0; i < 600; ++i) {
    std::optional<ZipPeek> peek = PeekZip(std::make_shared<CountingInput>(small));
    ASSERT_TRUE(peek);
    if (peeks.Keep("Z" + std::to_string(i) + ".ZIP", *peek)) ++kept;
  }
  EXPECT_EQ(kept, static_cast<int>(ZipPeeks::kMaxBytes / small.size()));
  EXPECT_LE(peeks.bytes, ZipPeeks::kMaxBytes);
  ASSERT_NE(peeks.Find("Z0.ZIP"), nullptr);
  EXPECT_EQ(ReadPeekedMember(*peeks.Find("Z0.ZIP"), peeks.Find("Z0.ZIP")->members[0], 3), "aaa");
  EXPECT_EQ(peeks.Find("Z599.ZIP"), nullptr);

  ZipPeeks fresh;
  std::optional<ZipPeek> again = PeekZip(std::make_shared<CountingInput>(small));
  std::optional<ZipPeek> twice = PeekZip(std::make_shared<CountingInput>(small));
  EXPECT_TRUE(fresh.Keep("A.ZIP", *again));
  EXPECT_FALSE(fresh.Keep("A.ZIP", *twice));
  EXPECT_EQ(fresh.bytes, small.size());
  std::optional<ZipPeek> large = PeekZip(std::make_shared<CountingInput>(
      BuildZipImage({{"B.TXT", std::string(20000, 'b')}})));
  ASSERT_TRUE(large);
  EXPECT_FALSE(fresh.Keep("B.ZIP", *large));
  EXPECT_EQ(fresh.Find("B.ZIP"), nullptr);
}

// An end record behind a long comment is found in the longest tail.
TEST(ZipPeekTest, ALongCommentIsReadPast) {
  const std::string zip = BuildZipImage({{"FILE_ID.DIZ", kDiz}});
  const std::string comment(40000, 'c');
  auto input = std::make_shared<CountingInput>(zip.substr(0, zip.size() - 2) +
                                               test_support::ZipLe16(40000) + comment);
  std::optional<ZipPeek> peek = PeekZip(input);
  ASSERT_TRUE(peek);
  EXPECT_EQ(peek->comment, comment);
  EXPECT_EQ(ReadPeekedMember(*peek, peek->members[0], 1 << 16), kDiz);
}

// Of a directory larger than the bound only its first members are read,
// whatever the member count; those read as any others.
TEST(ZipPeekTest, ALargeDirectoryIsReadOnlyInPart) {
  std::vector<ZipImageMember> members = {{"-dirlist", "A zipped disk\r\n"}};
  for (int i = 0; i < 20000; ++i) members.push_back({"F" + std::to_string(100000 + i) + ".TXT", "x"});
  auto input = std::make_shared<CountingInput>(BuildZipImage(members));
  std::optional<ZipPeek> peek = PeekZip(input);
  ASSERT_TRUE(peek);
  EXPECT_EQ(peek->entries, 20001u);
  EXPECT_FALSE(peek->complete());
  EXPECT_GT(peek->members.size(), 500u);
  EXPECT_LT(peek->members.size(), 2000u);
  EXPECT_LE(input->read_bytes, (0xFFFF + 22) + kPeekDirectoryBytes);
  EXPECT_EQ(ReadPeekedMember(*peek, peek->members[0], 4096), "A zipped disk\r\n");
}

// A self-extractor's stub put in front without its offsets adjusted: the
// members are found where they lie.
TEST(ZipPeekTest, AStubInFrontMovesTheMembers) {
  const std::string stub = "MZ" + std::string(5000, '\0');
  auto input = std::make_shared<CountingInput>(stub + BuildZipImage({{"FILE_ID.DIZ", kDiz, true}}));
  std::optional<ZipPeek> peek = PeekZip(input);
  ASSERT_TRUE(peek);
  ASSERT_EQ(peek->members.size(), 1u);
  EXPECT_EQ(peek->members[0].local_offset, stub.size());
  EXPECT_EQ(ReadPeekedMember(*peek, peek->members[0], 1 << 16), kDiz);
}

// What a peek does not read, and members it cannot give.
TEST(ZipPeekTest, NoPeekOrNoMember) {
  const std::string good = BuildZipImage({{"FILE_ID.DIZ", kDiz}});
  std::string bad_signature = good;
  bad_signature[good.find(std::string("PK\1\2", 4))] = 'Q';
  std::string split = good;
  split[good.size() - 22 + 4] = 1;  // the end record's disk number
  std::string cut_directory = BuildZipImage({{"A.TXT", "a"}, {"B.TXT", "b"}}, {.count = 3});
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case no_peek[] = {
      {"no ZIP at all", "hello, world"},
      {"a central entry that is none", bad_signature},
      {"fewer members than the end record counts", cut_directory},
      {"a ZIP64 count", BuildZipImage({{"A.TXT", "a"}}, {.count = 0xFFFF})},
      {"an archive split over disks", split},
      {"a directory larger than the file before the end record", good.substr(good.size() - 52)},
  };
  for (const Case& c : no_peek) {
    EXPECT_FALSE(PeekZip(std::make_shared<CountingInput>(c.bytes))) << c.name;
  }
  // An empty member whose local header is not where the directory says.
  std::string misplaced = BuildZipImage({{"FILE_ID.DIZ", ""}});
  misplaced[misplaced.find(std::string("PK\1\2", 4)) + 42] = 5;
  std::optional<ZipPeek> moved = PeekZip(std::make_shared<CountingInput>(misplaced));
  ASSERT_TRUE(moved);
  EXPECT_FALSE(ReadPeekedMember(*moved, moved->members[0], 1 << 16));
  // Stored data that fails its CRC.
  std::string damaged = good;
  damaged[good.find("Star")] = 's';
  std::optional<ZipPeek> peek = PeekZip(std::make_shared<CountingInput>(damaged));
  ASSERT_TRUE(peek);
  EXPECT_FALSE(ReadPeekedMember(*peek, peek->members[0], 1 << 16));
}

}  // namespace
}  // namespace menu
