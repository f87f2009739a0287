/*
 * Converts between packed DOS dates, Unix time and calendar fields. Local times rest on the C
 * library and its time zone, while UTC dates are computed by arithmetic alone. Reading a DOS time
 * first looks for the day's midnight in a shared cache and adds the time of day; days with a clock
 * change and times out of range go to mktime each time.
 */
#include "base/dos_time.h"

#include <cstdio>
#include <ctime>
#include <unordered_map>

namespace base {
namespace {

// mktime of a DOS date and time read as local time; -1 when it makes none.
std::int64_t LocalTime(std::uint16_t dos_date, int hour, int minute, int second) {
  // The date packs years since 1980 in 7 bits, the month in 4 and the day in 5: 1C69h is
  // 1994-03-09. mktime carries a day past the month's end into the next month, so April 31 becomes
  // May 1.
  std::tm tm{};
  tm.tm_year = ((dos_date >> 9) & 127) + 80;
  tm.tm_mon = ((dos_date >> 5) & 15) - 1;
  tm.tm_mday = dos_date & 31;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // DOS kept local time
  std::time_t t = std::mktime(&tm);
  return t == static_cast<std::time_t>(-1) ? -1 : static_cast<std::int64_t>(t);
}

// The local midnight of each DOS date met so far, or -1 for a day whose
// clock changes (not 86,400 seconds long): mktime reads the time zone on
// every call, which thousands of members would pay for one by one.
std::unordered_map<std::uint16_t, std::int64_t>& Midnights() {
  // An entry holds for the time zone in force when it was made; a later change of TZ does not
  // renew it.
  static std::unordered_map<std::uint16_t, std::int64_t> midnights;
  return midnights;
}

bool LeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && LeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  // Counts years from March 1, so that a leap day falls at the very end of a year.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
  // 61 for May.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

std::int64_t UnixTimeFromDos(std::uint16_t dos_date, std::uint16_t dos_time) {
  int day = dos_date & 31;
  int month = (dos_date >> 5) & 15;
  if (day < 1 || month < 1 || month > 12) return -1;
  // Seconds are stored halved, so a stored 7 means 14. The fields have room for hour 31 or second
  // 62, hence the range check below.
  const int hour = (dos_time >> 11) & 31, minute = (dos_time >> 5) & 63, second = (dos_time & 31) * 2;
  if (hour < 24 && minute < 60 && second < 60) {
    auto& midnights = Midnights();
    auto it = midnights.find(dos_date);
    if (it == midnights.end()) {
      if (midnights.size() >= 4096) midnights.clear();
      const std::int64_t start = LocalTime(dos_date, 0, 0, 0);
      const std::int64_t end = LocalTime(dos_date, 23, 59, 58);
      // From 00:00:00 to 23:59:58 is 86,398 seconds; a day that loses an hour gives 82,798.
      const bool plain_day = start != -1 && end - start == 86398;
      it = midnights.emplace(dos_date, plain_day ? start : -1).first;
    }
    if (it->second != -1) return it->second + hour * 3600 + minute * 60 + second;
  }
  return LocalTime(dos_date, hour, minute, second);
}

void DosTimeFromUnix(std::int64_t unix_time, std::uint16_t* dos_date, std::uint16_t* dos_time) {
  *dos_date = *dos_time = 0;
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm local{};
  // Years 1980 to 2107 are what the 7 bits can hold; outside them both results stay 0.
  if (localtime_r(&t, &local) == nullptr || local.tm_year < 80 || local.tm_year > 207) return;
  *dos_date = static_cast<std::uint16_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 |
                                         local.tm_mday);
  *dos_time = static_cast<std::uint16_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                         local.tm_sec / 2);
}

std::int64_t UnixTimeFromUtc(int year, int month, int day, int hour, int minute, int second) {
  // The month is checked before DaysInMonth uses it as an index.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return -1;
  }
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

std::string LocalDateTimeText(std::int64_t unix_time) {
  if (unix_time == -1) return "";
  const std::time_t t = static_cast<std::time_t>(unix_time);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return text;
}

}  // namespace base
