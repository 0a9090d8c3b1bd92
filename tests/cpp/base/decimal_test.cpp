#include "base/decimal.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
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
  const Case cases[] = {
      {"12a", 0, 99, 2}, {"abc", 0, 99, 0}, {"123456", 0, 4, 4}, {"x12", 1, 99, 3}, {"7", 1, 99, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(digits_end(c.bytes, c.position, c.max_digits), c.end) << c.bytes << "@" << c.position;
}

}  // namespace
}  // namespace vorn::decimal
