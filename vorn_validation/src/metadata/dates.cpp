/*
 * Turns XMP and PDF date strings into ParsedDate fields, computes the instant in milliseconds
 * since the Unix epoch that those fields denote, and tests whether a PDF date and an XMP date name
 * the same instant. XMP text is read byte by byte, with each field clamped into range. PDF text is
 * first transcoded from UTF-8 into at most 23 UTF-16 units and then read at fixed positions.
 * instant_millis picks its arithmetic by calendar: PDF dates go through the Julian-day formulas
 * here, Julian before the Gregorian switch, while XMP dates go through the platform calendar and,
 * when no zone was written, the host's local offsets. dates_equivalent chains parse, instant and
 * comparison, and any absent step makes the dates unequal.
 */
#include "metadata/dates.hpp"

#include "base/utf8.hpp"
#include "metadata/xmp_numbers.hpp"
#include "platform/calendar.hpp"

#include <algorithm>
#include <string>

namespace vorn {
namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;
// Day number of 1970-01-01 in the Julian day count.
constexpr std::int64_t kEpochDayNumber = 2'440'588;
// First day number of the Gregorian calendar (1582-10-15).
constexpr std::int64_t kGregorianStart = 2'299'161;
// How far back a wall-clock time inside a forward gap may be moved to find its offset.
constexpr std::int32_t kGapSearchMinutes = 180;
// Longest PDF date: "D:" + 14 digits + "+HH'mm'" + one trailing apostrophe.
constexpr std::size_t kMaxPdfDateUnits = 23;
// Fields beyond this bound are refused, which keeps the day-number formula inside 64 bits.
constexpr std::int64_t kMaxDayField = 1'000'000'000'000'000;

// Division rounding toward negative infinity, which the day and second arithmetic needs once a
// value is negative: floor_div(-7, 2) first gives q = -3, the remainder -1 is non-zero and the
// signs differ, so the result is -4.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The builtins report overflow as true; these wrappers return true only when the exact result fits
// in 64 bits.
bool checked_add(std::int64_t a, std::int64_t b, std::int64_t& out) {
  return !__builtin_add_overflow(a, b, &out);
}
bool checked_mul(std::int64_t a, std::int64_t b, std::int64_t& out) {
  return !__builtin_mul_overflow(a, b, &out);
}

// a * factor + b, or nothing on overflow.
std::optional<std::int64_t> mul_add(std::int64_t a, std::int64_t factor, std::int64_t b) {
  std::int64_t out = 0;
  // The product is checked before the sum; `out` first holds the product and is then overwritten
  // with the sum.
  if (!checked_mul(a, factor, out) || !checked_add(out, b, out)) return std::nullopt;
  return out;
}

bool is_zone_start(char c) { return c == 'Z' || c == '+' || c == '-'; }

// The two parts of the day-number formula shared by both calendars: the days of the months
// before `month` counted from March, and the shifted year.
struct MarchYear {
  std::int64_t y;
  std::int64_t month_days;
};
// Fields past plus or minus 10^15 are refused up front, so 365 * y and 153 * m cannot overflow.
// Moving January and February to the end of the previous year puts the leap day last, and adding
// 4800 keeps the shifted year positive for any year after -4800.
std::optional<MarchYear> march_year(std::int64_t year, std::int64_t month, std::int64_t day) {
  for (const std::int64_t field : {year, month, day}) {
    if (field > kMaxDayField || field < -kMaxDayField) return std::nullopt;
  }
  const std::int64_t a = month <= 2 ? 1 : 0;  // January and February
  const std::int64_t y = year + 4800 - a;
  const std::int64_t m = month + 12 * a - 3;
  // (153 * m + 2) / 5 counts the days before month m of a March-based year: March (m = 0) gives 0,
  // and January (a = 1, m = 10) gives 1532 / 5 = 306.
  return MarchYear{y, floor_div(153 * m + 2, 5)};
}

std::optional<std::int64_t> julian_calendar_day(std::int64_t year, std::int64_t month,
                                                std::int64_t day) {
  const auto base = march_year(year, month, day);
  if (!base) return std::nullopt;
  // Julian-calendar day number, with only the four-year leap rule. For 1582-10-04, y = 6382 and
  // month_days = 214, so 4 + 214 + 2329430 + 1595 - 32083 = 2299160, the day before
  // kGregorianStart.
  return day + base->month_days + 365 * base->y + floor_div(base->y, 4) - 32083;
}

}  // namespace

