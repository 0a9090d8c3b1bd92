/*
 * Tests for the content stream parser, in two groups. A table of content strings goes through
 * parse_content, and show renders the owned operations it returns as compact text to compare with
 * each row. The later tests drive ContentParser directly, one operation per call to next. They
 * need scan_content first, because the parser takes the scan's tokens alongside the same content
 * bytes. These tests check the nesting ceiling, whether operand bytes are viewed in the content or
 * held in the operation's buffer, joined shown text, dictionary lookups in place against their
 * copies, exact-byte operator classification, and per-operation value counts against
 * max_object_count.
 */
#include "content/content_parser.hpp"

#include "content/content_resources.hpp"
#include "content/content_scan.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <iterator>
#include <string>
#include <vector>

namespace vorn {
namespace {

using content_support::ContentOperation;
using content_support::ContentParser;
using content_support::OwnedContentOperation;
using content_support::parse_content;
using content_support::scan_content;
using platform::PdfObject;

// A compact text form of a value: 5, 1.5r, /N, (bytes as hex), [..], <<..>>, null, true.
std::string show(const PdfObject& value) {
  // Containers in parser output nest at most a few levels in these cases.
  switch (value.kind()) {
    case PdfObject::Kind::Null: return "null";
    case PdfObject::Kind::Boolean: return *value.as_bool() ? "true" : "false";
    case PdfObject::Kind::Integer: return std::to_string(*value.as_integer());
    case PdfObject::Kind::Real: return fmt::format("{}r", *value.as_real());
    case PdfObject::Kind::Name: return "/" + *value.as_name();
    case PdfObject::Kind::String: {
      std::string out = "(";
      for (const unsigned char c : *value.as_string()) {
        // Bytes 0x21 to 0x7e print as themselves; anything else, space included, becomes \xNN, so
        // a decoded line feed shows as \x0a and octal \7 as \x07 in the table rows.
        out += (c >= 0x21 && c < 0x7f) ? std::string(1, static_cast<char>(c))
                                       : fmt::format("\\x{:02x}", c);
      }
      return out + ")";
    }
    case PdfObject::Kind::Array: {
      std::string out = "[";
      // out.size() > 1 means something follows the opening bracket, so a space goes only between
      // items: [1 [2]] rather than [ 1 [2]].
      for (const auto& item : *value.as_array()) out += (out.size() > 1 ? " " : "") + show(item);
      return out + "]";
    }
    case PdfObject::Kind::Dictionary: {
      std::string out = "<<";
      // Each entry ends with ";", in the order entries() yields; the table relies on that order,
      // since written /MCID 3 /Lang (en) is expected back as Lang first.
      for (const auto& entry : value.as_dictionary()->entries())
        out += "/" + entry.key.str() + " " + show(entry.value) + ";";
      return out + ">>";
    }
    // Kinds not listed, such as references, print as ?, so no expected row can match an operand of
    // such a kind.
    default: return "?";
  }
}

// Operations are joined by " | ", each written as its operands with a trailing space and then its
// operator, so "1 g 2 3 m" shows as "1 g | 2 3 m".
std::string show(const std::vector<OwnedContentOperation>& operations) {
  std::string out;
  for (const auto& operation : operations) {
    if (!out.empty()) out += " | ";
    for (const auto& operand : operation.operands) out += show(operand) + " ";
    out += operation.operator_name;
  }
  return out;
}

// One table row: the test name, the content bytes to parse and the show() text expected of the
// operations.
struct ParseCase {
  const char* name;
  std::string content;
  std::string operations;
};

class ParserDecisions : public ::testing::TestWithParam<ParseCase> {};
TEST_P(ParserDecisions, Hold) {
  EXPECT_EQ(show(parse_content(GetParam().content)), GetParam().operations);
}

// Each row's name becomes its test name, so names must be unique and hold only letters, digits and
// underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserDecisions,
    ::testing::Values(
        // Numbers
        ParseCase{"Integers", "0 -12 +7 w", "0 -12 7 w"},
        ParseCase{"Reals", "1.5 -.5 5. +0.25 w", "1.5r -0.5r 5r 0.25r w"},
        ParseCase{"LargestIntegers", "9223372036854775807 -9223372036854775808 w",
                  "9223372036854775807 -9223372036854775808 w"},
        ParseCase{"IntegerOverflowSaturates", "9223372036854775808 -99999999999999999999 w",
                  "9223372036854775807 -9223372036854775808 w"},
        ParseCase{"ExponentIsAWord", "1 1e5 w", "1 1e5 | w"},
        ParseCase{"TwoPointsIsAWord", "1.2.3 w", "1.2.3 | w"},
        ParseCase{"DoubleSignIsAWord", "--1 w", "--1 | w"},
        ParseCase{"LoneSignAndPoint", "- . w", "- | . | w"},
        // Keywords and operators
        ParseCase{"Keywords", "true false null w", "true false null w"},
        ParseCase{"OperandsPerOperator", "1 g 2 3 m q", "1 g | 2 3 m | q"},
        ParseCase{"TrailingOperandsDropped", "q 1 2", "q"},
        // Strings
        ParseCase{"LiteralEscapes", "(a\\n\\(\\)\\\\\\101\\7x\\q) Tj", "(a\\x0a()\\A\\x07xq) Tj"},
        ParseCase{"LineEndsReadAsLf", "(a\rb\r\nc\nd) Tj", "(a\\x0ab\\x0ac\\x0ad) Tj"},
        ParseCase{"BackslashJoinsLines", "(a\\\r\nb\\\nc) Tj", "(abc) Tj"},
        ParseCase{"NestedParentheses", "(a(b)c) Tj", "(a(b)c) Tj"},
        ParseCase{"UnclosedStringDropped", "q (abc", "q"},
        ParseCase{"HexString", "<48 65\n6C6c6F> Tj", "(Hello) Tj"},
        ParseCase{"HexOddDigitPadded", "<414> Tj", "(A@) Tj"},
        ParseCase{"HexNonDigitReadsZero", "<4G41> Tj", "(@A) Tj"},
        ParseCase{"EmptyHex", "<> Tj", "() Tj"},
        // Containers
        ParseCase{"Array", "[(a) -10 /N [1]] TJ", "[(a) -10 /N [1]] TJ"},
        ParseCase{"Dictionary", "/Span <</MCID 3 /Lang (en)>> BDC",
                  "/Span <</Lang (en);/MCID 3;>> BDC"},
        ParseCase{"DictionaryLastKeyWithoutValue", "/P <</A 1 /B>> BDC",
                  "/P <</A 1;/B null;>> BDC"},
        ParseCase{"DictionaryNonNameKeyDropped", "/P <</A 1 2 /B 3>> BDC", "/P <</A 1;/B 3;>> BDC"},
        ParseCase{"DictionaryRepeatedKeyKeepsLast", "/P <</A 1 /A 2>> BDC", "/P <</A 2;>> BDC"},
        ParseCase{"EmptyContainersInADictionary", "/P <</A [] /B <<>> /C 1>> BDC",
                  "/P <</A [];/B <<>>;/C 1;>> BDC"},
        ParseCase{"StrayCloseBracketDropped", "] 1 g", "1 g"},
        ParseCase{"StrayDictionaryEndDropped", ">> 1 g", "1 g"},
        ParseCase{"MismatchedCloserDropped", "[1 >> 2] TJ", "[1 2] TJ"},
        ParseCase{"StrayDelimitersDropped", ") > { } 1 g", "1 g"},
        ParseCase{"UnclosedArrayDropped", "q [1 2", "q"},
        ParseCase{"WordInsideArrayDropped", "[1 Tj 2] TJ", "[1 2] TJ"},
        ParseCase{"ReferenceInsideContainerIsNull", "/P <</A 1 0 R>> BDC", "/P <</A null;>> BDC"},
        ParseCase{"ReferenceOutsideIsAnOperator", "1 0 R", "1 0 R"},
        ParseCase{"Comments", "1 %g\ng % end", "1 g"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ContentParser, DropsContainersNestedBeyondTheCeiling) {
  // With a ceiling of 3, the content would be [[[[1 [2]]]] 7 TJ: three arrays kept, the fourth
  // dropped with 1 and [2] inside it, leaving the third empty.
  const auto depth = ContentParser::kMaximumNesting;
  // The outermost `depth` arrays are kept; the one inside them is dropped whole, content and all.
  const std::string content =
      std::string(depth + 1, '[') + "1 [2]" + std::string(depth + 1, ']') + " 7 TJ";
  const auto operations = parse_content(content);
  // One operation, TJ, with two operands: the kept outer array and 7, which shows parsing goes on
  // after the dropped part.
  ASSERT_EQ(operations.size(), 1U);
  ASSERT_EQ(operations[0].operands.size(), 2U);
  const PdfObject* level = &operations[0].operands[0];
  std::uint64_t levels = 0;
  // Follows each array's first item down; it stops at the empty innermost kept array, before
  // front() would be read from an empty list.
  while (const auto* items = level->as_array()) {
    ++levels;
    if (items->empty()) break;
    level = &items->front();
  }
  EXPECT_EQ(levels, depth);
  EXPECT_EQ(operations[0].operands[1].as_integer(), 7);
}

TEST(ContentParser, HandsOutOneOperationAtATime) {
  const std::string_view content = "1 g\n2 G";
  ContentExecutionSummary findings;
  // The scan's tokens feed the parser; the findings argument receives whatever the scan reports,
  // which these tests do not inspect.
  const auto scan = scan_content(content, std::nullopt, "", findings);
  ContentParser parser(content, scan.tokens, SafetyLimits{});
  ContentOperation operation;
  ASSERT_EQ(parser.next(operation), true);
  EXPECT_EQ(operation.operator_name, "g");
  ASSERT_EQ(parser.next(operation), true);
  EXPECT_EQ(operation.operator_name, "G");
  // Once the content is used up, next keeps returning false, so a caller may loop until false
  // without tracking the end itself.
  EXPECT_EQ(parser.next(operation), false);
  EXPECT_EQ(parser.next(operation), false);
}

// Names and strings written without escapes are viewed where the stream wrote them; decoded
// ones stand in the operation's buffer, and stay readable when the operation is moved (a kept
// stream moves its operations into a list).
TEST(ContentParser, OperandsViewTheContentOrTheOperationsBuffer) {
  // /Esc#41ped decodes its #41 escape, (a\b) decodes a backslash escape and <4142> is hex, so
  // those three need the operation's buffer; /Plain and (text) need no decoding.
  const std::string content = "/Plain /Esc#41ped (text) (a\\b) <4142> [(x) /N] Op";
  ContentExecutionSummary findings;
  const auto scan = scan_content(content, std::nullopt, "", findings);
  ContentParser parser(content, scan.tokens, SafetyLimits{});
  ContentOperation read;
  ASSERT_EQ(parser.next(read), true);
  std::vector<ContentOperation> kept;
  kept.push_back(std::move(read));
  kept.emplace_back();  // the list grows and moves what it holds
  // The reference is taken after the list has grown, since growing would leave a reference taken
  // earlier dangling.
  const auto& operation = kept.front();
  ASSERT_EQ(operation.size(), 6U);
  // A view whose data pointer lies inside content was not copied; a decoded value points
  // elsewhere.
  const auto in_content = [&](std::string_view bytes) {
    return bytes.data() >= content.data() && bytes.data() < content.data() + content.size();
  };
  struct Expected {
    std::string_view bytes;
    bool viewed_in_place;
  };
  const Expected expected[] = {
      {"Plain", true}, {"EscAped", false}, {"text", true}, {"a\b", false}, {"AB", false}};
  for (std::size_t at = 0; at < std::size(expected); ++at) {
    SCOPED_TRACE(at);
    const auto& value = operation[at];
    // Each of the first five operands is a name or a string; the expected table gives their bytes.
    const auto bytes = value.as_name() ? value.as_name() : value.as_string();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, expected[at].bytes);
    EXPECT_EQ(in_content(*bytes), expected[at].viewed_in_place);
  }
  // Operand 5 is the array [(x) /N]; its items must still read correctly after the move.
  const auto items = operation[5].items();
  ASSERT_EQ(items.size(), 2U);
  EXPECT_EQ(items.begin()->as_string(), "x");
  EXPECT_EQ(std::next(items.begin())->as_name(), "N");
  EXPECT_EQ(operation.operator_name, "Op");
  // The operator is never decoded, so it is always expected to be viewed in the content.
  EXPECT_TRUE(in_content(operation.operator_name));
}

// The bytes that text operators show: one string viewed where it stands, or every string among
// the operands, arrays descended in order and dictionaries passed over.
TEST(ContentParser, ShownTextJoinsTheStringsOfNestedArrays) {
  // The " operator's numeric operands add nothing, and the string (x) inside a dictionary is
  // passed over, so a Tj whose operand is a dictionary shows no bytes.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"(one) Tj", "one"},
      {"[(a) -10 [(b) <</K (x)>> [(c)]] (d)] TJ", "abcd"},
      {"1 2 (a) (b) \"", "ab"},
      {"<</K (x)>> Tj", ""},
  };
  for (const auto& [content, shown] : rows) {
    SCOPED_TRACE(content);
    ContentExecutionSummary findings;
    const auto scan = scan_content(content, std::nullopt, "", findings);
    ContentParser parser(content, scan.tokens, SafetyLimits{});
    ContentOperation operation;
    ASSERT_EQ(parser.next(operation), true);
    // joined is handed to shown_text_bytes as room for bytes that must be put together; it lives
    // for the whole row, through the check.
    std::string joined;
    EXPECT_EQ(content_support::shown_text_bytes(operation, joined), shown);
  }
}

// A key of a dictionary written in place is found as in the dictionary copied out of it:
// repeated keys, keys without a value, items in a key position that are no name, containers.
TEST(ContentParser, FindsADictionarysKeyAsItsCopyDoes) {
  // Rows: a repeated key (the last value wins, 4), a key without a value (null), a number and a
  // string in a key position (dropped), MCID inside a nested array or dictionary (not the outer
  // key), an empty dictionary, and /MCID used as a value.
  const std::string_view rows[] = {
      "<</MCID 3>>",           "<</MCID 3 /MCID 4>>",   "<</A 1 /MCID>>",
      "<<1 /MCID 2 /MCID>>",   "<</A [/MCID 5] /B 6>>", "<</A <</MCID 7>> /MCID 8>>",
      "<<(MCID) 9 /X /MCID>>", "<<>>",                  "<</MCID /MCID /MCID 1>>",
  };
  for (const auto& written : rows) {
    SCOPED_TRACE(written);
    const std::string content = std::string("/P ") + std::string(written) + " BDC";
    ContentExecutionSummary findings;
    const auto scan = scan_content(content, std::nullopt, "", findings);
    ContentParser parser(content, scan.tokens, SafetyLimits{});
    ContentOperation operation;
    ASSERT_EQ(parser.next(operation), true);
    // The last operand is the dictionary written before BDC.
    const auto& properties = operation.back();
    const auto copy = properties.to_object();
    // Y occurs in no row, so both lookups must come back null.
    for (const std::string_view key : {"MCID", "A", "B", "X", "Y"}) {
      const auto* in_place = properties.find(key);
      const auto* copied = copy.as_dictionary()->find(key);
      // Presence must agree first; only then are the values compared through same_value, which
      // compares by value.
      ASSERT_EQ(in_place != nullptr, copied != nullptr) << key;
      if (in_place != nullptr) {
        EXPECT_TRUE(platform::same_value(in_place->to_object(), *copied)) << key;
      }
    }
  }
}

// Operators are known by their exact bytes; a name one byte off, or longer than any, is none.
TEST(ContentParser, ClassifiesOperatorsByTheirExactBytes) {
  using content_support::classify_operator;
  using Op = content_support::ContentOperator;
  // Near misses: a changed case (tj), an extra byte (Tjx, BDCX), a prefix (T), the empty name and
  // an unknown one-byte name.
  const std::pair<std::string_view, Op> rows[] = {
      {"Tj", Op::ShowText}, {"TJ", Op::ShowText}, {"'", Op::ShowText},  {"\"", Op::ShowText},
      {"Tf", Op::Tf},       {"BDC", Op::BDC},     {"SCN", Op::SCN},     {"scn", Op::scn},
      {"b*", Op::FillStroke}, {"f*", Op::Fill},   {"cm", Op::Passive},  {"d0", Op::Passive},
      {"q", Op::q},         {"Q", Op::Q},         {"Tjx", Op::Undefined}, {"tj", Op::Undefined},
      {"BDCX", Op::Undefined}, {"", Op::Undefined}, {"x", Op::Undefined}, {"T", Op::Undefined},
  };
  for (const auto& [name, code] : rows) EXPECT_EQ(classify_operator(name), code) << name;
}

// What one operation may hold counts every value read into it: operands, their elements, keys
// and the containers themselves.
TEST(ContentParser, CountsTheValuesOfEachOperation) {
  // Counts include containers and keys: /P <</A 1 /B [2]>> is /P, the dictionary, A, 1, B, the
  // array and 2, making 7. The limit applies to each operation alone, so q 1 2 m needs only 2.
  const std::pair<std::string_view, std::uint64_t> rows[] = {
      {"1 2 3 m", 3},
      {"[1 [2]] TJ", 4},
      {"/P <</A 1 /B [2]>> BDC", 7},
      {"[1 2 0 R] TJ", 4},  // the reference's two integers were read before R made them null
      {"q 1 2 m", 2},
  };
  for (const auto& [content, values] : rows) {
    SCOPED_TRACE(content);
    ContentExecutionSummary findings;
    const auto scan = scan_content(content, std::nullopt, "", findings);
    // Each row runs with the limit at its exact count, which must succeed, and one below it, which
    // must end in an error.
    for (const auto limit : {values, values - 1}) {
      SafetyLimits limits;
      limits.max_object_count = limit;
      ContentParser parser(content, scan.tokens, limits);
      ContentOperation operation;
      PdfResult<bool> next = true;
      while (next && *next) next = parser.next(operation);
      EXPECT_EQ(next.has_value(), limit == values);
    }
  }
}

}  // namespace
}  // namespace vorn
