#include "fonts/latin_character_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>

#include "document/font_encodings.hpp"

namespace vorn::font_encodings {
namespace {

// The Latin character set is every name that StandardEncoding, MacRomanEncoding and
// WinAnsiEncoding give a code, and "minus", which PDFDocEncoding alone encodes.
TEST(LatinCharacterSet, IsWhatTheLatinEncodingsEncode) {
  std::set<std::string_view> encoded = {"minus"};
  for (const auto encoding :
       {PredefinedEncoding::Standard, PredefinedEncoding::MacRoman, PredefinedEncoding::WinAnsi}) {
    for (int code = 0; code < 256; ++code) {
      if (const auto name = glyph_name(encoding, static_cast<std::uint8_t>(code)))
        encoded.insert(*name);
    }
  }
  const auto set = latin_character_set();
  EXPECT_TRUE(std::ranges::is_sorted(set));
  EXPECT_EQ(std::set<std::string_view>(set.begin(), set.end()), encoded);
  EXPECT_EQ(set.size(), 229U);
  for (const std::string_view name : {"Euro", "Lslash", "Zcaron", "eacute", "minus", "space"})
    EXPECT_TRUE(is_latin_character_name(name)) << name;
  for (const std::string_view name : {"zacute", "alpha", "Asmall", ".notdef", "", "eacute "})
    EXPECT_FALSE(is_latin_character_name(name)) << name;
}

}  // namespace
}  // namespace vorn::font_encodings
