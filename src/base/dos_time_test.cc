// Times of disks and archives: DOS dates and times as this machine's local
// time (with the clock changes of a zone given as POSIX rules, so no zone
// files are needed), dates in UTC of every month and leap year, and the
// local text the listings show.
#include "base/dos_time.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// Sets TZ for one test and puts the old one back, also when the test fails.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (had_) setenv("TZ", saved_.c_str(), 1); else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string saved_;
};

TEST(DosTimeTest, DosTimesAreLocalTimeOnEveryDayOfAYearWithClockChanges) {
  // A zone that changes its clocks (as POSIX rules, so no zone files are
  // needed), and a year no other test uses: every half hour (and odd
  // seconds) of every day, including the two days the clocks change and
  // the hours that do not exist or come twice, as mktime gives them.
  ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  int checked = 0;
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= 31; ++day) {
      const auto date = static_cast<std::uint16_t>((2100 - 1980) << 9 | month << 5 | day);
      for (int minutes = 0; minutes < 24 * 60; minutes += 30) {
        const auto time = static_cast<std::uint16_t>((minutes / 60) << 11 | (minutes % 60) << 5 | 7);
        std::tm tm{};
        tm.tm_year = 200;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = minutes / 60;
        tm.tm_min = minutes % 60;
        tm.tm_sec = 14;
        tm.tm_isdst = -1;
        const std::int64_t expected = std::mktime(&tm);
        ASSERT_EQ(UnixTimeFromDos(date, time), expected) << month << "-" << day << " " << minutes;
        ++checked;
      }
    }
  }
  EXPECT_EQ(UnixTimeFromDos(0x5A21 & ~31, 0), -1);  // day 0
  EXPECT_GT(checked, 365 * 48);
}

TEST(DosTimeTest, UtcDatesOfEveryKind) {
  struct Case {
    const char* name;
    int year, month, day, hour, minute, second;
    std::int64_t expected;  // from date -u -d ... +%s
  };
  const Case cases[] = {
      {"the epoch", 1970, 1, 1, 0, 0, 0, 0},
      {"a DOS-era time", 1994, 3, 9, 10, 30, 0, 763209000},
      {"leap day", 1996, 2, 29, 23, 59, 59, 825638399},
      {"leap day of a 400th year", 2000, 2, 29, 12, 0, 0, 951825600},
      {"after 2038", 2107, 12, 31, 23, 59, 58, 4354819198},
      {"before 1970", 1969, 12, 31, 23, 0, 0, -3600},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnixTimeFromUtc(c.year, c.month, c.day, c.hour, c.minute, c.second), c.expected)
        << c.name;
  }
  const Case errors[] = {
      {"month 0", 1994, 0, 9, 10, 30, 0, -1},
      {"month 13", 1994, 13, 9, 10, 30, 0, -1},
      {"day 0", 1994, 3, 0, 10, 30, 0, -1},
      {"February 29 of a common year", 1995, 2, 29, 0, 0, 0, -1},
      {"February 29 of a century", 1900, 2, 29, 0, 0, 0, -1},
      {"April 31", 1994, 4, 31, 0, 0, 0, -1},
      {"hour 24", 1994, 3, 9, 24, 0, 0, -1},
      {"minute 60", 1994, 3, 9, 10, 60, 0, -1},
      {"second 60", 1994, 3, 9, 10, 30, 60, -1},
      {"a negative hour", 1994, 3, 9, -1, 0, 0, -1},
  };
  for (const Case& c : errors) {
    EXPECT_EQ(UnixTimeFromUtc(c.year, c.month, c.day, c.hour, c.minute, c.second), -1) << c.name;
  }
}

TEST(DosTimeTest, TextIsTheLocalDateAndTime) {
  ScopedZone zone("XYZ-2");  // two hours east of UTC, no clock changes
  EXPECT_EQ(LocalDateTimeText(763209000), "1994-03-09 12:30");
  EXPECT_EQ(LocalDateTimeText(825638399), "1996-03-01 01:59");
  EXPECT_EQ(LocalDateTimeText(-1), "");
}

}  // namespace
}  // namespace base