// --- XMP dates ---------------------------------------------------------------------------------

namespace metadata {

std::optional<std::int32_t> gather_xmp_integer(std::string_view bytes, std::size_t& position,
                                               std::int32_t maximum) {
  std::size_t at = position;
  // Accumulated modulo 2^32: a run too long for 32 bits wraps instead of failing, and the
  // wrapped value, read as signed, is then clamped like any other.
  std::uint32_t value = 0;
  while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
    value = value * 10u + static_cast<std::uint32_t>(bytes[at] - '0');
    ++at;
  }
  // No digit at all: absent, with `position` left where it was.
  if (at == position) return std::nullopt;
  position = at;
  const auto as_signed = static_cast<std::int32_t>(value);  // two's complement reading
  // A wrapped run that reads as negative lands on 0: "4294967295" wraps to 0xFFFFFFFF, reads as -1
  // and returns 0. A negative `maximum` narrows the range to 0 alone, which keeps clamp's lower
  // bound at or below its upper bound.
  return std::clamp<std::int32_t>(as_signed, 0, std::max<std::int32_t>(maximum, 0));
}

bool take_byte(std::string_view bytes, std::size_t& position, char expected) {
  if (position < bytes.size() && bytes[position] == expected) {
    ++position;
    return true;
  }
  return false;
}

}  // namespace metadata

std::optional<ParsedDate> ParsedDate::from_xmp(std::string_view text) {
  using metadata::gather_xmp_integer;
  using metadata::take_byte;
  ParsedDate date;  // year 0, month index -1, day 0, local zone
  date.calendar = CalendarKind::ProlepticGregorian;
  // Empty text is still a date: all defaults with the local zone, not absent.
  if (text.empty()) return date;
  std::size_t pos = 0;
  const auto at_end = [&] { return pos >= text.size(); };

  // A leading '-' is consumed without changing the sign, so the year stays within 0 to 9999.
  take_byte(text, pos, '-');
  const auto year = gather_xmp_integer(text, pos, 9999);
  if (!year) return std::nullopt;
  date.year = *year;
  // Each early return keeps the fields read so far and the defaults for the rest, including the
  // local zone.
  if (at_end()) return date;

  if (!take_byte(text, pos, '-')) return std::nullopt;
  const auto month = gather_xmp_integer(text, pos, 12);
  if (!month) return std::nullopt;
  // A month of 0 is raised to 1 before the index is formed, so "2024-00" gives month_index 0.
  date.month_index = std::max(*month, 1) - 1;
  if (at_end()) return date;

  if (!take_byte(text, pos, '-')) return std::nullopt;
  const auto day = gather_xmp_integer(text, pos, 31);
  if (!day) return std::nullopt;
  // Day 0 likewise becomes 1; only a date that stops before the day keeps day 0.
  date.day = std::max(*day, 1);
  if (at_end()) return date;

  // Only 'T' may follow the day, so "2024-05-06 10:00" is refused.
  if (!take_byte(text, pos, 'T')) return std::nullopt;
  const auto hour = gather_xmp_integer(text, pos, 23);
  if (!hour) return std::nullopt;
  date.hour = *hour;
  if (at_end()) return date;

  // Minutes and seconds are optional: "2024-05-06T10Z" goes straight from the hour to the zone.
  if (take_byte(text, pos, ':')) {
    const auto minute = gather_xmp_integer(text, pos, 59);
    if (!minute) return std::nullopt;
    date.minute = *minute;
    if (at_end()) return date;

    if (take_byte(text, pos, ':')) {
      const auto second = gather_xmp_integer(text, pos, 59);
      if (!second) return std::nullopt;
      date.second = *second;
      if (at_end()) return date;

      if (take_byte(text, pos, '.')) {
        const std::size_t start = pos;
        const auto fraction = gather_xmp_integer(text, pos, 999'999'999);
        if (!fraction) return std::nullopt;
        // Scale to nanoseconds: nine digits are exact, extra digits are cut, fewer are padded.
        std::int64_t nanos = *fraction;
        const std::size_t digits = pos - start;
        for (std::size_t i = 9; i < digits && nanos != 0; ++i) nanos /= 10;
        for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
        // Example: ".5" has one digit, so 5 is padded to 500000000 ns and gives 500 ms; ".123"
        // gives 123 ms.
        date.millisecond = static_cast<std::int32_t>(nanos / 1'000'000);
        if (at_end()) return date;
      }
    }
  }

  // Every path to here has just passed an at_end check, so text[pos] is in range.
  if (!is_zone_start(text[pos])) return std::nullopt;
  const char sign = text[pos++];
  DateZone zone = DateZone::fixed(0);
  if (sign != 'Z') {
    const auto hours = gather_xmp_integer(text, pos, 23);
    if (!hours) return std::nullopt;
    std::int32_t minutes = 0;
    // The offset minutes are optional only when the text ends right after the hours; any other
    // byte there must be ':'.
    if (!at_end()) {
      if (!take_byte(text, pos, ':')) return std::nullopt;
      const auto m = gather_xmp_integer(text, pos, 59);
      if (!m) return std::nullopt;
      minutes = *m;
    }
    // Hours are clamped to 23 and minutes to 59, so the offset stays within plus or minus 1439:
    // "+05:30" gives 330 and "-08" gives -480.
    const std::int32_t offset = *hours * 60 + minutes;
    zone = DateZone::fixed(sign == '-' ? -offset : offset);
  }
  // Any bytes after the zone refuse the whole date.
  if (!at_end()) return std::nullopt;
  // The zone is set only here, so a date that stopped earlier keeps the local zone.
  date.zone = zone;
  return date;
}

