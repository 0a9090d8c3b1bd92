#include "platform/unicode.hpp"

#include <gtest/gtest.h>

namespace vorn::platform::unicode {
namespace {

TEST(Unicode, DigitsOfEveryScript) {
  const std::pair<char32_t, std::optional<int>> cases[] = {
      {U'7', 7},
      {U'\u0663', 3} /* Arabic-Indic three */,
      {U'\uFF19', 9} /* fullwidth nine */,
      {U'\u00B2', std::nullopt} /* superscript two is No, not Nd */,
      {U'a', std::nullopt},
      {char32_t{0x110000}, std::nullopt},
  };
  for (const auto& [c, value] : cases)
    EXPECT_EQ(decimal_digit_value(c), value) << static_cast<unsigned>(c);
}

TEST(Unicode, PrintableAndExtenders) {
  EXPECT_TRUE(is_printable(U' '));
  EXPECT_TRUE(is_printable(U'\''));
  EXPECT_TRUE(is_printable(U'\u00E9'));
  EXPECT_FALSE(is_printable(U'\u00A0'));  // Zs other than the space
  EXPECT_FALSE(is_printable(U'\u200B'));  // Cf
  EXPECT_FALSE(is_printable(U'\n'));
  EXPECT_FALSE(is_printable(char32_t{0xE000}));  // private use
  EXPECT_TRUE(is_grapheme_extender(U'\u0301'));
  EXPECT_FALSE(is_grapheme_extender(U'e'));
}

TEST(Unicode, SimpleCaseMapping) {
  EXPECT_EQ(simple_lowercase(U'A'), U'a');
  EXPECT_EQ(simple_uppercase(U'\u00DF'), U'\u00DF');  // no one-to-one uppercase for sharp s
  EXPECT_EQ(simple_lowercase(U'\u0130'), U'i');       // dotted capital I maps simply to i
}

}  // namespace
}  // namespace vorn::platform::unicode
