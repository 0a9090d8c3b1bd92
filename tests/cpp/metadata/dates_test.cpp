/*
 * Checks how XMP and PDF date strings become ParsedDate fields, how those fields become
 * milliseconds since 1970-01-01T00:00Z, the day-number helpers of both calendars, and when a PDF
 * date and an XMP date name the same instant. Each test runs a table of cases through one
 * function, and describe turns both sides of a failed comparison into text. Cases that depend on
 * the host's local zone are disabled tests. DatesLocalZone runs each one in a child copy of this
 * binary started with TZ set, so the zone of the parent process never changes.
 */
#include "metadata/dates.hpp"

#include "platform/calendar.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vorn {
namespace {

using Kind = DateZone::Kind;
// PDF dates use the legacy calendar, which counts Julian days before 1582-10-15. DateDays shows
// the effect: 1582-10-04 is day 2299160 here but 2299150 in the proleptic Gregorian calendar.
constexpr auto kPdf = CalendarKind::LegacyGregorian;
// XMP dates use the proleptic Gregorian calendar throughout, year 0 included.
constexpr auto kXmp = CalendarKind::ProlepticGregorian;
// 2020-01-01T00:00Z is 1577836800 seconds; adding 12 × 3600 gives 1577880000, and times 1000 gives
// these milliseconds.
constexpr std::int64_t kNoon2020 = 1577880000000;  // 2020-01-01T12:00:00Z

// month_index is zero-based, so March is 2, and -1 marks an XMP date written without a month.
// Arguments follow the order of ParsedDate's fields.
ParsedDate date(std::int32_t year, std::int32_t month_index, std::int32_t day, std::int32_t hour,
                std::int32_t minute, std::int32_t second, std::int32_t millisecond, DateZone zone,
                CalendarKind calendar) {
  return {year, month_index, day, hour, minute, second, millisecond, zone, calendar};
}

// Prints a ParsedDate, or "absent", as year/month/day, time, then the zone's offset in minutes or
// "local", then the calendar, so failure messages show both dates.
std::string describe(const std::optional<ParsedDate>& d) {
  if (!d) return "absent";
  return std::to_string(d->year) + "/" + std::to_string(d->month_index) + "/" +
         std::to_string(d->day) + " " + std::to_string(d->hour) + ":" + std::to_string(d->minute) +
         ":" + std::to_string(d->second) + "." + std::to_string(d->millisecond) +
         (d->zone.kind == Kind::Local ? " local" : " " + std::to_string(d->zone.offset_minutes)) +
         (d->calendar == kPdf ? " pdf" : " xmp");
}

// In XMP a missing month becomes -1 and a missing day 0, with no zone the date is local, and
// fields out of range are clamped: "2020-13-40T25:61:61Z" gives month index 11, day 31, 23:59:59.
// An offset written without a colon reads as one hour number: "+0530" is hour 530, clamped to 23,
// so 1380 minutes. In "-05:75" the minutes clamp to 59, giving -(300 + 59) = -359.
TEST(XmpDate, GrammarClampsAndDefaults) {
  const DateZone local = DateZone::local();
  const DateZone utc = DateZone::fixed(0);
  struct Case {
    std::string text;
    std::optional<ParsedDate> expected;
  };
  // Worked wrap: 1 followed by 39 zeros is 10^40 = 2^40 × 5^40, a multiple of 2^32, so the run
  // "1", 39 zeros, "7" wraps to 7 and reads as year 7.
  const Case cases[] = {
      {"", date(0, -1, 0, 0, 0, 0, 0, local, kXmp)},
      {"2020", date(2020, -1, 0, 0, 0, 0, 0, local, kXmp)},
      {"-2020", date(2020, -1, 0, 0, 0, 0, 0, local, kXmp)},
      {"2020-03", date(2020, 2, 0, 0, 0, 0, 0, local, kXmp)},
      {"2020-1-5", date(2020, 0, 5, 0, 0, 0, 0, local, kXmp)},
      {"2020-00-00", date(2020, 0, 1, 0, 0, 0, 0, local, kXmp)},
      {"2020-13-40T25:61:61Z", date(2020, 11, 31, 23, 59, 59, 0, utc, kXmp)},
      {"12345-01-01", date(9999, 0, 1, 0, 0, 0, 0, local, kXmp)},
      {"2020-01-01T10", date(2020, 0, 1, 10, 0, 0, 0, local, kXmp)},
      {"2020-01-01T10Z", date(2020, 0, 1, 10, 0, 0, 0, utc, kXmp)},
      {"2020-01-01T10:30", date(2020, 0, 1, 10, 30, 0, 0, local, kXmp)},
      {"2020-01-01T10:30-02", date(2020, 0, 1, 10, 30, 0, 0, DateZone::fixed(-120), kXmp)},
      {"2020-01-01T10:00:00+0530", date(2020, 0, 1, 10, 0, 0, 0, DateZone::fixed(1380), kXmp)},
      {"2020-01-01T10:00:00+05:30", date(2020, 0, 1, 10, 0, 0, 0, DateZone::fixed(330), kXmp)},
      {"2020-01-01T10:00:00-05:75", date(2020, 0, 1, 10, 0, 0, 0, DateZone::fixed(-359), kXmp)},
      {"2020-01-01T10:00:00.5", date(2020, 0, 1, 10, 0, 0, 500, local, kXmp)},
      {"2020-01-01T10:00:00.123456789Z", date(2020, 0, 1, 10, 0, 0, 123, utc, kXmp)},
      {"2020-01-01T10:00:00.1234567891Z", date(2020, 0, 1, 10, 0, 0, 99, utc, kXmp)},
      // Digit runs wrap modulo 2^32 and are then clamped: 2^32 + 2020 reads as 2020, a run that
      // wraps to a negative number as 0.
      {"4294969316-02", date(2020, 1, 0, 0, 0, 0, 0, local, kXmp)},
      {"2147483648", date(0, -1, 0, 0, 0, 0, 0, local, kXmp)},
      {"2020-01-01T10:00:00.999999999999Z", date(2020, 0, 1, 10, 0, 0, 0, utc, kXmp)},
      {"1" + std::string(39, '0') + "7", date(7, -1, 0, 0, 0, 0, 0, local, kXmp)},
      // Not XMP dates.
      {"-", std::nullopt},
      {"x2020", std::nullopt},
      {"2020-", std::nullopt},
      {"2020/01", std::nullopt},
      {"2020-01-01 10:00", std::nullopt},
      {"2020-01-01T", std::nullopt},
      {"2020-01-01T10:", std::nullopt},
      {"2020-01-01T10.5", std::nullopt},
      {"2020-01-01T10:00:00X05", std::nullopt},
      {"2020-01-01T10:00:00.", std::nullopt},
      {"2020-01-01T10:00:00.5 ", std::nullopt},
      {"2020-01-01T10:00:00+", std::nullopt},
      {"2020-01-01T10:00:00+05:", std::nullopt},
      {"2020-01-01T10:00:00+05-30", std::nullopt},
      {"2020-01-01T10:00:00+05:30:00", std::nullopt},
      {"2020-01-01T10:00:00Z trailing", std::nullopt},
      {"2020-01-01T10:00:00ZZ", std::nullopt},
      {"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x90", std::nullopt},  // fullwidth digits
  };
  // SCOPED_TRACE names the input string in every failure inside one iteration of the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParsedDate::from_xmp(c.text);
    EXPECT_EQ(parsed, c.expected) << describe(parsed) << " expected " << describe(c.expected);
  }
}