// --- PDF dates ---------------------------------------------------------------------------------

namespace metadata {

std::optional<std::int32_t> pdf_digits(std::u16string_view units, std::size_t start,
                                       std::size_t length) {
  // The bound is written as length > size - start so that start + length cannot wrap. At most nine
  // digits keep the value below 10^9, inside 32 bits.
  if (start > units.size() || length > units.size() - start || length > 9) return std::nullopt;
  std::int32_t value = 0;
  for (std::size_t i = start; i < start + length; ++i) {
    const auto digit = legacy_decimal_digit(units[i]);
    if (!digit) return std::nullopt;
    value = value * 10 + *digit;
  }
  return value;
}

std::optional<std::int32_t> pdf_optional_pair(std::u16string_view units, std::size_t start,
                                              std::int32_t fallback) {
  if (start >= units.size()) return fallback;
  // "D:2024" ends at unit 6, so the month falls back to 1, while "D:20240" leaves one unit at 6
  // and is refused.
  if (units.size() - start == 1) return std::nullopt;
  return pdf_digits(units, start, 2);
}

// Positions are fixed: the designator at unit 16 follows "D:" and 14 digits, the hours take units
// 17-18, an apostrophe takes unit 19, and the minutes take units 20-21.
std::optional<std::int32_t> parse_pdf_offset(std::u16string_view units) {
  const std::size_t length = units.size();
  if (length < 17) return 0;  // no designator: UTC
  if (length > 22) return std::nullopt;
  const char16_t designator = units[16];
  if (designator != u'Z' && designator != u'+' && designator != u'-') return std::nullopt;
  // A bare designator, whether 'Z', '+' or '-', gives offset 0.
  if (length == 17) return 0;
  // A designator followed by a single hour digit.
  if (length == 18) return std::nullopt;
  const auto hours = pdf_digits(units, 17, 2);
  if (!hours) return std::nullopt;
  std::int32_t minutes = 0;
  if (length >= 20) {
    if (units[19] != u'\'') return std::nullopt;
    // An apostrophe followed by a single minute digit.
    if (length == 21) return std::nullopt;
    if (length == 22) {
      const auto mm = pdf_digits(units, 20, 2);
      if (!mm) return std::nullopt;
      minutes = *mm;
    }
  }
  if (designator == u'Z') {
    // 'Z' accepts only zero hours and minutes, as in "Z00'00".
    if (*hours != 0 || minutes != 0) return std::nullopt;
    return 0;
  }
  // An out-of-range offset such as "+25'00" is not refused but read as 0.
  if (*hours > 23 || minutes > 59) return 0;
  const std::int32_t offset = *hours * 60 + minutes;
  return designator == u'-' ? -offset : offset;
}

}  // namespace metadata

