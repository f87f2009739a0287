// The two date forms of ISO 9660 and Rock Ridge's TF entry, built by hand:
// every offset from UTC, the forms cut short, the dates not recorded, the
// order of TF's times.
#include "volume/iso_time.h"

#include <gtest/gtest.h>

#include <string>

namespace volume {
namespace {

// 1994-03-09 10:30:00 UTC.
constexpr std::int64_t kTime = 763209000;

// Takes the full year and stores it less 1900, so 1994 becomes 94. No field is checked, which lets
// a test write month 13 or an offset out of range.
std::string Seven(int year, int month, int day, int hour, int minute, int second, int quarters) {
  const int bytes[] = {year - 1900, month, day, hour, minute, second, quarters};
  std::string out;
  // The mask keeps the low byte of a negative offset: -48 becomes 0xD0, which ZoneSeconds reads
  // back as -48 through signed char.
  for (int b : bytes) out += static_cast<char>(static_cast<unsigned char>(b & 0xFF));
  return out;
}

TEST(IsoTimeTest, RecordDates) {
  struct Case {
    const char* name;
    std::string seven;
    std::int64_t expected;
  };
  // An offset of 52 quarters is 46800 seconds, so 23:30 less 13 hours is 10:30 UTC. The rows with
  // 53 and -49 would also work out to kTime, so only the range check in ZoneSeconds makes them -1.
  const Case cases[] = {
      {"UTC", Seven(1994, 3, 9, 10, 30, 0, 0), kTime},
      {"local time 13 hours east", Seven(1994, 3, 9, 23, 30, 0, 52), kTime},
      {"local time 12 hours west, the day before", Seven(1994, 3, 8, 22, 30, 0, -48), kTime},
      {"a quarter of an hour west", Seven(1994, 3, 9, 10, 15, 0, -1), kTime},
      {"not recorded", std::string(7, '\0'), -1},
      {"an offset past 13 hours east", Seven(1994, 3, 9, 23, 45, 0, 53), -1},
      {"an offset past 12 hours west", Seven(1994, 3, 8, 22, 15, 0, -49), -1},
      {"month 13", Seven(1994, 13, 9, 10, 30, 0, 0), -1},
      {"cut short", Seven(1994, 3, 9, 10, 30, 0, 0).substr(0, 6), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoRecordTime(c.seven), c.expected) << c.name;
}

TEST(IsoTimeTest, LongFormDates) {
  struct Case {
    const char* name;
    std::string seventeen;
    std::int64_t expected;
  };
  // The offset byte is appended as a char because a NUL inside the literal would end the string
  // there. '\4' is four quarters, an hour, so 11:30 becomes 10:30 UTC. The last row has its 16
  // digits but no offset byte.
  const Case cases[] = {
      {"UTC", std::string("1994030910300000") + '\0', kTime},
      {"hundredths left out", std::string("1994030910300099") + '\0', kTime},
      {"an hour east", std::string("1994030911300000") + '\4', kTime},
      {"not recorded", std::string("0000000000000000") + '\0', -1},
      {"zeros", std::string(17, '\0'), -1},
      {"a year that is no number", std::string("19x4030910300000") + '\0', -1},
      {"a minute that is no number", std::string("19940309103x0000") + '\0', -1},
      {"cut short", std::string("1994030910300000"), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoLongTime(c.seventeen), c.expected) << c.name;
}

// A TF entry: signature, length, version 1, flags, the times.
std::string Tf(unsigned char flags, const std::string& times) {
  std::string entry = "TF";
  // Five bytes come before the times, so two short times give a length of 19. TfModifiedTime goes
  // by the size of the string, not by this byte.
  entry += static_cast<char>(5 + times.size());
  entry += '\1';
  entry += static_cast<char>(flags);
  return entry + times;
}

TEST(IsoTimeTest, TheModificationTimeOfTf) {
  // Differs from the modification time, so reading the wrong slot fails the test.
  const std::string other = Seven(2001, 2, 3, 4, 5, 6, 0);
  const std::string modified = Seven(1994, 3, 9, 10, 30, 0, 0);
  const std::string long_other = std::string("2001020304050600") + '\0';
  const std::string long_modified = std::string("1994030910300000") + '\0';
  struct Case {
    const char* name;
    std::string entry;
    std::optional<std::int64_t> expected;
  };
  // With flags 0x03 the modification time starts at 5 + 7 = 12, with 0x83 at 5 + 17 = 22. The cut
  // entry has 18 bytes where 12 + 7 = 19 are needed.
  const Case cases[] = {
      {"modify, access, attributes", Tf(0x0E, modified + other + other), kTime},
      {"after the creation time", Tf(0x03, other + modified), kTime},
      {"long form after the creation time", Tf(0x83, long_other + long_modified), kTime},
      {"long form alone", Tf(0x82, long_modified), kTime},
      {"creation and access only", Tf(0x05, other + other), std::nullopt},
      {"cut short", Tf(0x03, other + modified.substr(0, 6)), std::nullopt},
      {"a modification time not recorded", Tf(0x02, std::string(7, '\0')), std::nullopt},
      {"no flags byte", std::string("TF\4\1"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TfModifiedTime(c.entry), c.expected) << c.name;
}

}  // namespace
}  // namespace volume