// gather_xmp_integer reads ASCII digits from position, wraps the value modulo 2^32 as a signed
// 32-bit number, and clamps it to 0..maximum. It moves position past every digit even when the
// value is clamped. With no digit at the start it returns nothing and leaves position where it
// was.
TEST(XmpDate, GatherIntegerWrapsWithoutOverflowAndLeavesPositionOnFailure) {
  struct Case {
    std::string bytes;
    std::size_t start;
    std::int32_t maximum;
    std::optional<std::int32_t> value;
    std::size_t end;
  };
  // Worked cases: "4294967297" is 2^32 + 1, so it reads 1. "2147483648" wraps to the lowest int32
  // and clamps to 0. "99999" against maximum 23 gives 23 and still ends at 5.
  const Case cases[] = {
      {"123", 0, 9999, 123, 3},
      {"x12y", 1, 99, 12, 3},
      {"99999", 0, 23, 23, 5},
      {"007", 0, 9, 7, 3},
      {"4294967297", 0, 9999, 1, 10},
      {"2147483647", 0, 2147483647, 2147483647, 10},
      {"2147483648", 0, 2147483647, 0, 10},
      {std::string(1000, '9'), 0, 9999, 0, 1000},  // wraps to -1
      {"abc", 0, 9, std::nullopt, 0},
      {"12", 2, 9, std::nullopt, 2},
      {"\xD9\xA2", 0, 9, std::nullopt, 0},  // Arabic-Indic two: not an XMP digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    std::size_t position = c.start;
    EXPECT_EQ(metadata::gather_xmp_integer(c.bytes, position, c.maximum), c.value);
    EXPECT_EQ(position, c.end);
  }
  // take_byte consumes one byte only when it equals the expected one. On empty input or a mismatch
  // it returns false and leaves position unchanged.
  std::size_t position = 0;
  EXPECT_FALSE(metadata::take_byte("", position, 'T'));
  EXPECT_FALSE(metadata::take_byte("Z", position, 'T'));
  EXPECT_EQ(position, 0u);
  EXPECT_TRUE(metadata::take_byte("Z", position, 'Z'));
  EXPECT_EQ(position, 1u);
}

