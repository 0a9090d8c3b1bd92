#include "platform/calendar.hpp"

#include <algorithm>
#include <ctime>
#include <limits>
#include <type_traits>

namespace vorn::platform::calendar {
namespace {

static_assert(sizeof(std::time_t) == 8 && std::is_signed_v<std::time_t>,
              "the local-zone probes need a signed 64-bit time_t");

bool checked_mul(std::int64_t a, std::int64_t b, std::int64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}
bool checked_add(std::int64_t a, std::int64_t b, std::int64_t& out) {
  return !__builtin_add_overflow(a, b, &out);
}

// UTC offset of the host's local zone at an instant, in seconds.
std::optional<std::int64_t> offset_at(std::int64_t utc_seconds) {
  const std::time_t t = utc_seconds;
  std::tm parts{};
  if (::localtime_r(&t, &parts) == nullptr) return std::nullopt;
  return static_cast<std::int64_t>(parts.tm_gmtoff);
}

}  // namespace

std::optional<std::int64_t> first_day_of_month(std::int64_t year, int month) {
  if (month < 1 || month > 12) return std::nullopt;
  // Years counted from March, so the leap day ends the year; 400-year eras of 146097 days.
  if (year == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;  // 0 to 399
  const std::int64_t month_from_march = month > 2 ? month - 3 : month + 9;
  const std::int64_t day_of_year = (153 * month_from_march + 2) / 5;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  std::int64_t days = 0;
  if (!checked_mul(era, 146097, days)) return std::nullopt;
  if (!checked_add(days, day_of_era - 719468, days)) return std::nullopt;
  return days;
}

std::optional<std::int64_t> add_days(std::int64_t day, std::int64_t count) {
  std::int64_t out = 0;
  if (!checked_add(day, count, out)) return std::nullopt;
  return out;
}

LocalOffsets local_offsets(std::int64_t local_seconds) {
  // Every zone's offset stays well within a day of UTC, so the instants that can show this
  // wall-clock time lie within a day of it read as UTC. Probing every three hours across that
  // window collects the offsets in force on both sides of any transition near it; a candidate
  // offset counts when the instant it implies really carries that offset.
  constexpr std::int64_t kStep = 3 * 3600;
  constexpr int kProbes = 10;  // each side
  std::array<std::int64_t, 2 * kProbes + 1> candidates{};
  std::size_t candidate_count = 0;
  for (int k = -kProbes; k <= kProbes; ++k) {
    std::int64_t probe = 0;
    if (!checked_add(local_seconds, k * kStep, probe)) continue;
    const auto offset = offset_at(probe);
    if (!offset) continue;
    const auto end = candidates.begin() + static_cast<std::ptrdiff_t>(candidate_count);
    if (std::find(candidates.begin(), end, *offset) == end) candidates[candidate_count++] = *offset;
  }
  std::sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(candidate_count));

  LocalOffsets result;
  for (std::size_t i = 0; i < candidate_count && result.count < result.seconds.size(); ++i) {
    std::int64_t instant = 0;
    if (__builtin_sub_overflow(local_seconds, candidates[i], &instant)) continue;
    if (offset_at(instant) == candidates[i]) result.seconds[result.count++] = candidates[i];
  }
  return result;
}

}  // namespace vorn::platform::calendar
