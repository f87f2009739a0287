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

TEST_F(StandardStreamTest, ReadsOneLineAtATime) {
  int fd = open(Path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::string content = "C:\\GAMES\r\n\nREADME.DOC\nabcdefghij\r\nlast";
  ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);

  int in = open(Path().c_str(), O_RDONLY);
  ASSERT_GE(in, 0);
  EXPECT_FALSE(IsTerminal(in));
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
