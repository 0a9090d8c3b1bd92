/*
 * Tests the XML decoding and safety layer used before XMP parsing. decode_xml picks an encoding
 * from the leading bytes and produces UTF-8, reading input that is not valid UTF-8 as CP1252.
 * decode_xml_view gives the same text as a view, either into the input or into caller storage.
 * repair_xml_controls turns control characters and short numeric references to them into spaces.
 * preflight_xml_depth scans raw text for depth, declarations and unterminated markup,
 * validate_xml_depth applies the depth limit to a parsed tree, and bounded_parsing_options
 * supplies the limits xmp_xml_parses applies.
 */
#include "metadata/xml_safety.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/xml_text.hpp"

namespace vorn {
namespace {

using namespace std::string_literals;

using test_xml::nested;

// Each row pairs raw input bytes with the exact UTF-8 text decode_xml must return; the per-row
// comments give the rule each row exercises.
TEST(XmlDecoding, EncodingDetection) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x3C\x00\x00\x00\x61\x00\x00\x00"s, "<a"},     // UTF-32 LE without a mark, not UTF-16
      {"\xFF\xFE\x00\x00\x3C\x00\x00\x00"s, "<"},      // UTF-32 LE mark
      {"\x00\x00\xFE\xFF\x00\x00\x00\x3C"s, "<"},      // UTF-32 BE mark
      {"\x00\x00\x00\x3C\x00\x00\x00\x61"s, "<a"},     // UTF-32 BE without a mark
      {"\x00\x00\x00\x3C\x00\x00"s, "<\xEF\xBF\xBD"},  // 4n + 2 bytes: one U+FFFD
      {"\xFE\xFF\x00\x3C\x00\x61"s, "<a"},             // UTF-16 BE mark
      {"\x00\x3C\x00\x61"s, "<a"},                     // UTF-16 BE without a mark
      {"\xFF\xFE\x3C\x00\x61\x00"s, "<a"},             // UTF-16 LE mark
      {"\x3C\x00\x61\x00\x62"s, "<a\xEF\xBF\xBD"},     // odd length ends in U+FFFD
      {"\x3C\x00\x61\x00\x00\xD8\x62\x00"s,
       "<a\xEF\xBF\xBD"
       "b"},                                                     // unpaired surrogate
      {"\x3C\x00\x3D\xD8\x00\xDE"s, "<\xF0\x9F\x98\x80"},        // surrogate pair
      {"\x00\x00\x00\x00\x00\x11\x00\x00"s, "\0\xEF\xBF\xBD"s},  // above U+10FFFF
      {"\x00\x00"s, "\0\0"s},                                    // 00 00 falls through to UTF-8
      {""s, ""s},
      {"<"s, "<"s},                    // one byte: UTF-8
      {"\x93"s, "\xE2\x80\x9C"s},      // one byte, not UTF-8: CP1252
      {"\xEF\xBB\xBF<a/>"s, "<a/>"s},  // UTF-8 mark skipped
      {"a\x93"
       "b"s,
       "a\xE2\x80\x9C"
       "b"s},  // lone 93: U+201C
      {"a\x81"
       "b"s,
       "a b"s},  // unassigned 81: space
      {"a\xE9"
       "b\xC3\xA9"s,
       "a\xC3\xA9"
       "b\xC3\xA9"s},                      // lone E9 read as CP1252, C3 A9 kept
      {"\xE9\x01"s, "\xC3\xA9 "s},         // not UTF-8: U+0001 becomes a space
      {"\x01\xC3\xA9"s, "\x01\xC3\xA9"s},  // valid UTF-8: U+0001 stays for now
      {"\xE9\xC0\x80"s,
       "\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD"s},        // overlong form copied, then replaced
      {"\xE9\x7F\x80"s, "\xC3\xA9 \xE2\x82\xAC"s},  // 7F is a control; 80 is the euro sign
  };
  // PrintToString is used because many inputs hold NULs or bytes that are not UTF-8 and would
  // print unreadably.
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(metadata::decode_xml(bytes), text) << testing::PrintToString(bytes);
}