// A PDF date needs "D:" and four year digits, and every later field is optional. Unlike XMP, a
// missing month or day defaults to January 1, a missing zone means UTC, and fields are kept as
// written rather than clamped: month 13 stays index 12, hour 99 stays 99. An offset of hour 25 or
// minute 60 falls back to UTC instead of failing.
TEST(PdfDate, GrammarAndOffsets) {
  const auto utc = DateZone::fixed(0);
  struct Case {
    std::string text;
    std::optional<ParsedDate> expected;
  };
  // Arabic-Indic digits count as digits, but astral-plane digits and ill-formed UTF-8 make the
  // string no date. The "units" in the comments count characters, not bytes.
  const Case cases[] = {
      {"D:20200101120000", date(2020, 0, 1, 12, 0, 0, 0, utc, kPdf)},
      {"D:2020", date(2020, 0, 1, 0, 0, 0, 0, utc, kPdf)},
      {"D:2020'", date(2020, 0, 1, 0, 0, 0, 0, utc, kPdf)},
      {"D:202007", date(2020, 6, 1, 0, 0, 0, 0, utc, kPdf)},
      {"D:20201301", date(2020, 12, 1, 0, 0, 0, 0, utc, kPdf)},
      {"D:20200100", date(2020, 0, 0, 0, 0, 0, 0, utc, kPdf)},
      {"D:20200001996199", date(2020, -1, 1, 99, 61, 99, 0, utc, kPdf)},
      {"D:20200101120000Z", date(2020, 0, 1, 12, 0, 0, 0, utc, kPdf)},
      {"D:20200101120000+", date(2020, 0, 1, 12, 0, 0, 0, utc, kPdf)},
      {"D:20200101120000Z00'00'", date(2020, 0, 1, 12, 0, 0, 0, utc, kPdf)},
      {"D:20200101120000+01'00'", date(2020, 0, 1, 12, 0, 0, 0, DateZone::fixed(60), kPdf)},
      {"D:20200101120000+01'00", date(2020, 0, 1, 12, 0, 0, 0, DateZone::fixed(60), kPdf)},
      {"D:20200101120000+01'", date(2020, 0, 1, 12, 0, 0, 0, DateZone::fixed(60), kPdf)},
      {"D:20200101120000+01", date(2020, 0, 1, 12, 0, 0, 0, DateZone::fixed(60), kPdf)},
      {"D:20200101120000-05'30'", date(2020, 0, 1, 12, 0, 0, 0, DateZone::fixed(-330), kPdf)},
      {"D:20200101120000+25'00'", date(2020, 0, 1, 12, 0, 0, 0, utc, kPdf)},
      {"D:20200101120000+05'60'", date(2020, 0, 1, 12, 0, 0, 0, utc, kPdf)},
      // Arabic-Indic digits count like ASCII ones.
      {"D:\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA0\xD9\xA0\xD9\xA1\xD9\xA0\xD9\xA1\xD9\xA1\xD9\xA2"
       "\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0",
       date(2020, 0, 1, 12, 0, 0, 0, utc, kPdf)},
      // Not PDF dates.
      {"20200101120000", std::nullopt},
      {"d:20200101120000", std::nullopt},
      {"D:", std::nullopt},
      {"D:'", std::nullopt},
      {"D:202", std::nullopt},
      {"D:20201", std::nullopt},
      {"D:2020010112000", std::nullopt},
      {"D:20200101120000''", std::nullopt},
      {"D:2020-01-01", std::nullopt},
      {"D:20200101120000X", std::nullopt},
      {"D:20200101120000+1", std::nullopt},      // 18 units
      {"D:20200101120000+01'0", std::nullopt},   // 21 units
      {"D:20200101120000+01'0'", std::nullopt},  // 21 units after the apostrophe rule
      {"D:20200101120000+01x00", std::nullopt},
      {"D:20200101120000+0a'00'", std::nullopt},
      {"D:20200101120000Z01'00'", std::nullopt},
      {"D:20200101120000Z00'01'", std::nullopt},
      {"D:20200101120000+01'00'x", std::nullopt},
      {"D:20200101120000+01'00'" + std::string(1000, '0'), std::nullopt},
      {"D:\xF0\x9D\x9F\x90\xF0\x9D\x9F\x8E\xF0\x9D\x9F\x90\xF0\x9D\x9F\x8E",
       std::nullopt},  // astral
      {"D:20\xFF"
       "0",
       std::nullopt},  // ill-formed UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    const auto parsed = ParsedDate::from_pdf(c.text);
    EXPECT_EQ(parsed, c.expected) << describe(parsed) << " expected " << describe(c.expected);
  }
}

