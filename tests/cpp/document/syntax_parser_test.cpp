/*
 * Exercises RawParser, which reads one value from a byte view given a start offset, a container
 * depth cap and a node budget, and RawValue, the tree it builds. Each call to parse_value moves
 * the parser's position past what it read and counts nodes against the budget, so the tests check
 * both the value and where the parser stops. Cases cover number, name, string and container
 * decoding, the two caps, the token helpers, skim_value agreeing with a full parse, and deep
 * nesting under unlimited caps.
 */
#include "document/syntax_parser.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "test_sizes.hpp"

namespace vorn {
namespace {

using Kind = RawValue::Kind;

// Every test parse starts at offset 0 with the same default caps. A test overrides them only where
// a cap is under test.
std::optional<RawValue> parse(std::string_view text, std::uint64_t depth = 128,
                              std::uint64_t nodes = 32768) {
  RawParser parser(text, 0, depth, nodes);
  return parser.parse_value(0);
}

// Dereferences without checking, so call it only on a value already known to be a string.
const RawValue::String& string_of(const RawValue& value) { return *value.get<RawValue::String>(); }

struct KindCase {
  std::string text;
  std::optional<Kind> kind;  // nothing: the value fails
  std::uint64_t position;    // where the parser stands afterwards (checked for successes)
};

// A reference is taken only when "N G R" is complete and R ends at a boundary. Otherwise the
// parser backs off to just past the first number, as "1 0 obj" and "1 0 Rx" stop at 1. A top-level
// ")" is read as Other without being consumed, so the position stays 0.
TEST(RawParser, ValueKindsAndPositions) {
  const std::vector<KindCase> cases = {
      {"1 0 R", Kind::Reference, 5},
      {"1 0 obj", Kind::Integer, 1},
      {"1.0 0 R", Kind::Real, 3},
      {"1 0 Rx", Kind::Integer, 1},
      {"+1 0 R", Kind::Reference, 6},
      {"-1 0 R", Kind::Reference, 6},
      {"1 %c\n 0 %d\n R", Kind::Reference, 13},
      {"-", std::nullopt, 0},
      {".", std::nullopt, 0},
      {"1.2.3", Kind::Real, 3},
      {"1234567890123456789012345678901234567890", Kind::Other, 40},
      {"true", Kind::Boolean, 4},
      {"false)", Kind::Boolean, 5},
      {"truex", Kind::Other, 5},
      {"nul", Kind::Other, 3},
      {"null", Kind::Null, 4},
      {"  % comment\n null", Kind::Null, 17},
      {"obj", Kind::Other, 3},
      {")", Kind::Other, 0},
      {"", std::nullopt, 0},
      {"   % only a comment", std::nullopt, 0},
      {"<</A 1>>", Kind::Dictionary, 8},
      {"[1 (a) <41> /N]", Kind::Array, 15},
      {"[1 )]", std::nullopt, 0},
      {"<</A 1", std::nullopt, 0},
      {"[1 2", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    RawParser parser(c.text, 0, 128, 32768);
    const auto value = parser.parse_value(0);
    // Stops the test at the first wrong outcome, because *c.kind below would otherwise be read
    // from an empty optional.
    ASSERT_EQ(value.has_value(), c.kind.has_value()) << c.text;
    if (value) {
      EXPECT_EQ(value->kind(), *c.kind) << c.text;
      EXPECT_EQ(parser.position, c.position) << c.text;
    }
  }
}

TEST(RawParser, NumbersKeepTheirValues) {
  // Guarded because get<double> is empty for any other kind. The number token stops at the second
  // dot, so "1.2.3" reads as 1.2.
  EXPECT_EQ(parse("1.2.3")->get<double>() ? *parse("1.2.3")->get<double>() : 0.0, 1.2);
  EXPECT_EQ(*parse(".5")->get<double>(), 0.5);
  EXPECT_EQ(*parse("-5.")->get<double>(), -5.0);
  EXPECT_EQ(parse("-42")->integer(), RawInteger{-42});
  EXPECT_EQ(parse("+7")->integer(), RawInteger{7});
  // A real with a whole value such as 7.0 still gives no integer.
  EXPECT_FALSE(parse("7.0")->integer());
  // The extremes of the 128-bit range still fit; one more does not.
  const auto minimum = parse("-170141183460469231731687303715884105728");
  ASSERT_EQ(minimum->kind(), Kind::Integer);
  EXPECT_LT(*minimum->integer(), 0);
  EXPECT_EQ(parse("170141183460469231731687303715884105727")->kind(), Kind::Integer);
  EXPECT_EQ(parse("170141183460469231731687303715884105728")->kind(), Kind::Other);
  EXPECT_EQ(parse("-170141183460469231731687303715884105729")->kind(), Kind::Other);
  // Overflowing and underflowing reals read as a decimal reader reads them.
  EXPECT_TRUE(std::isinf(*parse(std::string(400, '9') + ".0")->get<double>()));
  // The value is 1e-311, below the smallest normal double, yet it stays a nonzero subnormal.
  const double tiny = *parse("0." + std::string(310, '0') + "1")->get<double>();
  EXPECT_GT(tiny, 0.0);
  EXPECT_LT(tiny, 1e-300);
}

// Only an integer token too large for 128 bits is marked; every other token read as Other is not.
TEST(RawParser, OtherMarksOnlyIntegersTooLarge) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1234567890123456789012345678901234567890", true},
      {"170141183460469231731687303715884105728", true},
      {"-170141183460469231731687303715884105729", true},
      {"+" + std::string(100, '9'), true},
      {"truex", false},
      {"nul", false},
      {"obj", false},
      {")", false},
  };
  for (const auto& [text, too_large] : cases) {
    const auto value = parse(text);
    ASSERT_TRUE(value) << text;
    ASSERT_EQ(value->kind(), Kind::Other) << text;
    // Only integer-shaped tokens set integer_too_large. Keyword-like tokens and a stray ")" do
    // not.
    EXPECT_EQ(value->get<RawValue::Other>()->integer_too_large, too_large) << text;
    EXPECT_FALSE(value->integer()) << text;
  }
  // A copy keeps the mark, and the mark takes part in equality.
  const auto large = parse(std::string(40, '9'));
  const RawValue copy = *large;
  EXPECT_EQ(copy, *large);
  EXPECT_FALSE(copy == *parse("obj"));
}

TEST(RawParser, Names) {
  // "#20" decodes to a space. "#2" at the end, "#2G" and a trailing "#" stay literal because no
  // two hex digits follow. A name ends at white space or at the next "/", so "/ x" is empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/A#20B", "A B"}, {"/A#2", "A#2"},        {"/A#2G", "A#2G"},
      {"/ x", ""},       {"/Type/Page", "Type"}, {"/a#41#", "aA#"},
  };
  for (const auto& [text, bytes] : cases) {
    const auto value = parse(text);
    ASSERT_TRUE(value) << text;
    ASSERT_EQ(value->kind(), Kind::Name) << text;
    EXPECT_EQ(value->get<RawValue::Name>()->bytes, bytes) << text;
  }
  // Fails because the text does not start with "/".
  RawParser parser("x", 0, 1, 1);
  EXPECT_FALSE(parser.parse_name());
}

