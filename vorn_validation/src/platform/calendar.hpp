#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

// Proleptic Gregorian day arithmetic and the host's local time zone.
//
// Days are counted from 1970-01-01 (day 0). Every operation checks its 64-bit arithmetic and
// answers nothing instead of overflowing, so callers can feed it any field values.
namespace vorn::platform::calendar {

// Day number of the first day of `month` (1 to 12) of `year`, or nothing when the month is out
// of range or the day number does not fit.
std::optional<std::int64_t> first_day_of_month(std::int64_t year, int month);

// `day` + `count`, or nothing on overflow.
std::optional<std::int64_t> add_days(std::int64_t day, std::int64_t count);

// The offsets (seconds east of UTC) under which the host's local zone shows the wall-clock time
// `local_seconds` (seconds since 1970-01-01T00:00:00 of the local clock): one in ordinary times,
// two when the clock was turned back and the time occurs twice, none when the clock was turned
// forward over it. Sorted ascending. Instants the host cannot convert give none.
struct LocalOffsets {
  std::size_t count = 0;
  std::array<std::int64_t, 2> seconds{};
};
LocalOffsets local_offsets(std::int64_t local_seconds);

}  // namespace vorn::platform::calendar