// instant_millis subtracts a fixed offset and carries fields that are out of range.
// "D:20200101996161" is 2020-01-01 plus 99h 61m 61s: 4 days 3h, then 04:01, then 04:02:01, which
// is 1577836800 + 345600 + 14400 + 121 = 1578196921 seconds. A PDF date in the local zone yields
// nothing, as does any result outside 64 bits.
TEST(DateInstant, FixedZonesAndCalendars) {
  struct Case {
    std::string label;
    std::optional<ParsedDate> parsed;
    std::optional<std::int64_t> millis;
  };
  const auto utc = DateZone::fixed(0);
  // Worked calendar case: "D:15821010" is read as Julian, five days after Julian 10-05. It lands
  // at -12218860800000, which is 5 × 86400000 past the first Gregorian day. Year 300000000
  // overflows because about 3.156 × 10^7 s × 3 × 10^8 × 1000 exceeds 9.22 × 10^18.
  const Case cases[] = {
      {"pdf noon", ParsedDate::from_pdf("D:20200101120000"), kNoon2020},
      {"pdf +01'00'", ParsedDate::from_pdf("D:20200101130000+01'00'"), kNoon2020},
      {"pdf month 13", ParsedDate::from_pdf("D:20201301"), 1609459200000},
      {"pdf day 00", ParsedDate::from_pdf("D:20200100"), 1577750400000},
      {"pdf fields carry", ParsedDate::from_pdf("D:20200101996161"), 1578196921000},
      {"pdf first Gregorian day", ParsedDate::from_pdf("D:15821015"), -12219292800000},
      {"pdf last Julian day", ParsedDate::from_pdf("D:15821004"), -12219379200000},
      {"pdf skipped days read as Julian", ParsedDate::from_pdf("D:15821010"), -12218860800000},
      {"pdf year 1 Julian", ParsedDate::from_pdf("D:00010101"), -62135769600000},
      {"xmp noon", ParsedDate::from_xmp("2020-01-01T12:00:00Z"), kNoon2020},
      {"xmp clamped", ParsedDate::from_xmp("2020-13-40T25:61:61Z"), 1609459199000},
      {"xmp fraction and offset", ParsedDate::from_xmp("2020-01-01T12:00:00.5+05:30"),
       1577860200500},
      {"xmp year 0 proleptic", ParsedDate::from_xmp("0000-01-01T00:00:00Z"), -62167219200000},
      {"pdf local zone", date(2020, 0, 1, 0, 0, 0, 0, DateZone::local(), kPdf), std::nullopt},
      {"far year fits", date(200'000'000, 0, 1, 0, 0, 0, 0, utc, kXmp), 6311328232780800000},
      {"far year overflows", date(300'000'000, 0, 1, 0, 0, 0, 0, utc, kXmp), std::nullopt},
      {"far year overflows, pdf", date(300'000'000, 0, 1, 0, 0, 0, 0, utc, kPdf), std::nullopt},
      {"extreme fields",
       date(INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX,
            DateZone::fixed(INT32_MIN), kXmp),
       std::nullopt},
      {"extreme fields, pdf",
       date(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN,
            DateZone::fixed(INT32_MAX), kPdf),
       std::nullopt},
  };
  // Each case's date must parse first; the assertion stops the loop there so the dereference below
  // never sees an empty optional.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(c.parsed.has_value());
    EXPECT_EQ(ParsedDate::instant_millis(*c.parsed), c.millis);
  }
}