TEST(RawParser, LiteralStrings) {
  // Octal escapes take at most three digits. "\777" keeps the low byte 0xFF, and "\0053" is byte 5
  // followed by "3". A backslash before LF, CR LF or CR drops the line break. A bare CR or CR LF
  // becomes LF. An unknown escape "\q" keeps only the "q".
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"(a(b)c)", "a(b)c"},
      {"(\\101)", "A"},
      {"(\\777)", "\xFF"},
      {"(\\0053)", std::string("\x05") + "3"},
      {"(a\\\nb)", "ab"},
      {"(a\\\r\nb)", "ab"},
      {"(a\\\rb)", "ab"},
      {"(a\r\nb)", "a\nb"},
      {"(a\rb)", "a\nb"},
      {"(a\nb)", "a\nb"},
      {"(\\n\\r\\t\\b\\f\\(\\)\\\\\\q)", "\n\r\t\b\f()\\q"},
      {"(abc", std::nullopt},
      {"(abc\\", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) {
    const auto value = parse(text);
    ASSERT_EQ(value.has_value(), bytes.has_value()) << text;
    if (!value) continue;
    const auto& string = string_of(*value);
    EXPECT_EQ(string.bytes, *bytes) << text;
    EXPECT_EQ(string.decoded_length, bytes->size()) << text;
    EXPECT_FALSE(string.is_hex);
    EXPECT_EQ(string.hex_count, 0u);
    // Literal strings always report no hex digits and contains_only_hex as true.
    EXPECT_TRUE(string.contains_only_hex);
  }
}

