// Times as old disks and archives keep them, made into Unix time (seconds
// since 1970-01-01 00:00 UTC) and back.
//
// DOS kept the local time of the machine that wrote a file and no time
// zone: a FAT directory entry's or a ZIP member's date and time are read
// here as the local time of this machine (its TZ), as unzip and a Linux
// mount of a FAT disk read them. CD images keep a time with its offset from
// UTC, which makes it an instant by itself.
#ifndef DISKMENU_BASE_DOS_TIME_H_
#define DISKMENU_BASE_DOS_TIME_H_

#include <cstdint>
#include <string>

namespace base {

// Unix time of a DOS date and time (local time), or -1 when the fields make
// no date.
std::int64_t UnixTimeFromDos(std::uint16_t dos_date, std::uint16_t dos_time);

// The DOS date and time (local time) of a Unix time; both 0 when it falls
// outside what DOS can hold (before 1980, after 2107).
void DosTimeFromUnix(std::int64_t unix_time, std::uint16_t* dos_date, std::uint16_t* dos_time);

// Unix time of a date and time in UTC (month 1-12, day 1-31, hour 0-23,
// minute and second 0-59), or -1 when the fields make no date.
std::int64_t UnixTimeFromUtc(int year, int month, int day, int hour, int minute, int second);

// A Unix time as this machine's local date and time, "1994-03-09 10:30";
// "" for -1 (no time known).
std::string LocalDateTimeText(std::int64_t unix_time);

}  // namespace base

#endif  // DISKMENU_BASE_DOS_TIME_H_