// These helpers take one-based months, unlike ParsedDate. Julian Day 0 is Gregorian -4713-11-24
// and Julian-calendar -4712-01-01, so the two columns differ by 38 there. Day 0 of March 2020 is
// February 29.
TEST(DateDays, DayNumbersOfBothCalendars) {
  struct Case {
    std::int64_t year, month, day;
    std::int64_t gregorian, legacy;
  };
  const Case cases[] = {
      {1970, 1, 1, 2440588, 2440588},   {2000, 1, 1, 2451545, 2451545},
      {1582, 10, 15, 2299161, 2299161}, {1582, 10, 4, 2299150, 2299160},
      {-4713, 11, 24, 0, -38},          {-4712, 1, 1, 38, 0},
      {2020, 3, 0, 2458909, 2458909},  // day 0: 2020-02-29
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(metadata::gregorian_julian_day(c.year, c.month, c.day), c.gregorian);
    EXPECT_EQ(metadata::legacy_gregorian_day(c.year, c.month, c.day), c.legacy);
  }
  // Where the day number would overflow, the helpers return nothing instead of wrapping.
  EXPECT_EQ(metadata::legacy_gregorian_day(INT64_MAX, 1, 1), std::nullopt);
  EXPECT_EQ(platform::calendar::first_day_of_month(1970, 1), 0);
  // first_day_of_month counts days from 1970-01-01: 2000-01-01 is day 10957, and adding 31 + 29
  // for the leap February gives 11017. Month 13 is refused here, though PDF parsing carries it
  // into the next year.
  EXPECT_EQ(platform::calendar::first_day_of_month(2000, 3), 11017);
  EXPECT_EQ(platform::calendar::first_day_of_month(2020, 13), std::nullopt);
  EXPECT_EQ(platform::calendar::first_day_of_month(INT64_MAX, 12), std::nullopt);
  EXPECT_EQ(platform::calendar::first_day_of_month(INT64_MIN, 1), std::nullopt);
  EXPECT_EQ(platform::calendar::add_days(INT64_MAX, 1), std::nullopt);
}

