/*
 * Checks on real pipes that a descriptor is closed by its last owner, and that a write cut short
 * reports the right count.
 */
#include "host/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace host {
namespace {

TEST(UniqueFdTest, ClosesWhatItHolds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[1]);
  {
    UniqueFd owner(fds[0]);
    // F_GETFD serves as a probe: it gives 0 for an open descriptor without close-on-exec, and -1
    // with EBADF once it is closed.
    EXPECT_EQ(fcntl(fds[0], F_GETFD), 0);
    UniqueFd moved(std::move(owner));
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(moved.get(), fds[0]);
  }
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(UniqueFdTest, WriteFullyTellsHowMuchWentBeforeItStopped) {
  int fds[2];
  // Non-blocking, so a full pipe gives EAGAIN; a blocking write would wait forever, as nothing
  // reads meanwhile.
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  const long capacity = fcntl(fds[1], F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);

  const std::string small = "hello";
  std::size_t written = 99;
  EXPECT_EQ(WriteFully(fds[1], small.data(), small.size(), &written), 0);
  EXPECT_EQ(written, small.size());

  // More than the pipe holds: it stops when the pipe is full, and says so.
  const std::string big(static_cast<std::size_t>(capacity) * 2, 'x');
  EXPECT_EQ(WriteFully(fds[1], big.data(), big.size(), &written), EAGAIN);
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, big.size());

  // What it says went is what the pipe holds.
  std::string back(big.size(), '\0');
  const ssize_t got = read(fds[0], back.data(), back.size());
  ASSERT_GT(got, 0);
  // The 5 bytes of "hello" are still unread ahead of the big write.
  EXPECT_EQ(static_cast<std::size_t>(got), small.size() + written);
  EXPECT_EQ(back.substr(0, small.size()), small);
}

}  // namespace
}  // namespace host
