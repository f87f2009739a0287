// The batch flush: the descriptor limit as the process has it, one kept
// descriptor per folder however many files went into it, and the flush of
// each file of a batch with its own result.
#include "host/batch_flush.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

// Each file's flush has its own result, in the order of the files, however
// the flushes go to the kernel (all at once through io_uring, or shared by
// threads): a descriptor that cannot be flushed fails alone, among many in
// flight.
TEST(BatchFlushTest, EachFileOfABatchIsFlushedWithItsOwnResult) {
  test_support::ScopedTempDir temp("flush_files");
  const UniqueFd folder(open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  std::vector<UniqueFd> files;
  std::vector<int> fds;
  std::vector<bool> good;
  // More than one ring holds at once (4096), so the ring is refilled, where
  // the hard limit on descriptors allows as many.
  const RaisedDescriptorLimit raised(RaisedDescriptorLimit::kHardLimit);
  const std::size_t count = std::min<std::size_t>(5000, OpenDescriptorLimit().value_or(1024) - 100);
  for (std::size_t i = 0; i < count; ++i) {
    files.emplace_back(openat(folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    ASSERT_TRUE(files.back().valid());
    ASSERT_EQ(write(files.back().get(), "data", 4), 4);
    const bool closed = i % 997 == 3;  // a few that are not open
    fds.push_back(closed ? -1 : files.back().get());
    good.push_back(!closed);
  }
  for (const FlushWay way : {FlushWay::kBest, FlushWay::kThreads}) {
    SCOPED_TRACE(way == FlushWay::kBest ? "best" : "threads");
    const std::vector<base::Status> results = FlushFiles(fds, way);
    ASSERT_EQ(results.size(), fds.size());
    for (std::size_t i = 0; i < fds.size(); ++i) {
      EXPECT_EQ(results[i].ok(), good[i]) << i;
    }
    EXPECT_TRUE(FlushFiles({}, way).empty());
  }
}

TEST(BatchFlushTest, ABackgroundFlushIsWaitedFor) {
  test_support::ScopedTempDir temp("background_flush");
  const UniqueFd folder(open(temp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const UniqueFd file(open((temp.path() + "/F").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  ASSERT_TRUE(folder.valid() && file.valid());
  BackgroundFlush flush;
  EXPECT_TRUE(flush.Wait().empty());  // none started
  flush.Start({file.get(), -1});
  EXPECT_TRUE(flush.running());
  const std::vector<base::Status> results = flush.Wait();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_TRUE(results[0].ok());
  EXPECT_FALSE(results[1].ok());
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