// Year 0 is a leap year and year -1 is not. So Jan 1 of year -1 is 365 days before year 0's
// (-719528 - 365 = -719893), and its March 1 is 59 days later, at -719834.
TEST(DateDays, FirstDayOfMonthAcrossTheYearRange) {
  struct Case {
    std::int64_t year;
    int month;
    std::optional<std::int64_t> day;
  };
  const Case cases[] = {
      {0, 1, -719528},
      {-1, 1, -719893},
      {-1, 3, -719834},
      {-400, 3, -865565},
      {-401, 1, -865990},
      // Years near the lowest 64-bit value are answered without overflowing on the way.
      {INT64_MIN, 3, std::nullopt},
      {INT64_MIN + 1, 1, std::nullopt},
      {INT64_MIN + 1, 3, std::nullopt},
      {INT64_MIN + 398, 12, std::nullopt},
      {INT64_MAX, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
    EXPECT_EQ(platform::calendar::first_day_of_month(c.year, c.month), c.day);
  }
}

// dates_equivalent is true only when both strings parse and denote the same millisecond. A PDF
// date with no zone counts as UTC, an offset of hour 25 falls back to UTC, and the 999
// milliseconds of an XMP fraction still count. Julian "D:15821004" matches proleptic Gregorian
// 1582-10-14.
TEST(DatesEquivalent, FixedZones) {
  struct Case {
    std::string pdf;
    std::string xmp;
    bool equivalent;
  };
  const Case cases[] = {
      {"D:20200101120000", "2020-01-01T12:00:00Z", true},
      {"D:20200101130000+01'00'", "2020-01-01T12:00:00Z", true},
      {"D:20200101120000Z00'00'", "2020-01-01T12:00:00Z", true},
      {"D:20200101120000+01'00'", "2020-01-01T12:00:00+01:00", true},
      {"D:20200101120000+25'00'", "2020-01-01T12:00:00Z", true},
      {"D:20200101120000'", "2020-01-01T12:00:00Z", true},
      {"D:20201301", "2021-01-01T00:00:00Z", true},
      {"D:20200100", "2019-12-31T00:00:00Z", true},
      {"D:15821004", "1582-10-14T00:00:00Z", true},
      {"D:\xD9\xA2\xD9\xA0\xD9\xA2\xD9\xA0\xD9\xA0\xD9\xA1\xD9\xA0\xD9\xA1\xD9\xA1\xD9\xA2"
       "\xD9\xA0\xD9\xA0\xD9\xA0\xD9\xA0",
       "2020-01-01T12:00:00Z", true},
      {"D:20200101120000", "2020-01-01T12:00:00.999Z", false},
      {"D:20200101120001", "2020-01-01T12:00:00Z", false},
      {"D:20200101120000+01'00'", "2020-01-01T12:00:00Z", false},
      {"20200101120000", "2020-01-01T12:00:00Z", false},
      {"D:20200101120000''", "2020-01-01T12:00:00Z", false},
      {"D:20200101120000Z01'00'", "2020-01-01T12:00:00Z", false},
      {"D:20200101120000", "2020-01-01T12:00:00Z junk", false},
      {"D:20200101120000", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pdf + " / " + c.xmp);
    EXPECT_EQ(metadata::dates_equivalent(c.pdf, c.xmp), c.equivalent);
  }
}

// --- The host's local zone --------------------------------------------------------------------
// The cases below depend on TZ. The process running the suite keeps its zone; each zone runs in a
// child copy of this test binary started with TZ set, where a hidden test checks it.

struct LocalCase {
  // An XMP date without Z or an offset, so that it parses in the local zone.
  std::string xmp;
  // Expected instant, or nothing when no offset of the zone can be found for that wall time.
  std::optional<std::int64_t> millis;
};

// Asserts that each date is local, so a case written with a zone fails here instead of silently
// testing a fixed offset.
void expect_local_instants(const std::vector<LocalCase>& cases) {
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.xmp);
    const auto parsed = ParsedDate::from_xmp(c.xmp);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->zone.kind, Kind::Local);
    EXPECT_EQ(ParsedDate::instant_millis(*parsed), c.millis);
  }
}

