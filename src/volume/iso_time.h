// The dates a CD image keeps, as Unix time. ISO 9660 writes a date in two
// forms, each with the offset from UTC of the zone it was written in (in
// quarter hours, -48 to +52), so each names an instant: the 7 bytes of a
// directory record (years since 1900, month, day, hour, minute, second,
// offset) and the 17 of a volume descriptor (16 digits "YYYYMMDDHHMMSScc",
// hundredths last, then the offset). Rock Ridge's TF entry keeps a file's
// times in either form.
#ifndef DISKMENU_VOLUME_ISO_TIME_H_
#define DISKMENU_VOLUME_ISO_TIME_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace volume {

// A directory record's date (its 7 bytes); -1 when it is cut short or
// names no date (zeros: not recorded).
std::int64_t IsoRecordTime(std::string_view seven);

// A date in the 17-byte form (the hundredths are left out); -1 when it is
// cut short or names no date (zeros: not recorded).
std::int64_t IsoLongTime(std::string_view seventeen);

// The modification time a Rock Ridge TF entry keeps (the whole entry, from
// its signature); nullopt when it keeps none or it is cut short.
std::optional<std::int64_t> TfModifiedTime(std::string_view entry);

}  // namespace volume

#endif  // DISKMENU_VOLUME_ISO_TIME_H_