// Parentheses in a literal string nest as deep as they are written: the reading counts them,
// and the depth cap holds for containers alone. A string of 257 levels under a cap of 256 reads
// whole, and so its length is judged.
TEST(RawParser, LiteralStringsNestWithoutTheDepthCap) {
  const auto nested = [](int levels) {
    return std::string(levels, '(') + "x" + std::string(levels, ')');
  };
  for (const int levels : {1, 128, 129, 257, 100000}) {
    const auto value = parse(nested(levels), 128);
    ASSERT_TRUE(value) << levels;
    // The outermost pair of parentheses delimits the string and every inner pair is kept. For
    // three levels "(((x)))" decodes to "((x))", which is 2·2+1 = 5 bytes.
    EXPECT_EQ(string_of(*value).decoded_length, 2u * (levels - 1) + 1) << levels;
  }
  // The 300 levels of parentheses use none of the depth. Only the single array counts against the
  // cap of 1.
  EXPECT_TRUE(parse("[" + nested(300) + "]", 1));
  EXPECT_FALSE(parse("[[" + nested(1) + "]]", 1));
}

TEST(RawParser, HexStrings) {
  struct Case {
    std::string text;
    std::string bytes;
    std::uint64_t hex_count;
    bool only_hex;
  };
  // White space is skipped and an odd final digit is padded with 0, so "41 4" gives 0x41 0x40. A
  // non-hex character still counts in hex_count and decodes as 0, clearing contains_only_hex. For
  // example, "(a<" gives the bytes 0x0a 0x00 with a hex_count of 3.
  const std::vector<Case> cases = {
      {"<41 4>", "\x41\x40", 3, true},
      {"<4G>", "\x40", 2, false},
      {"<>", "", 0, true},
      {"< \n>", "", 0, true},
      {"<(a<>", std::string("\x0a\x00", 2), 3, false},
      {"<6869>", "hi", 4, true},
  };
  for (const auto& c : cases) {
    const auto value = parse(c.text);
    ASSERT_TRUE(value) << c.text;
    const auto& string = string_of(*value);
    EXPECT_EQ(string.bytes, c.bytes) << c.text;
    EXPECT_EQ(string.decoded_length, c.bytes.size()) << c.text;
    EXPECT_TRUE(string.is_hex);
    EXPECT_EQ(string.hex_count, c.hex_count) << c.text;
    EXPECT_EQ(string.contains_only_hex, c.only_hex) << c.text;
  }
  EXPECT_FALSE(parse("<414"));
}

TEST(RawParser, Dictionaries) {
  // Duplicate keys stay as separate entries in the order written, while dictionary_value answers
  // with the last one.
  const auto twice = parse("<< /A 1 /B 2 /A 3 >>");
  ASSERT_TRUE(twice);
  const auto& entries = *twice->get<RawValue::Dictionary>();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].first, "A");
  EXPECT_EQ(twice->dictionary_value("A")->integer(), RawInteger{3});
  EXPECT_EQ(twice->dictionary_value("C"), nullptr);
  EXPECT_EQ(parse("[1]")->dictionary_value("A"), nullptr);

  // A key that is not a name fails the whole dictionary.
  EXPECT_FALSE(parse("<< 1 2 >>"));
  // A key left without a value before ">>" gets an Other value.
  const auto lone = parse("<< /A >>");
  ASSERT_TRUE(lone);
  ASSERT_EQ(lone->get<RawValue::Dictionary>()->size(), 1u);
  EXPECT_EQ(lone->dictionary_value("A")->kind(), Kind::Other);
  EXPECT_TRUE(parse("<</A>>"));
  // A ")" is accepted at top level but fails once it stands inside a container.
  EXPECT_FALSE(parse("<< /A ) >>"));
  EXPECT_FALSE(parse("<< /A 1"));
  // Nested values and comments.
  const auto nested = parse("<</K [1 2 <</X %c\n null>>] /S (s)>>");
  ASSERT_TRUE(nested);
  EXPECT_EQ(nested->dictionary_value("K")->get<RawValue::Array>()->size(), 3u);
}

TEST(RawParser, Arrays) {
  // Stray closing delimiters inside an array fail it.
  EXPECT_FALSE(parse("[1 )x]"));
  EXPECT_FALSE(parse("[1 }]"));
  // The three tokens "1 0 R" form one element, and "obj" becomes Other, giving three elements.
  const auto value = parse("[1 0 R 2 obj]");
  ASSERT_TRUE(value);
  const auto& array = *value->get<RawValue::Array>();
  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(array[0].kind(), Kind::Reference);
  EXPECT_EQ(array[1].kind(), Kind::Integer);
  EXPECT_EQ(array[2].kind(), Kind::Other);
}

