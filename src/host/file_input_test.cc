#include "host/file_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace host {
namespace {

TEST(FileInputTest, ReadsAtOffsetsWithoutMovingAnything) {
  char path[] = "/tmp/file_input_testXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string bytes = "0123456789abcdef";
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  base::Result<std::unique_ptr<FileInput>> adopted = FileInput::Adopt(fd);
  ASSERT_TRUE(adopted.ok());
  std::unique_ptr<FileInput> input = std::move(*adopted);
  unlink(path);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->size(), bytes.size());
  struct Case {
    std::uint64_t offset;
    std::size_t n;
    std::string expected;
  } cases[] = {{10, 4, "abcd"}, {0, 3, "012"}, {14, 8, "ef"}, {16, 1, ""}, {99, 1, ""}};
  for (const Case& c : cases) {
    std::string buffer(c.n, '?');
    base::Result<std::size_t> got = input->ReadAt(c.offset, buffer.data(), c.n);
    ASSERT_TRUE(got.ok()) << c.offset;
    EXPECT_EQ(buffer.substr(0, *got), c.expected) << c.offset;
  }
}

TEST(FileInputTest, AFileThatShrinksWhileOpenEndsEarly) {
  char path[] = "/tmp/file_input_testXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "0123456789", 10), 10);
  int writer = open(path, O_WRONLY);
  unlink(path);
  base::Result<std::unique_ptr<FileInput>> adopted = FileInput::Adopt(fd);
  ASSERT_TRUE(adopted.ok());
  std::unique_ptr<FileInput> input = std::move(*adopted);
  ASSERT_NE(input, nullptr);
  ASSERT_EQ(ftruncate(writer, 5), 0);
  close(writer);
  char buffer[8];
  EXPECT_EQ(input->size(), 10u);  // as it was when opened
  EXPECT_EQ(*input->ReadAt(3, buffer, sizeof buffer), 2u);
  EXPECT_EQ(*input->ReadAt(6, buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace host
