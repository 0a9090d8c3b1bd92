#include "fonts/unicode_maps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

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
  EXPECT_EQ(ranges->value_of(" "), bytes({0x00, 0x41}));
  EXPECT_EQ(ranges->value_of("\x22"), bytes({0x00, 0x43}));
  EXPECT_EQ(ranges->value_of("\x02"), bytes({0x01, 0x00}));

  const auto pairs = parsed(
      "1 beginbfrange <41> <41> <D835DC00> endbfrange 1 beginbfrange <42> <43> <004100420043> "
      "endbfrange");
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairs->value_of("A"), bytes({0xD8, 0x35, 0xDC, 0x00}));
  EXPECT_EQ(pairs->value_of("C"), bytes({0x00, 0x41, 0x00, 0x42, 0x00, 0x44}));

  EXPECT_TRUE(parsed("1 beginbfrange <0000> <FFFF> <0041> endbfrange"));
  for (const auto* bad : {
           "1 beginbfrange <0000> <0001FFFF> <0041> endbfrange",      // ends of different lengths
           "1 beginbfrange <22> <20> <0041> endbfrange",              // reversed
           "1 beginbfrange <00000000> <00010000> <0041> endbfrange",  // a span above 65535
           "2 beginbfchar <20> <0041> endbfchar",  // the end keyword read as an entry
           "1 beginbfrange <20> <21> [<0041> <42>> endbfrange",  // an array that does not end
           "1 beginbfchar <20> <D800> endbfchar",                  // no well-formed value
           "/CMapName /Empty def",
       }) {
    EXPECT_FALSE(parsed(bad)) << bad;
  }
  const auto reserved = parsed("2 beginbfchar <20> <0000> <21> <0041> endbfchar");
  ASSERT_TRUE(reserved);
  EXPECT_TRUE(reserved->has_reserved_values());
  EXPECT_TRUE(reserved->maps_usable("!"));
  EXPECT_FALSE(reserved->maps_usable("\x22"));
}

TEST(UnicodeCmap, ProducerSyntax) {
  // Tokens end at delimiters: hex strings written without spaces, arrays of one string per code.
  const auto packed = parsed("2 beginbfchar<20><0020><21><0041>endbfchar\n"
                             "1 beginbfrange<30><32>[<0031><00660069><0033>]endbfrange");
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->value_of(" "), bytes({0x00, 0x20}));
  EXPECT_EQ(packed->value_of("!"), bytes({0x00, 0x41}));
  EXPECT_EQ(packed->value_of("0"), bytes({0x00, 0x31}));
  EXPECT_EQ(packed->value_of("1"), bytes({0x00, 0x66, 0x00, 0x69}));
  EXPECT_EQ(packed->value_of("2"), bytes({0x00, 0x33}));
  // A shorter array maps only the codes it has strings for.
  const auto short_array = parsed("1 beginbfrange <30> <32> [<0031>] endbfrange");
  ASSERT_TRUE(short_array);
  EXPECT_TRUE(short_array->value_of("0"));
  EXPECT_FALSE(short_array->value_of("1"));
}

TEST(UnicodeCmap, LaterEntriesWinOverEarlierRanges) {
  const auto map = parsed(
      "1 beginbfrange <0000> <FFFF> <4E00> endbfrange 1 beginbfchar <0010> <0041> endbfchar "
      "1 beginbfrange <0020> <0021> <0061> endbfrange");
  ASSERT_TRUE(map);
  EXPECT_EQ(map->value_of(std::string("\x00\x0F", 2)), bytes({0x4E, 0x0F}));
  EXPECT_EQ(map->value_of(std::string("\x00\x10", 2)), bytes({0x00, 0x41}));
  EXPECT_EQ(map->value_of(std::string("\x00\x11", 2)), bytes({0x4E, 0x11}));
  EXPECT_EQ(map->value_of(std::string("\x00\x21", 2)), bytes({0x00, 0x62}));
  EXPECT_EQ(map->value_of(std::string("\xFF\xFF", 2)), bytes({0x4D, 0xFF}));
  EXPECT_FALSE(map->value_of("\x10"));  // a one-byte code is another code
  // A range is held once, not once per code.
  EXPECT_LT(map->held_bytes(), 1024U);
}