std::optional<ParsedDate> ParsedDate::from_pdf(std::u16string_view units) {
  using metadata::pdf_optional_pair;
  if (units.size() < 2 || units[0] != u'D' || units[1] != u':') return std::nullopt;
  // One trailing apostrophe, as in "+05'30'", is dropped before the length tests; two in a row
  // refuse the date.
  if (units.back() == u'\'') {
    if (units[units.size() - 2] == u'\'') return std::nullopt;
    units.remove_suffix(1);
  }
  // After that, "D:YYYY" (6 units) is the shortest date and a full offset (22 units) is the
  // longest.
  if (units.size() < 6 || units.size() > 22) return std::nullopt;

  const auto year = metadata::pdf_digits(units, 2, 4);
  // Absent fields fall back to month 1, day 1 and midnight. Present fields are not range-checked,
  // so month 13 becomes month_index 12, which instant_millis carries into January of the next
  // year.
  const auto month = pdf_optional_pair(units, 6, 1);
  const auto day = pdf_optional_pair(units, 8, 1);
  const auto hour = pdf_optional_pair(units, 10, 0);
  const auto minute = pdf_optional_pair(units, 12, 0);
  const auto second = pdf_optional_pair(units, 14, 0);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  const auto offset = metadata::parse_pdf_offset(units);
  if (!offset) return std::nullopt;

  ParsedDate date;
  date.year = *year;
  date.month_index = *month - 1;
  date.day = *day;
  date.hour = *hour;
  date.minute = *minute;
  date.second = *second;
  date.millisecond = 0;
  // The zone is always fixed: with no designator parse_pdf_offset gives 0, so PDF dates are read
  // as UTC and never as local.
  date.zone = DateZone::fixed(*offset);
  date.calendar = CalendarKind::LegacyGregorian;
  return date;
}

std::optional<ParsedDate> ParsedDate::from_pdf(std::string_view text) {
  // Only the first units matter: a longer text is no date whatever it holds.
  std::u16string units;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Checked before each decode, so an overlong text stops being decoded once more than 23 units
    // are gathered. One code point can add two units, so the test after the loop catches the last
    // step.
    if (units.size() > kMaxPdfDateUnits) return std::nullopt;
    const char32_t code_point = utf8::next_code_point(text, pos);
    if (code_point > 0xFFFF) {
      // A code point above the Basic Multilingual Plane becomes a surrogate pair: U+1F600 minus
      // 0x10000 is 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((code_point - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((code_point - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(code_point));
    }
  }
  if (units.size() > kMaxPdfDateUnits) return std::nullopt;
  return from_pdf(std::u16string_view(units));
}

// --- Instants ----------------------------------------------------------------------------------

namespace metadata {

std::optional<std::int64_t> gregorian_julian_day(std::int64_t year, std::int64_t month,
                                                 std::int64_t day) {
  const auto base = march_year(year, month, day);
  if (!base) return std::nullopt;
  // The Gregorian day number adds the century and 400-year rules to the Julian formula. For
  // 1970-01-01, y = 6769 and month_days = 306, so 1 + 306 + 2470685 + 1692 - 67 + 16 - 32045 =
  // 2440588, which is kEpochDayNumber.
  return day + base->month_days + 365 * base->y + floor_div(base->y, 4) - floor_div(base->y, 100) +
         floor_div(base->y, 400) - 32045;
}

std::optional<std::int64_t> legacy_gregorian_day(std::int64_t year, std::int64_t month,
                                                 std::int64_t day) {
  const auto gregorian = gregorian_julian_day(year, month, day);
  // The Gregorian count decides which calendar applies: 1582-10-15 gives exactly 2299161 and is
  // kept, while 1582-10-04 gives 2299150 and is recomputed as Julian. An absent result also
  // returns here.
  if (!gregorian || *gregorian >= kGregorianStart) return gregorian;
  return julian_calendar_day(year, month, day);
}

std::optional<std::int64_t> local_offset_before(std::int64_t local_seconds, std::int32_t minutes) {
  std::int64_t earlier = 0;
  // minutes * 60 stays small in 64 bits; only the subtraction can overflow, for wall times near
  // the int64 limits.
  if (__builtin_sub_overflow(local_seconds, static_cast<std::int64_t>(minutes) * 60, &earlier)) {
    return std::nullopt;
  }
  const platform::calendar::LocalOffsets offsets = platform::calendar::local_offsets(earlier);
  // A count of 0 means the earlier wall time is in a gap too, so the caller tries further back.
  if (offsets.count == 0) return std::nullopt;
  return offsets.seconds[0];  // the only one, or the smaller of two
}

}  // namespace metadata