// getenv returns null when TZ is unset, which counts as no match.
bool zone_is(const char* expected) {
  const char* tz = std::getenv("TZ");
  return tz != nullptr && std::string(tz) == expected;
}

// The DISABLED_ prefix keeps GoogleTest from running this group unless
// --gtest_also_run_disabled_tests is given, as the parent does. The guard skips the test when it
// runs under any other zone.
TEST(DISABLED_LocalZoneChild, Utc) {
  if (!zone_is("UTC")) GTEST_SKIP() << "runs under TZ=UTC only";
  expect_local_instants({
      {"2020-01-01T12:00:00", kNoon2020},
      {"2020", 1575072000000},     // 2019-11-30T00:00
      {"2020-03", 1582934400000},  // 2020-02-29T00:00
      {"", -62169984000000},       // year 0, month -1, day 0: -0001-11-30T00:00
      {"2021-03-28T02:30:00", 1616898600000},
  });
  EXPECT_TRUE(metadata::dates_equivalent("D:20200101120000", "2020-01-01T12:00:00"));
  // local_offsets takes a wall-clock time written as seconds since the epoch (1616898600 is
  // 2021-03-28 02:30). It returns each offset under which that wall time exists; under UTC that is
  // the single offset 0.
  const auto offsets = platform::calendar::local_offsets(1616898600);
  EXPECT_EQ(offsets.count, 1u);
  EXPECT_EQ(offsets.seconds[0], 0);
}

// Under Berlin time a gap resolves to the offset before it, +1h, so 02:30 becomes 01:30Z. A
// repeated hour resolves to the later instant, also at +1h.
TEST(DISABLED_LocalZoneChild, Berlin) {
  if (!zone_is("Europe/Berlin")) GTEST_SKIP() << "runs under TZ=Europe/Berlin only";
  expect_local_instants({
      {"2020-01-01T13:00:00", kNoon2020},
      {"2020-07-01T12:00:00", 1593597600000},  // summer time: 10:00Z
      // Forward gap of 2021-03-28, 02:00 to 03:00: the offset of the last minute before it.
      {"2021-03-28T02:00:00", 1616893200000},
      {"2021-03-28T02:30:00", 1616895000000},
      {"2021-03-28T02:59:59.999", 1616896799999},
      // Repeated hour of 2021-10-31, 02:00 to 03:00: the later instant.
      {"2021-10-31T02:00:00", 1635642000000},
      {"2021-10-31T02:30:00", 1635643800000},
      {"2021-10-31T01:59:59", 1635638399000},
      {"2021-10-31T03:00:00", 1635645600000},
      // Local mean time before 1893: an offset of 53 minutes 28 seconds.
      {"1890-01-01T00:00:00", -2524524808000},
  });
  // XMP noon in Berlin is 11:00Z while the PDF date without a zone is noon UTC, so the two differ
  // by one hour.
  EXPECT_FALSE(metadata::dates_equivalent("D:20200101120000", "2020-01-01T12:00:00"));
  EXPECT_TRUE(metadata::dates_equivalent("D:20200101120000+01'00'", "2020-01-01T12:00:00"));
  // The gap time 02:30 resolves to 01:30Z, the instant of the PDF date.
  EXPECT_TRUE(metadata::dates_equivalent("D:20210328013000Z", "2021-03-28T02:30:00"));

  // Inside the forward gap no offset produces the wall time. In the repeated hour both do, and
  // they are listed smaller first.
  const auto gap = platform::calendar::local_offsets(1616898600);  // 2021-03-28 02:30 local
  EXPECT_EQ(gap.count, 0u);
  const auto repeated = platform::calendar::local_offsets(1635647400);  // 2021-10-31 02:30
  ASSERT_EQ(repeated.count, 2u);
  EXPECT_EQ(repeated.seconds[0], 3600);
  EXPECT_EQ(repeated.seconds[1], 7200);
  // The second argument is how many minutes to look back. From 02:30, 30 minutes reaches 02:00,
  // still in the gap, while 31 reaches 01:59, where the offset is +1h.
  EXPECT_EQ(metadata::local_offset_before(1616898600, 30), std::nullopt);
  EXPECT_EQ(metadata::local_offset_before(1616898600, 31), 3600);
}

