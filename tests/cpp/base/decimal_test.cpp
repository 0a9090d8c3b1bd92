/*
 * Tests the decimal readers against tables of texts and expected values: unsigned integers bounded
 * by a given maximum, signed integers under either sign convention and up to 128 bits, runs of
 * digits capped in length, and reals in PDF or scientific notation, rounded or refused beyond the
 * range of a double. A randomized test checks PDF reals bit for bit against strtod.
 */
#include "base/decimal.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace vorn::decimal {
namespace {

TEST(Decimal, UnsignedValuesFitTheirMaximumOrAreRefused) {
  constexpr auto kMax64 = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::string_view digits;
    std::uint64_t maximum;
    std::optional<std::uint64_t> value;
  };
  // Each maximum is tested just at and one past its edge; for example, 4294967295 is accepted and
  // 4294967296 refused under a 32-bit maximum, and any sign, space, point or letter refuses the
  // text.
  const Case cases[] = {
      {"0", kMax64, 0},
      {"007", kMax64, 7},
      {"18446744073709551615", kMax64, kMax64},
      {"18446744073709551616", kMax64, std::nullopt},
      {"99999999999999999999", kMax64, std::nullopt},
      {"4294967295", 4294967295u, 4294967295u},
      {"4294967296", 4294967295u, std::nullopt},
      // A digit above a small maximum is refused, not wrapped around.
      {"5", 5, 5},
      {"9", 5, std::nullopt},
      {"10", 5, std::nullopt},
      {"", kMax64, std::nullopt},
      {"+1", kMax64, std::nullopt},
      {"-1", kMax64, std::nullopt},
      {"1a", kMax64, std::nullopt},
      {" 1", kMax64, std::nullopt},
      {"1.0", kMax64, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(unsigned_value<std::uint64_t>(c.digits, c.maximum), c.value) << c.digits;
  // Without an explicit maximum the bound is the type's own, so 255 fits a uint8_t and 256 is
  // refused.
  EXPECT_EQ(unsigned_value<std::uint8_t>("255"), std::uint8_t{255});
  EXPECT_EQ(unsigned_value<std::uint8_t>("256"), std::nullopt);
}

TEST(Decimal, SignedValuesReadTheWholeRangeAndTheirSigns) {
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::string_view text;
    Signs signs;
    std::optional<std::int64_t> value;
  };
  // Signs::MinusOnly refuses a leading plus; the most negative value reads even though its
  // magnitude exceeds the largest positive value by one, and a sign that stands alone, is doubled
  // or trails is refused.
  const Case cases[] = {
      {"42", Signs::MinusOnly, 42},
      {"-42", Signs::MinusOnly, -42},
      {"+42", Signs::PlusOrMinus, 42},
      {"+42", Signs::MinusOnly, std::nullopt},
      {"-0", Signs::MinusOnly, 0},
      {"-9223372036854775808", Signs::MinusOnly, kMin},
      {"-9223372036854775809", Signs::MinusOnly, std::nullopt},
      {"9223372036854775807", Signs::PlusOrMinus, kMax},
      {"9223372036854775808", Signs::PlusOrMinus, std::nullopt},
      // The longest runs read without a check per digit, and the shortest read with one.
      {"-999999999999999999", Signs::MinusOnly, -999999999999999999},
      {"99999999999999999x", Signs::MinusOnly, std::nullopt},
      {"1000000000000000000", Signs::MinusOnly, 1000000000000000000},
      {"0000000000000000042", Signs::MinusOnly, 42},
      {"", Signs::PlusOrMinus, std::nullopt},
      {"-", Signs::PlusOrMinus, std::nullopt},
      {"+", Signs::PlusOrMinus, std::nullopt},
      {"--1", Signs::PlusOrMinus, std::nullopt},
      {"+-1", Signs::PlusOrMinus, std::nullopt},
      {"1-", Signs::PlusOrMinus, std::nullopt},
      {"1 ", Signs::PlusOrMinus, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(signed_value(c.text, c.signs), c.value) << c.text;
}

TEST(Decimal, SignedValuesOf128Bits) {
  __extension__ typedef __int128 Wide;
  // Shifting 1 into bit 127 sets only the sign bit, so its complement is the largest 128-bit value
  // and -largest - 1 the smallest.
  const Wide largest = ~(static_cast<Wide>(1) << 127);
  const auto most = signed_value<Wide>("170141183460469231731687303715884105727", Signs::MinusOnly);
  ASSERT_TRUE(most.has_value());
  EXPECT_TRUE(*most == largest);
  const auto least =
      signed_value<Wide>("-170141183460469231731687303715884105728", Signs::MinusOnly);
  ASSERT_TRUE(least.has_value());
  EXPECT_TRUE(*least == -largest - 1);
  EXPECT_FALSE(
      signed_value<Wide>("170141183460469231731687303715884105728", Signs::MinusOnly).has_value());
}

TEST(Decimal, DigitRunsEndAtTheFirstOtherByteOrTheirCap) {
  struct Case {
    std::string_view bytes;
    std::size_t position;
    std::size_t max_digits;
    std::size_t end;
  };
  // A run starts at the given position and stops at the cap: "123456" with four digits allowed
  // ends at 4, and a start already at the end, as in "7" from 1, returns that start.
  const Case cases[] = {
      {"12a", 0, 99, 2}, {"abc", 0, 99, 0}, {"123456", 0, 4, 4}, {"x12", 1, 99, 3}, {"7", 1, 99, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(digits_end(c.bytes, c.position, c.max_digits), c.end) << c.bytes << "@" << c.position;
}

TEST(Decimal, RealsInPdfAndScientificNotation) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr auto kNone = std::nullopt;
  struct Case {
    std::string text;
    std::optional<double> pdf;         // real_value, a value beyond the range rounded
    std::optional<double> scientific;  // scientific_value
    bool beyond = false;               // beyond the range of a double: real_value refuses it
  };
  // Four hundred zeros before the 1 put tiny below the smallest subnormal double, and 401 integer
  // digits put huge above the largest finite one.
  const std::string tiny = "0." + std::string(400, '0') + "1";
  const std::string huge = "1" + std::string(400, '0') + ".5";
  const Case cases[] = {
      {"1.5", 1.5, 1.5},
      {"+1.5", 1.5, 1.5},
      {"-.5", -0.5, -0.5},
      {"5.", 5.0, 5.0},
      {"007", 7.0, 7.0},
      {"-0.0", -0.0, -0.0},
      {"1e3", kNone, 1000},
      {"1E-3", kNone, 0.001},
      {"1e-400", kNone, 0.0},
      {"1e400", kNone, kInf},
      // Beyond the range of a double on either side, whatever the exponent's sign says.
      {"0.0000000001e-399", kNone, 0.0},
      {"100000000000e-20000000000000000000000", kNone, 0.0},
      {"0.001e99999999999999999999", kNone, kInf},
      {tiny, 0.0, 0.0, true},
      {"-" + tiny, -0.0, -0.0, true},
      {huge, kInf, kInf, true},
      {"-" + huge, -kInf, -kInf, true},
      {"inf", kNone, kNone},
      {"nan", kNone, kNone},
      {"0x10", kNone, kNone},
      {"1e", kNone, kNone},
      {".", kNone, kNone},
      {"+-1", kNone, kNone},
      {"", kNone, kNone},
      {"1.2.3", kNone, kNone},
      {" 1", kNone, kNone},
  };
  for (const auto& c : cases) {
    const auto pdf = real_value(c.text, OutOfRange::Rounded);
    EXPECT_EQ(pdf, c.pdf) << c.text;
    // EXPECT_EQ counts -0.0 equal to 0.0, so the sign bit is compared separately.
    if (pdf && c.pdf) {
      EXPECT_EQ(std::signbit(*pdf), std::signbit(*c.pdf)) << c.text;
    }
    EXPECT_EQ(scientific_value(c.text), c.scientific) << c.text;
    // Refused differs from Rounded only on the cases flagged beyond, where it yields nothing.
    EXPECT_EQ(real_value(c.text, OutOfRange::Refused), c.beyond ? kNone : c.pdf) << c.text;
  }
}

// PDF reals read exactly as strtod reads them, near the ends of the range of a double too.
TEST(Decimal, PdfRealsReadAsStrtodReadsThem) {
  // A fixed seed makes every run draw the same 5000 texts.
  std::mt19937_64 random(39);
  const auto digits = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>('0' + random() % 10));
    return text;
  };
  for (int i = 0; i < 5000; ++i) {
    // Integer and fraction parts of up to 340 digits, some of them zeros only.
    const auto whole = random() % 4 == 0 ? std::string(random() % 3, '0') : digits(random() % 340);
    // In a quarter of the draws the fraction begins with up to 339 zeros, reaching the subnormal
    // range and below it.
    const auto zeros = std::string(random() % 4 == 0 ? random() % 340 : random() % 3, '0');
    const auto fraction = zeros + digits(random() % 30);
    std::string text = std::string(random() % 3 == 0 ? "-" : "") + whole + "." + fraction;
    // A text that is only a sign and a point has no digit, so a 0 is added to make it ".0" or
    // "-.0".
    if (whole.empty() && fraction.empty()) text += "0";
    const auto value = real_value(text, OutOfRange::Rounded);
    ASSERT_TRUE(value.has_value()) << text;
    const double expected = std::strtod(text.c_str(), nullptr);
    // Comparing the bit patterns demands the same rounding to the last bit and the same sign of
    // zero.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(expected))
        << text;
  }
}

}  // namespace
}  // namespace vorn::decimal