// Pins when the view aliases the input: valid UTF-8 is returned in place, after any mark, and
// anything needing conversion is written into the storage.
TEST(XmlDecoding, Utf8IsReadInPlace) {
  struct Case {
    std::string bytes;
    std::size_t offset;  // where the text starts in the bytes; npos: decoded into the storage
  };
  const Case cases[] = {
      {"<a>\xC3\xA9</a>", 0},
      {"\xEF\xBB\xBF<a/>", 3},
      {"", 0},
      {"<a>\xE9</a>", std::string::npos},
      {"<\0a\0"s, std::string::npos},
      {"\x01<a/>", 0},
  };
  for (const auto& [bytes, offset] : cases) {
    // Fresh storage for each row, so the pointer comparison against storage.data() cannot match
    // text left over from an earlier row.
    std::string storage;
    // The view must hold the same text as decode_xml for the same bytes, whichever buffer it
    // points into.
    const std::string_view text = metadata::decode_xml_view(bytes, storage);
    EXPECT_EQ(text, metadata::decode_xml(bytes)) << testing::PrintToString(bytes);
    if (offset == std::string::npos) {
      EXPECT_EQ(text.data(), storage.data()) << testing::PrintToString(bytes);
    } else {
      // The row with a leading control byte is still read in place, so control repair is not part
      // of this path for valid UTF-8.
      EXPECT_EQ(text.data(), bytes.data() + offset) << testing::PrintToString(bytes);
    }
  }
}

// Decimal references and lowercase-x hex references to control code points become one space, but
// &#9; stays. Uppercase X is left alone, as are six decimal digits or five hex digits with leading
// zeros. Unterminated or empty references stay unchanged, as do references to printable
// characters. Raw controls other than tab, line feed and carriage return are replaced, 0x7F
// included. The repair is byte-wise, so it works after a lone ampersand or after multibyte UTF-8.
TEST(XmlDecoding, ControlRepair) {
  const std::pair<std::string, std::string> cases[] = {
      {"a&#1;b", "a b"},
      {"&#x1f;", " "},
      {"&#x1F;", " "},
      {"&#127;", " "},
      {"&#9;", "&#9;"},
      {"&#X1F;", "&#X1F;"},
      {"&#000001;", "&#000001;"},
      {"&#x0001F;", "&#x0001F;"},
      {"&#00001;", " "},
      {"&#x0001;", " "},
      {"&#1", "&#1"},
      {"&#;", "&#;"},
      {"&#65;", "&#65;"},
      {"\x01\x08\t\n\r\x0B\x0C\x1F\x7F "s, "  \t\n\r     "},
      {"&&#1;", "& "},
      {"\xC3\xA9&#2;", "\xC3\xA9 "},
  };
  for (const auto& [in, out] : cases) {
    // Copied because repair_xml_controls edits its argument in place.
    std::string text = in;
    metadata::repair_xml_controls(text);
    EXPECT_EQ(text, out) << in;
  }
}

// Unassigned bytes give a space, and a byte below 0x80 is appended unchanged, 0x7F included;
// decode_xml later turns that byte into a space.
TEST(XmlDecoding, Cp1252) {
  const std::pair<std::uint8_t, std::string> cases[] = {
      {0x80, "\xE2\x82\xAC"},
      {0x81, " "},
      {0x8D, " "},
      {0x8F, " "},
      {0x90, " "},
      {0x9D, " "},
      {0x82, "\xE2\x80\x9A"},
      {0x9F, "\xC5\xB8"},
      {0xA0, "\xC2\xA0"},
      {0xFF, "\xC3\xBF"},
      {0x7F, "\x7F"},
  };
  for (const auto& [byte, text] : cases) {
    std::string out;
    // The UTF-8 form is appended to out, so each case starts from an empty string.
    metadata::push_cp1252_as_utf8(out, byte);
    EXPECT_EQ(out, text) << int{byte};
  }
}

