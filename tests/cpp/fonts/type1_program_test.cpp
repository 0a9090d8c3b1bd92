/*
 * Builds Type 1 programs byte by byte and checks what the reader takes from them.
 * CachedType1Program yields glyph names, widths scaled by the FontMatrix, and the clear-text
 * encoding. The free functions cover the pieces it relies on: PFB payloads, binary or hexadecimal
 * eexec ciphertext, decryption, ASCII integers, charset names and charstring widths. Private parts
 * are encrypted with key 55665 behind four leading bytes, so the expected names and widths follow
 * from the text written here.
 */
#include "fonts/type1_program.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "fonts/type1_fixtures.hpp"

namespace vorn::font_embedding {
namespace {

// Writes upper-case hex with a space after each eight digits, so the hexadecimal case also checks
// that whitespace inside the ciphertext is skipped.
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
// with "-|" whose three bytes hold no charstring, hexadecimal after eexec when `hexadecimal`.
std::string program(bool hexadecimal) {
  const std::string a = testing::type1_charstring(1500);
  const std::string b = testing::type1_charstring(600);
  std::string secret = "dup /Private 8 dict /CharStrings 3 dict dup begin\n";
  secret += "/A " + std::to_string(a.size()) + " RD " + a + " ND\n";
  // Here -| introduces three raw bytes that are no encrypted charstring, so C is expected among
  // the names but not among the widths.
  secret += "/C 3 -| xyz |-\n";
  secret += "/B " + std::to_string(b.size()) + " RD " + b + " ND\nend\n";
  const std::string cipher = testing::type1_encrypt("abcd" + secret, 55665);
  // The code for /B is written as +66, and code 300 lies outside the byte range; the expected
  // encoding keeps only 65 and 66.
  return "%!PS-AdobeFont-1.0: Test\n/Encoding 256 array 0 1 255 {1 index exch /.notdef put} for\n"
         "dup 65 /A put\ndup +66 /B put\ndup 300 /X put\nreadonly def\ncurrentfile eexec\n" +
         (hexadecimal ? hex(cipher) : cipher);
}

TEST(Type1Program, NamesWidthsAndEncoding) {
  for (const bool hexadecimal : {false, true}) {
    SCOPED_TRACE(hexadecimal);
    const CachedType1Program cached(std::make_shared<const std::string>(program(hexadecimal)));
    EXPECT_EQ(cached.char_names(), (std::set<std::string>{"A", "B", "C"}));
    EXPECT_EQ(cached.charstring_widths(), (std::map<std::string, double>{{"A", 1500}, {"B", 600}}));
    EXPECT_EQ(cached.encoding().names, (std::map<std::uint8_t, std::string>{{65, "A"}, {66, "B"}}));
    EXPECT_FALSE(cached.encoding().standard_base);
  }
  // A bare StandardEncoding reference sets standard_base. Code 65 then resolves to A, and code 1,
  // which StandardEncoding leaves unassigned, to nothing.
  const CachedType1Program standard(
      std::make_shared<const std::string>("/Encoding StandardEncoding def"));
  EXPECT_TRUE(standard.encoding().standard_base);
  EXPECT_EQ(standard.encoding().glyph_name(65), "A");
  EXPECT_EQ(standard.encoding().glyph_name(1), std::nullopt);
}

TEST(Type1Program, Pieces) {
  // Each PFB segment is 0x80, a type and a little-endian length: ASCII abc, binary de, then the
  // end marker 0x80 0x03, after which the segment holding z is not read.
  const std::string pfb = std::string("\x80\x01\x03\x00\x00\x00", 6) + "abc" +
                          std::string("\x80\x02\x02\x00\x00\x00", 6) + "de" +
                          std::string("\x80\x03", 2) + std::string("\x80\x01\x01\x00\x00\x00", 6) +
                          "z";
  EXPECT_EQ(type1_pfb_payload(pfb), "abcde");
  EXPECT_EQ(type1_pfb_payload("%!PS"), "%!PS");
  // A segment that claims 9 bytes but has only 3 yields nothing, while input without the 0x80
  // marker comes back unchanged.
  EXPECT_EQ(type1_pfb_payload(std::string("\x80\x01\x09\x00\x00\x00", 6) + "abc"), "");
  // Leading whitespace is skipped and hex pairs decode across spaces. When a byte is not a hex
  // digit, the text after the newline is kept as binary.
  EXPECT_EQ(type1_eexec_ciphertext("\n D9D6 63E5"), "\xD9\xD6\x63\xE5");
  // The literal is split after \xff because a hex escape would otherwise swallow the 6 that
  // follows.
  EXPECT_EQ(type1_eexec_ciphertext("\nD9\xff"
                                   "6"),
            "D9\xff"
            "6");
  // Decryption drops four leading bytes, so four bytes of input leave nothing.
  EXPECT_EQ(type1_decrypt("abcd", 55665, 4), "");
  EXPECT_EQ(parse_ascii_integer("  -12 RD"), -12);
  EXPECT_EQ(parse_ascii_integer("x"), std::nullopt);
  // A digit run followed directly by another character is rejected, whereas -12 in "-12 RD" ends
  // at a space.
  EXPECT_EQ(parse_ascii_integer("1-2"), std::nullopt);
  // Only slash-prefixed tokens count as names, so d is ignored; a non-ASCII byte empties the whole
  // list.
  EXPECT_EQ(type1_charset_names("/a/b /c d"), (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(type1_charset_names(""), std::set<std::string>{});
  EXPECT_EQ(type1_charset_names("/a\xff"), std::set<std::string>{});
}

// The charstrings are given already decrypted. sbw takes the third of its four operands as the
// width, so the sbw case gives 1. A zero divisor, a lone operand or another command before hsbw or
// sbw gives no width.
TEST(Type1Program, CharstringWidths) {
  struct Case {
    const char* name;
    std::string charstring;
    std::optional<double> width;
  } cases[] = {
      {"hsbw with a 5-byte width", std::string("\xbd\xff\x00\x00\x05\xdc\x0d", 7), 1500},
      {"sbw", std::string("\x8b\x8b\x8c\x8b\x0c\x07", 6), 1},
      // 4 2717 9 div hsbw
      {"a width written as a division", std::string("\x8f\xff\x00\x00\x0a\x9d\x94\x0c\x0c\x0d", 10),
       2717.0 / 9},
      // 2987 100 div 565 hsbw: the side bearing is the division
      {"a side bearing written as a division",
       std::string("\xff\x00\x00\x0b\xab\xef\x0c\x0c\xff\x00\x00\x02\x35\x0d", 14), 565},
      {"a division by zero", std::string("\x8f\x8b\x8b\x0c\x0c\x0d", 6), std::nullopt},
      {"one operand", "\x8b\x0d", std::nullopt},
      {"another command first", "\x8b\x8b\x05", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(type1_charstring_width(c.charstring), c.width);
  }
}

// A program with the given clear text and private part (encrypted, binary).
std::string program_with(const std::string& clear, const std::string& secret) {
  return "%!FontType1-1.0: Test 1.0\n" + clear + "currentfile eexec\n" +
         testing::type1_encrypt("abcd" + secret, 55665);
}

std::string entry(const std::string& name, const std::string& charstring,
                  const std::string& token = "RD") {
  return "/" + name + " " + std::to_string(charstring.size()) + " " + token + " " + charstring +
         " ND\n";
}

TEST(Type1Program, WhatProducersWrite) {
  const std::string hsbw_250("\x8b\xf7\x8e\x0d", 4);  // 0 250 hsbw
  // Leading bytes whose first encrypted byte is a space.
  const std::string spaced =
      testing::type1_encrypt(std::string("\x30\x02\x03\x04") + hsbw_250, 4330);
  ASSERT_EQ(spaced.front(), ' ');
  struct Case {
    const char* name;
    std::string clear;
    std::string secret;
    std::map<std::string, double> widths;
  } cases[] = {
      {"names with any regular character", "",
       "/CharStrings 3 dict dup begin\n" + entry("f_i", testing::type1_charstring(500)) +
           entry("a-b", testing::type1_charstring(600)) +
           entry("uni00A0.sc", testing::type1_charstring(700)) + "end\n",
       {{"f_i", 500}, {"a-b", 600}, {"uni00A0.sc", 700}}},
      {"the -| token", "",
       "/CharStrings 2 dict dup begin\n" + entry("A", testing::type1_charstring(500), "-|") +
           entry("B", testing::type1_charstring(600), "-|") + "end\n",
       {{"A", 500}, {"B", 600}}},
      {"lenIV -1: charstrings in clear", "",
       "/lenIV -1 def /CharStrings 1 dict dup begin\n" + entry("A", hsbw_250) + "end\n",
       {{"A", 250}}},
      {"one space after RD, then a charstring beginning with a space", "",
       "/CharStrings 1 dict dup begin\n" + entry("A", spaced) + "end\n", {{"A", 250}}},
      {"the FontMatrix scales widths", "/FontMatrix [0.0005 0 0 0.0005 0 0] readonly def\n",
       "/CharStrings 1 dict dup begin\n" + entry("A", testing::type1_charstring(1000)) + "end\n",
       {{"A", 500}}},
  };
  // Each case expects the names to be exactly the glyphs with widths. In the FontMatrix case, 1000
  // units times 0.0005 is 0.5 in text space, reported as 500.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CachedType1Program cached(
        std::make_shared<const std::string>(program_with(c.clear, c.secret)));
    EXPECT_EQ(cached.charstring_widths(), c.widths);
    std::set<std::string> names;
    for (const auto& [name, width] : c.widths) names.insert(name);
    EXPECT_EQ(cached.char_names(), names);
  }
}

TEST(Type1Program, ClearTextEncodings) {
  // The text exercises the clear-text parser: 0065 reads as 65, 66/B needs no space, the % comment
  // hides /C, and code 256 is dropped. Building the array leaves standard_base false.
  const CachedType1Program cached(std::make_shared<const std::string>(program_with(
      "/Encoding 256 array\n0 1 255{1 index exch/.notdef put}for\ndup 0065 /A put\ndup 66/B "
      "put % comment /C\ndup 256 /X put readonly def\n",
      "")));
  EXPECT_EQ(cached.encoding().names, (std::map<std::uint8_t, std::string>{{65, "A"}, {66, "B"}}));
  EXPECT_FALSE(cached.encoding().standard_base);
}

}  // namespace
}  // namespace vorn::font_embedding
