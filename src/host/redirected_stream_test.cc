#include "host/redirected_stream.h"
#include "test_support/scoped_temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace host {
namespace {

class StandardStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.ok()); }
  std::string Path() const { return dir_ / "file"; }
  test_support::ScopedTempDir dir_{"diskmenu-stream"};
};

TEST_F(StandardStreamTest, WritesToFilesAndReportsFailures) {
  int fd = open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(IsTerminal(fd));
  EXPECT_EQ(WriteAll(fd, "A:\\GAMES\r\n"), 10);
  EXPECT_EQ(WriteAll(fd, ""), 0);
  close(fd);
  int in = open(Path().c_str(), O_RDONLY);
  char buffer[32];
  ASSERT_EQ(read(in, buffer, sizeof(buffer)), 10);
  EXPECT_EQ(std::string(buffer, 10), "A:\\GAMES\r\n");
  close(in);

  struct Case {
    const char* name;
    int (*open_target)();
    long expected;
  } cases[] = {
      {"full disk", [] { return open("/dev/full", O_WRONLY); }, -39},
      {"read-only descriptor", [] { return open("/dev/null", O_RDONLY); }, -31},
      {"pipe without a reader", [] {
         int fds[2];
         if (pipe(fds) != 0) return -1;
         close(fds[0]);
         return fds[1];
       }, -31},
  };
  for (const Case& c : cases) {
    int target = c.open_target();
    ASSERT_GE(target, 0) << c.name;
    // The pipe case would end the test program by SIGPIPE if it were let
    // through.
    EXPECT_EQ(WriteAll(target, "bytes"), c.expected) << c.name;
    close(target);
  }
}

TEST_F(StandardStreamTest, ReadsOneLineAtATime) {
  int fd = open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::string content = "C:\\GAMES\r\n\nREADME.DOC\nabcdefghij\r\nlast";
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);

  int in = open(Path().c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  EXPECT_EQ(ReadLineFrom(in, 127), "C:\\GAMES");
  // Nothing behind the line was taken.
  EXPECT_EQ(lseek(in, 0, SEEK_CUR), 10);
  struct Case {
    std::size_t max_length;
    std::optional<std::string> expected;
  } cases[] = {{127, ""}, {127, "README.DOC"}, {4, "abcd"}, {127, "last"},
               {127, std::nullopt}, {127, std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(ReadLineFrom(in, c.max_length), c.expected);
  }
  close(in);
}

}  // namespace
}  // namespace host