TEST(RawParser, DepthCap) {
  struct Case {
    std::string text;
    std::uint64_t depth;
    bool parses;
  };
  // Empty containers parse even under a cap of 0, whereas a container holding a value needs one
  // level per nesting.
  const std::vector<Case> cases = {
      {"5", 0, true},           {"[1]", 0, false},       {"[1]", 1, true},
      {"[[1]]", 1, false},      {"[]", 0, true},         {"<</A 1>>", 0, false},
      {"<</A [1]>>", 1, false}, {"<</A [1]>>", 2, true}, {"<<>>", 0, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse(c.text, c.depth).has_value(), c.parses) << c.text << " depth " << c.depth;
  // Called directly, parse_array reads "[1]" under the cap of 0 that makes parse_value fail on the
  // same text.
  RawParser parser("[1]", 0, 0, 10);
  EXPECT_TRUE(parser.parse_array(0));
}

TEST(RawParser, NodeBudget) {
  // The array and its two integers use three nodes. A third integer would need a fourth.
  EXPECT_TRUE(parse("[1 2]", 128, 3));
  EXPECT_FALSE(parse("[1 2 3]", 128, 3));
  // A failed value still counts, and a spent budget fails every later value.
  RawParser parser("  ", 0, 10, 1);
  EXPECT_FALSE(parser.parse_value(0));
  // Reading only white space fails but still spends the one node.
  EXPECT_EQ(parser.nodes, 1u);
  parser = RawParser("1 2", 0, 10, 1);
  EXPECT_TRUE(parser.parse_value(0));
  EXPECT_FALSE(parser.parse_value(0));
}

TEST(RawParser, TokenHelpers) {
  // The positions run as "obj" over 0–2, the comment and CR LF over 5–9, and "12" starting at 10.
  RawParser parser("obj  % x\r\n12a", 0, 1, 1);
  // A keyword matches only as an exact whole token: "ob" is followed by "j", and "objx" is not in
  // the text.
  EXPECT_FALSE(parser.consume_keyword("ob"));
  EXPECT_FALSE(parser.consume_keyword("objx"));
  EXPECT_TRUE(parser.consume_keyword("obj"));
  EXPECT_EQ(parser.position, 3u);
  parser.skip_space_and_comments();
  EXPECT_EQ(parser.position, 10u);
  EXPECT_EQ(parser.take_unsigned_integer_token(), "12");
  // Fails on "a" and leaves the position there, as the next peek shows.
  EXPECT_FALSE(parser.take_unsigned_integer_token());
  EXPECT_EQ(parser.peek(), 'a');
  parser.position = parser.bytes.size();
  EXPECT_FALSE(parser.peek());
  RawParser number("-1.5.2", 0, 1, 1);
  EXPECT_EQ(number.take_number_token(), "-1.5");

  // NUL counts as PDF white space, while vertical tab does not.
  EXPECT_TRUE(pdf_bytes::is_pdf_whitespace(0));
  EXPECT_FALSE(pdf_bytes::is_pdf_whitespace('\v'));
  EXPECT_TRUE(pdf_bytes::is_pdf_delimiter('%'));
  // The end of the bytes is a boundary, whereas the point between two regular characters is not.
  EXPECT_TRUE(pdf_bytes::is_pdf_boundary("ab", 2));
  EXPECT_FALSE(pdf_bytes::is_pdf_boundary("ab", 1));
}

TEST(RawParser, ConstructorAtChecksTheOffset) {
  SafetyLimits limits;
  limits.max_object_count = 10;
  limits.max_reference_depth = 7;
  // An offset equal to the input size is accepted. Only one past it is rejected, with the error
  // checked below.
  const auto parser = RawParser::at("abc", 3, limits);
  ASSERT_TRUE(parser);
  EXPECT_EQ(parser->maximum_depth, 7u);
  EXPECT_EQ(parser->maximum_nodes, 1024u);
  const auto outside = RawParser::at("abc", 4, limits);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error().message(),
            "PDF parser rejected the input: raw object offset is outside the input");
}

