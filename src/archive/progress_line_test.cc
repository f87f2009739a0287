// The progress row: nothing before its delay or when off, redrawn at most
// a few times a second, cut to the terminal's width, wiped at the end with
// carriage returns and spaces only.
#include "archive/progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace archives {
namespace {

using std::chrono::milliseconds;

TEST(ProgressLineTest, ShowsOnlyAfterItsDelayAndWipesItself) {
  std::ostringstream out;
  ProgressLine progress(out, 60);
  progress.Start("BIG.BIN", 10 * 1024 * 1024);
  const auto start = ProgressLine::Clock::now();
  progress.Advance(1024 * 1024, start + milliseconds(100));
  EXPECT_EQ(out.str(), "");  // quick work shows nothing
  progress.Advance(4 * 1024 * 1024, start + milliseconds(600));
  const std::string drawn = out.str();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn[0], '\r');
  EXPECT_NE(drawn.find("BIG.BIN"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("5.0 MB of 10.0 MB"), std::string::npos) << drawn;
  EXPECT_LE(drawn.size(), 60u) << drawn;  // "\r" and at most 59 columns
  progress.Advance(1024, start + milliseconds(650));
  EXPECT_EQ(out.str(), drawn);  // not again so soon
  progress.Advance(1024, start + milliseconds(900));
  EXPECT_GT(out.str().size(), drawn.size());
  progress.End();
  const std::string all = out.str();
  EXPECT_EQ(all.substr(all.size() - 61), "\r" + std::string(59, ' ') + "\r");
  EXPECT_EQ(all.find('\x1b'), std::string::npos);
  EXPECT_EQ(all.find('\n'), std::string::npos);
}

TEST(ProgressLineTest, OffDrawsNothing) {
  std::ostringstream out;
  ProgressLine progress(out, 0);
  progress.Start("BIG.BIN", 100);
  progress.Advance(50, ProgressLine::Clock::now() + std::chrono::seconds(5));
  progress.End();
  EXPECT_EQ(out.str(), "");
}

TEST(ProgressLineTest, RowsFitTheirWidth) {
  const std::string long_name(200, 'n');
  for (int columns : {20, 40, 80, 132}) {
    const std::string row = ProgressLine::Row(long_name, 3 << 20, 50 << 20, 12.5 * (1 << 20), columns);
    EXPECT_LE(static_cast<int>(row.size()), columns - 1) << columns << row;
  }
  const std::string row = ProgressLine::Row("BIG.BIN", 25 << 20, 50 << 20, 1 << 20, 80);
  EXPECT_NE(row.find("[#"), std::string::npos) << row;  // half the bar filled
  const std::size_t open = row.find('['), close = row.find(']');
  const std::string bar = row.substr(open + 1, close - open - 1);
  EXPECT_EQ(std::count(bar.begin(), bar.end(), '#'), static_cast<long>(bar.size() / 2)) << row;
  EXPECT_NE(row.find("1.0 MB/s"), std::string::npos) << row;
}

}  // namespace
}  // namespace archives
