#include "volume/iso_time.h"

#include "base/dos_time.h"

namespace volume {
namespace {

// Seconds east of UTC of an offset byte; nullopt outside -48 to +52.
std::optional<std::int64_t> ZoneSeconds(char offset_byte) {
  const int quarters = static_cast<signed char>(offset_byte);
  if (quarters < -48 || quarters > 52) return std::nullopt;
  return static_cast<std::int64_t>(quarters) * 15 * 60;
}

// The number written by `count` decimal digits; -1 when one is no digit.
int Digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The UTC instant of a local date and time written with its zone offset.
std::int64_t AtOffset(int year, int month, int day, int hour, int minute, int second,
                      char offset_byte) {
  const std::optional<std::int64_t> zone = ZoneSeconds(offset_byte);
  const std::int64_t local = base::UnixTimeFromUtc(year, month, day, hour, minute, second);
  if (!zone || local == -1) return -1;
  return local - *zone;
}

constexpr unsigned char kTfCreation = 0x01;
constexpr unsigned char kTfModify = 0x02;
constexpr unsigned char kTfLongForm = 0x80;

}  // namespace

std::int64_t IsoRecordTime(std::string_view seven) {
  if (seven.size() < 7) return -1;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(seven[i]); };
  return AtOffset(1900 + byte(0), byte(1), byte(2), byte(3), byte(4), byte(5), seven[6]);
}

std::int64_t IsoLongTime(std::string_view seventeen) {
  if (seventeen.size() < 17) return -1;
  const std::string_view digits = seventeen.substr(0, 14);
  const int year = Digits(digits, 0, 4), month = Digits(digits, 4, 2), day = Digits(digits, 6, 2),
            hour = Digits(digits, 8, 2), minute = Digits(digits, 10, 2),
            second = Digits(digits, 12, 2);
  if (year < 0) return -1;
  return AtOffset(year, month, day, hour, minute, second, seventeen[16]);
}

std::optional<std::int64_t> TfModifiedTime(std::string_view entry) {
  if (entry.size() < 5) return std::nullopt;
  const auto flags = static_cast<unsigned char>(entry[4]);
  if (!(flags & kTfModify)) return std::nullopt;
  const std::size_t width = (flags & kTfLongForm) ? 17 : 7;
  // The times follow in the order of their flags: the creation time, when
  // kept, comes before the modification time.
  const std::size_t at = 5 + ((flags & kTfCreation) ? width : 0);
  if (at + width > entry.size()) return std::nullopt;
  const std::string_view stamp = entry.substr(at, width);
  const std::int64_t time = width == 17 ? IsoLongTime(stamp) : IsoRecordTime(stamp);
  if (time == -1) return std::nullopt;
  return time;
}

}  // namespace volume