TEST(RawParser, SkimAgreesWithParse) {
  const std::vector<std::string> texts = {
      "<</Length 5 /Type /XRef /Length 7>>",
      "[1 2 [3 <</A (x)>>]]",
      "<</A >>",
      "(abc",
      "[1 )]",
      "1 0 R",
      "<</K [1]",
      "/Na#20me",
      "[/a/b#41 /]",
      "<</A#42 /C>>",
      "<< 1 2 >>",
  };
  for (const auto& text : texts) {
    RawParser full(text, 0, 128, 32768);
    RawParser skim(text, 0, 128, 32768);
    const auto value = full.parse_value(0);
    // The skim must agree with the full parse on success, end position, nodes spent and kind,
    // while recording where the values of the listed keys start.
    const auto sketch = skim.skim_value(0, {"Length", "Missing"});
    ASSERT_EQ(value.has_value(), sketch.has_value()) << text;
    EXPECT_EQ(full.position, skim.position) << text;
    EXPECT_EQ(full.nodes, skim.nodes) << text;
    if (value) {
      EXPECT_EQ(value->kind(), sketch->kind) << text;
    }
  }
  // The last entry of a top-level key counts, escapes are decoded, nested keys do not count.
  const std::string text = "<</Length 5 /Len#67th 7 /A <</Length 9>>>>";
  RawParser skim(text, 0, 128, 100);
  const auto sketch = skim.skim_value(0, {"Length", "A", "B"});
  // The index follows the key list, so "B", which is absent, has no start.
  ASSERT_TRUE(sketch && sketch->entry_starts[0] && sketch->entry_starts[1]);
  EXPECT_FALSE(sketch->entry_starts[2]);
  // A recorded start points at the value itself, so parsing there reads 7 directly.
  RawParser again(text, *sketch->entry_starts[0], 128, 100);
  EXPECT_EQ(again.parse_value(1)->integer(), RawInteger{7});
  RawParser nested(text, *sketch->entry_starts[1], 128, 100);
  EXPECT_EQ(nested.parse_value(1)->kind(), Kind::Dictionary);
}

TEST(RawValue, CopyAndEquality) {
  const auto value = parse("<</A [1 2.5 (s) /N null true 1 0 R <</B <00>>>]>>");
  ASSERT_TRUE(value);
  RawValue copy = *value;
  EXPECT_EQ(copy, *value);
  RawValue assigned;
  assigned = copy;
  EXPECT_EQ(assigned, *value);
  // Equality compares the whole tree, so one differing byte in the deepest hex string is enough to
  // make the values unequal.
  EXPECT_FALSE(assigned == *parse("<</A [1 2.5 (s) /N null true 1 0 R <</B <01>>>]>>"));
}

// Deep nesting must neither overflow the stack while parsing nor while copying, comparing
// or destroying the value.
TEST(RawValue, DeepNestingUnderUnlimitedLimits) {
  const std::size_t depth = test::sized(1000000, 100000);
  const std::string text = std::string(depth, '[') + std::string(depth, ']');
  // Both caps are lifted, so only the parser's own handling of depth is left to bound the nesting.
  RawParser parser(text, 0, kUnlimited, kUnlimited);
  auto value = parser.parse_value(0);
  ASSERT_TRUE(value);
  EXPECT_EQ(parser.position, text.size());
  {
    // The copy and the comparison walk the full depth, and leaving the scope destroys the copy.
    RawValue copy = *value;
    EXPECT_EQ(copy, *value);
  }
  // Destroys the original tree at full depth.
  value.reset();

  const std::string open_only(depth, '[');
  RawParser unclosed(open_only, 0, kUnlimited, kUnlimited);
  EXPECT_FALSE(unclosed.parse_value(0));

  std::string dictionaries;
  // Each "<</A " opens a dictionary whose value is the next dictionary, so the nesting grows
  // without closing and the parse fails.
  for (std::size_t i = 0; i < depth; ++i) dictionaries += "<</A ";
  RawParser dictionary_parser(dictionaries, 0, kUnlimited, kUnlimited);
  EXPECT_FALSE(dictionary_parser.parse_value(0));
  for (std::size_t i = 0; i < depth; ++i) dictionaries += ">>";
  RawParser closed(dictionaries, 0, kUnlimited, kUnlimited);
  EXPECT_TRUE(closed.parse_value(0));

  // Nested parentheses form one string rather than containers, so this parse never deepens a
  // container.
  const std::string strings = std::string(depth, '(') + std::string(depth, ')');
  EXPECT_TRUE(parse(strings, kUnlimited, kUnlimited));
}

}  // namespace
}  // namespace vorn
