#include "fonts/type1_program.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fonts/type1_fixtures.hpp"

namespace vorn::font_embedding {
namespace {

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    text.push_back(kDigits[static_cast<std::uint8_t>(c) >> 4]);
    text.push_back(kDigits[static_cast<std::uint8_t>(c) & 15]);
    if (text.size() % 9 == 8) text.push_back(' ');
  }
  return text;
}

// A program whose private part defines /A and /B (widths 1500 and 600) and a /C entry written
// with another token, hexadecimal after eexec when `hexadecimal`.
std::string program(bool hexadecimal) {
  const std::string a = testing::type1_charstring(1500);
  const std::string b = testing::type1_charstring(600);
  std::string secret = "dup /Private 8 dict /lenIV -1 def /CharStrings 3 dict dup begin\n";
  secret += "/A " + std::to_string(a.size()) + " RD " + a + " ND\n";
  secret += "/C 3 -| xyz |-\n";
  secret += "/B " + std::to_string(b.size()) + " RD " + b + " ND\nend\n";
  const std::string cipher = testing::type1_encrypt("abcd" + secret, 55665);
  return "%!PS-AdobeFont-1.0: Test\n/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\n"
         "dup 65 /A put\ndup +66 /B put\ndup 300 /X put\nreadonly def\ncurrentfile eexec\n" +
         (hexadecimal ? hex(cipher) : cipher);
}

TEST(Type1Program, NamesWidthsAndEncoding) {
  for (const bool hexadecimal : {false, true}) {
    SCOPED_TRACE(hexadecimal);
    const CachedType1Program cached(std::make_shared<const std::string>(program(hexadecimal)));
    EXPECT_EQ(cached.char_names(), (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(cached.charstring_widths(), (std::map<std::string, double>{{"A", 1500}, {"B", 600}}));
    EXPECT_EQ(cached.encoding().names, (std::map<std::uint8_t, std::string>{{65, "A"}, {66, "B"}}));
    EXPECT_FALSE(cached.encoding().standard_base);
  }
  const CachedType1Program standard(
      std::make_shared<const std::string>("/Encoding StandardEncoding def"));
  EXPECT_TRUE(standard.encoding().standard_base);
  EXPECT_EQ(standard.encoding().glyph_name(65), "A");
  EXPECT_EQ(standard.encoding().glyph_name(1), std::nullopt);
}

TEST(Type1Program, Pieces) {
  const std::string pfb = std::string("\x80\x01\x03\x00\x00\x00", 6) + "abc" +
                          std::string("\x80\x02\x02\x00\x00\x00", 6) + "de" +
                          std::string("\x80\x03", 2) + std::string("\x80\x01\x01\x00\x00\x00", 6) +
                          "z";
  EXPECT_EQ(type1_pfb_payload(pfb), "abcde");
  EXPECT_EQ(type1_pfb_payload("%!PS"), "%!PS");
  EXPECT_EQ(type1_pfb_payload(std::string("\x80\x01\x09\x00\x00\x00", 6) + "abc"), "");
  EXPECT_EQ(type1_eexec_ciphertext("\n D9D6 63E5"), "\xD9\xD6\x63\xE5");
  EXPECT_EQ(type1_eexec_ciphertext("\nD9\xff"
                                   "6"),
            "D9\xff"
            "6");
  EXPECT_EQ(type1_decrypt("abcd", 55665, 4), "");
  EXPECT_EQ(parse_ascii_integer("  -12 RD"), -12);
  EXPECT_EQ(parse_ascii_integer("x"), std::nullopt);
  EXPECT_EQ(parse_ascii_integer("1-2"), std::nullopt);
  EXPECT_EQ(type1_charstring_width(std::string("\xbd\xff\x00\x00\x05\xdc\x0d", 7)), 1500);
  EXPECT_EQ(type1_charstring_width(std::string("\x8b\x8b\x8b\x0c\x07", 5)), 0);
  EXPECT_EQ(type1_charstring_width("\x8b\x0d"), std::nullopt);
  EXPECT_EQ(type1_charset_names("/a/b /c d"), (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(type1_charset_names(""), std::set<std::string>{});
  EXPECT_EQ(type1_charset_names("/a\xff"), std::set<std::string>{});
}

}  // namespace
}  // namespace vorn::font_embedding