// Depth 128 with text inside passes, and 129 fails. Leading end tags cannot push depth below zero,
// so the b element plus 128 nested levels gives 129 and fails. A quoted '>' does not end a tag,
// and self-closing tags, including '/ >', add no depth. Markup inside CDATA, comments and
// instructions is not counted. '<!-->' does not close its own comment, and '<![CDATA' without its
// bracket is treated as a declaration.
TEST(XmlPreflight, Table) {
  const std::string depth_error = "XML nesting depth exceeds 128";
  const std::string dtd_error =
      "DTD and XML declarations other than comments or CDATA are disabled";
  const std::pair<std::string, std::string> cases[] = {
      {nested(128, "text"), ""},
      {nested(129), depth_error},
      {"</a></a><b>" + nested(128), depth_error},  // end tags never drive the depth below 0
      {"<a x='>' y=\"'>\">", ""},
      {"<a / >" + nested(128), ""},
      {"<a/>" + nested(128), ""},
      {"<!DOCTYPE x><x/>", dtd_error},
      {"<?xml version='1.0'?><!-- c --><a/>", ""},
      {"<!-- x", "unterminated XML construct"},
      {"<!-->", "unterminated XML construct"},
      {"<![CDATA[ x", "unterminated XML construct"},
      {"<?pi", "unterminated XML construct"},
      {"<![CDATA", dtd_error},
      {"<a", "unterminated XML tag"},
      {"<a x='>", "unterminated XML tag"},
      {"text <", "unterminated XML tag"},
      {"<![CDATA[<a><a>]]><!-- <b> --><?p <c> ?>", ""},
      {"no markup", ""},
  };
  for (const auto& [text, error] : cases) {
    test_xml::expect_outcome(xml_safety::preflight_xml_depth(text, 128), text, error, 60);
  }
}

TEST(XmlTreeDepth, BoundOnTheParsedTree) {
  // Limits far above 128, so the parser accepts both trees and only validate_xml_depth enforces
  // the bound.
  const platform::xml::ParseOptions deep{.max_nodes = 100000, .max_depth = 1000};
  auto accepted = platform::xml::XmlTree::parse(nested(128, "<!-- c -->text"), deep);
  ASSERT_TRUE(accepted);
  // A comment and text inside the 128th element add no depth.
  EXPECT_TRUE(xml_safety::validate_xml_depth(*accepted, 128));
  auto refused = platform::xml::XmlTree::parse(nested(128, "<b/>"), deep);
  ASSERT_TRUE(refused);
  // The element at depth 129 is refused with a Bound error carrying the same text as the preflight
  // message.
  const auto result = xml_safety::validate_xml_depth(*refused, 128);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "XML nesting depth exceeds 128");
  EXPECT_EQ(result.error().kind, platform::xml::XmlErrorKind::Bound);
}

TEST(XmlTreeDepth, BoundedOptions) {
  const auto options = xml_safety::bounded_parsing_options();
  EXPECT_EQ(options.max_nodes, 100000u);
  EXPECT_EQ(options.max_depth, 128u);
  // The root plus 100000 children makes 100001 elements, one more than max_nodes, so the parse
  // must fail.
  std::string many = "<r>";
  for (int i = 0; i < 100000; ++i) many += "<e/>";
  many += "</r>";
  EXPECT_FALSE(metadata::xmp_xml_parses(many));
  EXPECT_TRUE(metadata::xmp_xml_parses("<a>x</a>"));
  // A raw control byte in content makes xmp_xml_parses fail, so that check does not repair
  // controls first.
  EXPECT_FALSE(metadata::xmp_xml_parses("<a>\x01</a>"));
}

}  // namespace
}  // namespace vorn
