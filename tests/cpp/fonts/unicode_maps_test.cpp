#include "fonts/unicode_maps.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn::font_embedding {
namespace {

std::optional<UnicodeCmap> parsed(std::string_view program, const SafetyLimits& limits = {}) {
  auto result = UnicodeCmap::parse(program, limits);
  EXPECT_TRUE(result.has_value());
  return result ? *result : std::nullopt;
}

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (const int value : values) text.push_back(static_cast<char>(value));
  return text;
}

TEST(UnicodeCmap, Blocks) {
  const auto ranges = parsed(
      "1 beginbfrange <20> <22> <0041> endbfrange 1 beginbfrange <01> <02> <00FF> endbfrange");
  ASSERT_TRUE(ranges);
  EXPECT_EQ(ranges->mappings.at(" "), bytes({0x00, 0x41}));
  EXPECT_EQ(ranges->mappings.at("\x22"), bytes({0x00, 0x43}));
  EXPECT_EQ(ranges->mappings.at("\x02"), bytes({0x01, 0x00}));

  const auto pairs = parsed(
      "1 beginbfrange <41> <41> <D835DC00> endbfrange 1 beginbfrange <42> <43> <004100420043> "
      "endbfrange");
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairs->mappings.at("A"), bytes({0xD8, 0x35, 0xDC, 0x00}));
  EXPECT_EQ(pairs->mappings.at("C"), bytes({0x00, 0x41, 0x00, 0x42, 0x00, 0x44}));

  EXPECT_TRUE(parsed("1 beginbfrange <0000> <FFFF> <0041> endbfrange"));
  for (const auto* bad : {
           "1 beginbfrange <0000> <0001FFFF> <0041> endbfrange",      // ends of different lengths
           "1 beginbfrange <22> <20> <0041> endbfrange",              // reversed
           "1 beginbfrange <00000000> <00010000> <0041> endbfrange",  // a span above 65535
           "2 beginbfchar <20> <0041> endbfchar",  // the end keyword read as an entry
           "1 beginbfrange <20> <21> [<0041> <0042>] endbfrange",  // an array destination
           "1 beginbfchar <20> <D800> endbfchar",                  // no well-formed value
           "/CMapName /Empty def",
       }) {
    EXPECT_FALSE(parsed(bad)) << bad;
  }
  const auto reserved = parsed("2 beginbfchar <20> <0000> <21> <0041> endbfchar");
  ASSERT_TRUE(reserved);
  EXPECT_TRUE(reserved->has_reserved_values);
  EXPECT_TRUE(reserved->maps_usable("!"));
  EXPECT_FALSE(reserved->maps_usable("\x22"));
}

TEST(UnicodeCmap, MappingLimit) {
  SafetyLimits limits;
  limits.max_unicode_cmap_mappings = 10;
  const auto over = UnicodeCmap::parse("1 beginbfrange <00> <0A> <0041> endbfrange", limits);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), PdfError::unicode_cmap_mapping_limit(11, 10));
  EXPECT_TRUE(UnicodeCmap::parse("1 beginbfrange <00> <09> <0041> endbfrange", limits).has_value());
}

TEST(UnicodeCmap, Utf16AndSymbolNames) {
  EXPECT_TRUE(valid_unicode_bytes(bytes({0xD8, 0x35, 0xDC, 0x00})));
  EXPECT_FALSE(valid_unicode_bytes(bytes({0xDC, 0x00})));
  EXPECT_FALSE(valid_unicode_bytes(bytes({0xD8, 0x35, 0x00, 0x41})));
  EXPECT_FALSE(valid_unicode_bytes(bytes({0x00})));
  EXPECT_FALSE(valid_unicode_bytes(""));
  EXPECT_TRUE(valid_unicode_bytes(bytes({0xFE, 0xFF})));
  for (const auto* name : {"alpha", "Omega", "theta1", "weierstrass", "space"})
    EXPECT_TRUE(is_symbol_glyph_name(name));
  for (const auto* name : {"Upsilon1", "omega1", "A", ""})
    EXPECT_FALSE(is_symbol_glyph_name(name)) << name;
}

}  // namespace
}  // namespace vorn::font_embedding
