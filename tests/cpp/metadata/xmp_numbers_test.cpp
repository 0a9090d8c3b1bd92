#include "metadata/xmp_numbers.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vorn::metadata {
namespace {

TEST(XmpNumbers, LegacyDecimalDigit) {
  const std::pair<char16_t, std::optional<int>> cases[] = {
      {u'0', 0},
      {u'9', 9},
      {u'\uFF11', 1} /* fullwidth one */,
      {u'\u0669', 9} /* Arabic-Indic nine */,
      {u'\u09EA', 4} /* Bengali four */,
      {u'\u00B2', std::nullopt} /* superscript two: not Nd */,
      {u'a', std::nullopt},
      {char16_t{0xD835}, std::nullopt} /* high surrogate */,
      {char16_t{0xDFCE}, std::nullopt} /* low surrogate */,
      {u'\u2160', std::nullopt} /* Roman numeral one: Nl */,
  };
  for (const auto& [unit, digit] : cases)
    EXPECT_EQ(legacy_decimal_digit(unit), digit) << static_cast<unsigned>(unit);
}

TEST(XmpNumbers, IntegerValue) {
  constexpr auto none = std::optional<std::int32_t>{};
  const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
      {"1", 1},
      {"+1", 1},
      {"-2", -2},
      {"002", 2},
      {"+02", 2},
      {"2147483647", std::numeric_limits<std::int32_t>::max()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483648", none},
      {"-2147483649", none},
      {"99999999999999999999999", none},
      {"1.0", none},
      {"2.0", none},
      {" 1", none},
      {"1 ", none},
      {"+", none},
      {"-", none},
      {"", none},
      {"+-1", none},
      {"1e3", none},
      {"\xEF\xBC\x92", 2},         // fullwidth two
      {"-\xD9\xA3", -3},           // Arabic-Indic three
      {"\xF0\x9D\x9F\x8F", none},  // mathematical bold one: outside the BMP
      {"\xFF"
       "1",
       none},  // ill-formed UTF-8
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(xmp_integer_value(text), value) << text;
}

}  // namespace
}  // namespace vorn::metadata