std::optional<std::int64_t> ParsedDate::instant_millis(ParsedDate date) {
  // Month indexes beyond 0-11 move the year; -1 is December of the year before.
  const std::int64_t year = static_cast<std::int64_t>(date.year) + floor_div(date.month_index, 12);
  const std::int64_t month = date.month_index - floor_div(date.month_index, 12) * 12 + 1;
  // The time fields are summed in 64 bits without range limits, so hour 25 runs into the next day.
  const std::int64_t time_of_day_ms = static_cast<std::int64_t>(date.hour) * 3'600'000 +
                                      static_cast<std::int64_t>(date.minute) * 60'000 +
                                      static_cast<std::int64_t>(date.second) * 1000 +
                                      date.millisecond;

  if (date.calendar == CalendarKind::LegacyGregorian) {
    // The legacy path has no local-zone handling, so such a date yields no instant.
    if (date.zone.kind == DateZone::Kind::Local) return std::nullopt;
    const auto day_number = metadata::legacy_gregorian_day(year, month, date.day);
    if (!day_number) return std::nullopt;
    // Days counted from 1970-01-01 are scaled to milliseconds: 1970-01-02T00:00 gives 1 * 86400000
    // = 86400000 ms.
    const auto local = mul_add(*day_number - kEpochDayNumber, kMillisPerDay, time_of_day_ms);
    if (!local) return std::nullopt;
    // Subtracting the offset turns local time into UTC: +05:30 is 330 minutes, which removes
    // 19800000 ms.
    return mul_add(-static_cast<std::int64_t>(date.zone.offset_minutes), 60'000, *local);
  }

  const auto first = platform::calendar::first_day_of_month(year, static_cast<int>(month));
  if (!first) return std::nullopt;
  // day - 1 counts from the first of the month, so day 0 lands on the last day of the month
  // before.
  const auto days = platform::calendar::add_days(*first, static_cast<std::int64_t>(date.day) - 1);
  if (!days) return std::nullopt;
  const auto local = mul_add(*days, kMillisPerDay, time_of_day_ms);
  if (!local) return std::nullopt;

  if (date.zone.kind == DateZone::Kind::Fixed) {
    return mul_add(-static_cast<std::int64_t>(date.zone.offset_minutes), 60'000, *local);
  }
  // Local offsets are looked up by whole seconds; floor division keeps -500 ms at second -1 rather
  // than 0.
  const std::int64_t local_seconds = floor_div(*local, 1000);
  std::optional<std::int64_t> offset;
  const platform::calendar::LocalOffsets offsets = platform::calendar::local_offsets(local_seconds);
  if (offsets.count > 0) {
    offset = offsets.seconds[0];  // one offset, or the smaller one: the later instant
  } else {
    // No offset means the wall time fell into a forward gap. The loop steps back one minute at a
    // time, up to kGapSearchMinutes, until a wall time has an offset, and that offset is applied
    // to the original wall time. If 02:00 to 03:00 is skipped, 02:30 first succeeds at m = 31
    // (01:59).
    for (std::int32_t m = 1; m <= kGapSearchMinutes && !offset; ++m) {
      offset = metadata::local_offset_before(local_seconds, m);
    }
  }
  if (!offset) return std::nullopt;
  // Offsets are in seconds here, hence the factor 1000 rather than 60000.
  return mul_add(-*offset, 1000, *local);
}

namespace metadata {

bool dates_equivalent(std::string_view pdf_text, std::string_view xmp_text) {
  const auto pdf = ParsedDate::from_pdf(pdf_text);
  const auto xmp = ParsedDate::from_xmp(xmp_text);
  // A date that fails to parse or has no instant makes the pair unequal.
  if (!pdf || !xmp) return false;
  const auto a = ParsedDate::instant_millis(*pdf);
  const auto b = ParsedDate::instant_millis(*xmp);
  return a && b && *a == *b;
}

}  // namespace metadata
}  // namespace vorn