// A zone whose clocks jump four hours forward, from 02:00 to 06:00 on 2021-03-28 (UTC+0 to
// UTC+4): the search for an offset goes back at most 180 minutes.
constexpr const char* kLongGapZone = "AAA0BBB-4,M3.5.0/2,M10.5.0/3";

// Worked limit: 04:59 looks back 180 minutes to 01:59, before the gap, where the offset is 0, so
// it is 04:59Z = 1616889600 + 17940 seconds. From 05:00 the same search stops at 02:00, still in
// the gap, so there is no instant. 06:00 at +4h is 02:00Z.
TEST(DISABLED_LocalZoneChild, LongGap) {
  if (!zone_is(kLongGapZone)) GTEST_SKIP() << "runs under the long-gap zone only";
  expect_local_instants({
      {"2021-03-28T01:59:00", 1616896740000},
      {"2021-03-28T02:30:00", 1616898600000},
      {"2021-03-28T04:59:00", 1616907540000},  // 180 minutes back is 01:59
      {"2021-03-28T05:00:00", std::nullopt},   // 180 minutes back is still in the gap
      {"2021-03-28T05:59:59", std::nullopt},
      {"2021-03-28T06:00:00", 1616896800000},
  });
}

// Reads the Linux link to this process's executable. On any error it returns an empty string,
// which the test below rejects.
std::string self_path() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : path.string();
}

// If Berlin's zone file is missing, the test records a failure but still runs the other zones.
// Each child gets TZ and the binary path in single quotes for the shell, and its stderr is merged
// into the output that is checked.
TEST(DatesLocalZone, UnderUtcBerlinAndALongGap) {
  const std::string exe = self_path();
  ASSERT_FALSE(exe.empty());
  struct Zone {
    std::string tz;
    std::string test;
  };
  std::vector<Zone> zones = {{"UTC", "Utc"}, {kLongGapZone, "LongGap"}};
  if (std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) {
    zones.push_back({"Europe/Berlin", "Berlin"});
  } else {
    ADD_FAILURE() << "the Europe/Berlin zone is not installed (package tzdata)";
  }
  for (const Zone& zone : zones) {
    SCOPED_TRACE(zone.tz);
    const std::string command = "TZ='" + zone.tz + "' '" + exe +
                                "' --gtest_also_run_disabled_tests "
                                "--gtest_filter=DISABLED_LocalZoneChild." +
                                zone.test + " 2>&1";
    // popen runs the command through the shell and gives a pipe for reading its output.
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // pclose returns the child's wait status, which WIFEXITED and WEXITSTATUS decode.
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // The filter must match and pass exactly one test. Because a skipped test still exits with
    // status 0, the next check also rejects any SKIPPED in the output, which the child's TZ guard
    // would cause.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace vorn