TEST(UnicodeCmap, ReservedValuesOfRanges) {
  // Judged over every code of a range without making its values: U+FEFF is reached by counting,
  // and only in the unit that the count changes.
  for (const auto& [program, reserved] : std::vector<std::pair<std::string, bool>>{
           {"1 beginbfrange <00> <10> <FEF0> endbfrange", true},
           {"1 beginbfrange <00> <0E> <FEF0> endbfrange", false},
           {"1 beginbfrange <00> <02> <00410000> endbfrange", true},
           {"1 beginbfrange <00> <02> <0000FFF0> endbfrange", true},
           {"1 beginbfrange <00> <02> <0041FFFD> endbfrange", true},  // counts into FFFE
           {"1 beginbfrange <00> <01> <004100410041> endbfrange", false},
           {"1 beginbfrange <00> <01> <00410041FFFF> endbfrange", true},  // carries into 0000
           {"1 beginbfrange <00> <01> <00000041> endbfrange 2 beginbfchar <00> <0041> <01> <0042> "
            "endbfchar", false},  // the reserved values were replaced
       }) {
    const auto map = parsed(program);
    ASSERT_TRUE(map) << program;
    EXPECT_EQ(map->has_reserved_values(), reserved) << program;
  }
  // A range whose every value is a lone surrogate is no map; one that counts out of them is.
  EXPECT_FALSE(parsed("1 beginbfrange <00> <0F> <DC00> endbfrange"));
  EXPECT_TRUE(parsed("1 beginbfrange <0000> <0800> <D800> endbfrange"));
}

TEST(UnicodeCmap, MappingLimit) {
  SafetyLimits limits;
  limits.max_unicode_cmap_mappings = 10;
  const auto over = UnicodeCmap::parse("1 beginbfrange <00> <0A> <0041> endbfrange", limits);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), PdfError::unicode_cmap_mapping_limit(11, 10));
  EXPECT_TRUE(UnicodeCmap::parse("1 beginbfrange <00> <09> <0041> endbfrange", limits).has_value());
  // Counted as the entries are read: a declared count above the real entries ends at the limit
  // when the entries read pass it, not as a malformed map.
  const auto counted = UnicodeCmap::parse(
      "1000 beginbfrange <00> <0A> <0041> endbfrange", limits);
  ASSERT_FALSE(counted.has_value());
  EXPECT_EQ(counted.error(), PdfError::unicode_cmap_mapping_limit(11, 10));
  EXPECT_FALSE(*UnicodeCmap::parse("1000 beginbfrange <00> <09> <0041> endbfrange", limits));
}

TEST(UnicodeCmap, HeldBytesOfAllMapsAreBounded) {
  SafetyLimits limits;
  limits.max_unicode_cmap_mappings = 100;
  const std::uint64_t bound = 100 * kUnicodeCmapHeldBytesPerMapping;
  std::string program = "90 beginbfchar";
  for (int code = 0; code < 90; ++code) program += fmt::format(" <{:02X}> <00{:02X}>", code, code);
  const auto alone = UnicodeCmap::parse(program, limits);
  ASSERT_TRUE(alone.has_value() && *alone);
  const std::uint64_t held = (*alone)->held_bytes();
  EXPECT_GT(held, 0U);
  EXPECT_TRUE(UnicodeCmap::parse(program, limits, bound / 4).has_value());
  const auto over = UnicodeCmap::parse(program, limits, bound - 10);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().kind(), PdfError::Kind::UnicodeCmapHeldLimit);
}

TEST(UnicodeCmap, ManyLargeOrdinaryMapsFitTheDefaultBound) {
  // 40 fonts with 30,000 bfchar mappings each, as CJK documents carry them, stay within the held
  // bound of the default limits.
  std::string program;
  for (int block = 0; block < 300; ++block) {
    program += "100 beginbfchar";
    for (int code = block * 100; code < (block + 1) * 100; ++code)
      program += fmt::format(" <{:04X}> <{:04X}>", code, 0x4E00 + code % 20000);
    program += " endbfchar\n";
  }
  const SafetyLimits limits;
  const auto one = UnicodeCmap::parse(program, limits);
  ASSERT_TRUE(one.has_value() && *one);
  const std::uint64_t held = (*one)->held_bytes();
  EXPECT_TRUE(UnicodeCmap::parse(program, limits, 39 * held).has_value());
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
