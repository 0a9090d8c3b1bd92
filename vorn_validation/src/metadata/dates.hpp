#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn {

// The time zone of a parsed date: a fixed offset, or the host's local zone when the text named
// none.
struct DateZone {
  enum class Kind : std::uint8_t { Fixed, Local };

  Kind kind = Kind::Local;
  std::int32_t offset_minutes = 0;  // east of UTC; Fixed only

  static constexpr DateZone fixed(std::int32_t minutes) { return {Kind::Fixed, minutes}; }
  static constexpr DateZone local() { return {Kind::Local, 0}; }
  friend bool operator==(const DateZone&, const DateZone&) = default;
};

// Calendar in which the fields of a date are counted: PDF dates in the historical one (Julian
// before 1582-10-15, Gregorian from then on), XMP dates in the proleptic Gregorian one.
enum class CalendarKind : std::uint8_t { LegacyGregorian, ProlepticGregorian };

// A date as written in a PDF date string or an XMP date value. Fields are kept as parsed, out of
// range values included; the instant computation lets them carry.
struct ParsedDate {
  std::int32_t year = 0;
  std::int32_t month_index = -1;  // month - 1; -1 when an XMP date gives only the year
  std::int32_t day = 0;           // 0 when an XMP date gives no day
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;
  std::int32_t millisecond = 0;
  DateZone zone;
  CalendarKind calendar = CalendarKind::ProlepticGregorian;

  // An XMP date (UTF-8 text, read byte by byte). Lenient: fields are clamped into range, the
  // text may stop after any complete field. Absent when the text is not an XMP date.
  static std::optional<ParsedDate> from_xmp(std::string_view text);
  // A PDF date "D:YYYYMMDDHHmmSSOHH'mm'" (UTF-8 text, read as UTF-16 units). Fields after the
  // year are optional and taken without range tests. Absent when the text is not a PDF date.
  static std::optional<ParsedDate> from_pdf(std::string_view text);
  static std::optional<ParsedDate> from_pdf(std::u16string_view units);

  // Milliseconds since 1970-01-01T00:00:00 UTC, or absent when the instant cannot be computed.
  static std::optional<std::int64_t> instant_millis(ParsedDate date);

  friend bool operator==(const ParsedDate&, const ParsedDate&) = default;
};

namespace metadata {

// Whether the PDF date and the XMP date both parse and denote the same millisecond.
bool dates_equivalent(std::string_view pdf_text, std::string_view xmp_text);

// The run of ASCII digits at `position` (advanced past it), accumulated modulo 2^32 and read as a
// signed 32-bit value, then clamped to 0 to `maximum`. No digit: absent, `position` unmoved.
std::optional<std::int32_t> gather_xmp_integer(std::string_view bytes, std::size_t& position,
                                               std::int32_t maximum);
// Consumes `expected` at `position` when it is there.
bool take_byte(std::string_view bytes, std::size_t& position, char expected);

// `length` decimal digits (any decimal digit of the Basic Multilingual Plane) at `start`.
std::optional<std::int32_t> pdf_digits(std::u16string_view units, std::size_t start,
                                       std::size_t length);
// A two-digit field at `start`: `fallback` when the text ends before it, absent when only one
// unit is left or the units are not digits.
std::optional<std::int32_t> pdf_optional_pair(std::u16string_view units, std::size_t start,
                                              std::int32_t fallback);
// The zone offset in minutes of a PDF date whose units (trailing apostrophe removed) are given.
std::optional<std::int32_t> parse_pdf_offset(std::u16string_view units);

// Day number (Julian day count) of a date in the Gregorian calendar; months 1 to 12, days
// uncapped, so day 0 is the last day of the month before. Absent for fields beyond +-10^15.
std::optional<std::int64_t> gregorian_julian_day(std::int64_t year, std::int64_t month,
                                                 std::int64_t day);
// Day number in the historical calendar: Gregorian from 1582-10-15 (2299161), Julian before.
std::optional<std::int64_t> legacy_gregorian_day(std::int64_t year, std::int64_t month,
                                                 std::int64_t day);

// The local zone's offset in seconds at the wall-clock time `minutes` before `local_seconds`:
// the one offset, or the smaller of two; absent when that time falls into a gap too.
std::optional<std::int64_t> local_offset_before(std::int64_t local_seconds, std::int32_t minutes);

}  // namespace metadata
}  // namespace vorn
