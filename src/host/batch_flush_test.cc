// The batch flush: the descriptor limit as the process has it, one kept
// descriptor per folder however many files went into it, and the file
// system flush over folders that share a file system.
#include "host/batch_flush.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "test_support/scoped_temp_dir.h"

namespace host {
namespace {

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

TEST(BatchFlushTest, TheDescriptorLimitIsTheSoftLimit) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit lower = saved;
  lower.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lower), 0);
  const std::optional<std::size_t> limit = OpenDescriptorLimit();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(limit, std::optional<std::size_t>(200));
}

TEST(BatchFlushTest, EachFolderIsKeptOnceAndFlushed) {
  test_support::ScopedTempDir temp("batch_flush");
  std::filesystem::create_directories(temp.path() + "/a");
  std::filesystem::create_directories(temp.path() + "/b");
  const UniqueFd a1(open((temp.path() + "/a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const UniqueFd a2(open((temp.path() + "/a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const UniqueFd b(open((temp.path() + "/b").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(a1.valid() && a2.valid() && b.valid());

  EXPECT_TRUE(FlushFileSystems({a1.get(), a2.get(), b.get()}).ok());

  const std::size_t before = OpenDescriptors();
  FolderFlushes flushes;
  for (const UniqueFd* fd : {&a1, &a2, &b, &a1}) flushes.Add(fd->get());
  EXPECT_EQ(OpenDescriptors(), before + 2);  // a and b, each once
  flushes.Flush();
  EXPECT_EQ(OpenDescriptors(), before);
  // Forgotten after the flush: the folder is kept again for the next batch.
  flushes.Add(a1.get());
  EXPECT_EQ(OpenDescriptors(), before + 1);
}

TEST(BatchFlushTest, TheRaisedLimitLastsAsLongAsItsOwner) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_GE(saved.rlim_max, 1000u);
  struct rlimit lower = saved;
  lower.rlim_cur = 200;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lower), 0);
  {
    const RaisedDescriptorLimit raised(1000);
    EXPECT_EQ(OpenDescriptorLimit(), std::optional<std::size_t>(1000));
    {
      const RaisedDescriptorLimit lower_than_now(500);  // leaves it as it is
      EXPECT_EQ(OpenDescriptorLimit(), std::optional<std::size_t>(1000));
    }
    EXPECT_EQ(OpenDescriptorLimit(), std::optional<std::size_t>(1000));
  }
  EXPECT_EQ(OpenDescriptorLimit(), std::optional<std::size_t>(200));
  if (saved.rlim_max != RLIM_INFINITY) {
    const RaisedDescriptorLimit past_the_hard_limit(saved.rlim_max + 1000);
    EXPECT_EQ(OpenDescriptorLimit(), std::optional<std::size_t>(saved.rlim_max));
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

TEST(BatchFlushTest, ABackgroundFlushIsWaitedFor) {
  test_support::ScopedTempDir temp("background_flush");
  const UniqueFd folder(open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  BackgroundFlush flush;
  EXPECT_TRUE(flush.Wait().ok());  // none started
  flush.Start({folder.get()});
  EXPECT_TRUE(flush.running());
  EXPECT_TRUE(flush.Wait().ok());
  EXPECT_FALSE(flush.running());
  // A second start before the first is waited for would lose its result.
  EXPECT_DEATH(
      {
        BackgroundFlush twice;
        twice.Start({folder.get()});
        twice.Start({folder.get()});
      },
      "");
}

}  // namespace
}  // namespace host
