/*
 * Exercises the content-stream syntax layer: name decoding, the lexer and its token ranges, the
 * scan that cuts inline images out of the token stream and judges bracket balance, and the raw
 * limits the scan records in a ContentExecutionSummary. It also covers the parser's handling of d0
 * and d1, the compact token list, the limit checks on operand objects, shortest decimal text and
 * the allowed filter and intent names. Small helpers turn results into text (describe_tokens,
 * token_text) or run scan_content with a fixed context and object. Each test compares that text or
 * summary against a table of rows.
 */
#include "content/content_syntax.hpp"
#include "content/content_parser.hpp"
#include "content/content_scan.hpp"
#include "content/content_tokens.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace vorn {
namespace {

using content_support::collect_content_object_limit_findings;
using content_support::ContentScan;
using content_support::ContentToken;
using content_support::ContentTokens;
using content_support::decode_pdf_name;
using content_support::format_shortest_decimal;
using content_support::InlineImage;
using content_support::is_pdfa2_inline_filter;
using content_support::is_standard_rendering_intent;
using content_support::lex_content_token;
using content_support::LexedContentToken;
using content_support::next_content_token;
using content_support::parse_content;
using content_support::scan_content;
using platform::PdfObject;

// Tokens in a compact text form: N:name, B:bare, [, ], O (other) with their ranges.
std::string describe_tokens(std::string_view content) {
  std::string out;
  std::uint64_t cursor = 0;
  // next_content_token reads from the cursor and gives nothing once the content is used up; moving
  // the cursor to the token's end reads each token once.
  while (auto token = next_content_token(content, cursor)) {
    cursor = token->end;
    if (!out.empty()) out += ' ';
    if (const auto* name = std::get_if<ContentToken::Name>(&token->value)) {
      out += "N:" + name->bytes;
    } else if (const auto* bare = std::get_if<ContentToken::Bare>(&token->value)) {
      out += "B:";
      out += bare->bytes;
    } else if (std::holds_alternative<ContentToken::OpenArray>(token->value)) {
      out += "[";
    } else if (std::holds_alternative<ContentToken::CloseArray>(token->value)) {
      out += "]";
    } else {
      out += "O";
    }
    // Ranges are half-open byte offsets, so "/Name" prints @0-5.
    out += fmt::format("@{}-{}", token->start, token->end);
  }
  return out;
}

struct TextCase {
  const char* name;
  std::string input;
  std::string expected;
};

class NameDecoding : public ::testing::TestWithParam<TextCase> {};
TEST_P(NameDecoding, ReadsTwoDigitEscapesOnly) {
  // The rows show that an escape is '#' and two more characters. A '#' before one character,
  // before "-A" or "zz", or at the end stays as written, and "#00" yields a NUL byte.
  EXPECT_EQ(decode_pdf_name(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, NameDecoding,
    ::testing::Values(TextCase{"TwoDigits", "A#42", "AB"}, TextCase{"LowerCase", "#6a", "j"},
                      TextCase{"OneDigitLeft", "A#4", "A#4"}, TextCase{"PlusAndDigit", "#+A", "\n"},
                      TextCase{"MinusStays", "#-A", "#-A"}, TextCase{"NotHex", "#zz", "#zz"},
                      TextCase{"HashAtEnd", "A#", "A#"},
                      TextCase{"NulByte", "#00", std::string(1, '\0')}),
    [](const auto& row) { return std::string(row.param.name); });

class Lexer : public ::testing::TestWithParam<TextCase> {};
TEST_P(Lexer, GivesTokensWithRanges) {
  // Among the rows, a '%' ends a name and starts a comment that runs to CR or LF, and '>>' comes
  // out as two one-byte tokens. A string or hex string left open runs to the end of the input, a
  // lone '/' is an empty name, and names come back decoded while their range covers the written
  // bytes.
  EXPECT_EQ(describe_tokens(GetParam().input), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Lexer,
    ::testing::Values(TextCase{"NameBeforeComment", "/Name%comment", "N:Name@0-5"},
                      TextCase{"CommentToEndEndsTokens", "q % last", "B:q@0-1"},
                      TextCase{"CommentLineEnd", "%c\rQ", "B:Q@3-4"},
                      TextCase{"Dictionary", "<</MCID 0>>",
                               "O@0-2 N:MCID@2-7 B:0@8-9 O@9-10 O@10-11"},
                      TextCase{"EscapedParenthesis", "(a\\)b) Tj", "O@0-6 B:Tj@7-9"},
                      TextCase{"NestedString", "(a(b)c)x", "O@0-7 B:x@7-8"},
                      TextCase{"UnclosedString", "(abc", "O@0-4"},
                      TextCase{"HexString", "<41 42>Tj", "O@0-7 B:Tj@7-9"},
                      TextCase{"UnclosedHex", "<41", "O@0-3"}, TextCase{"LoneSlash", "/", "N:@0-1"},
                      TextCase{"DecodedName", "/A#42 ", "N:AB@0-5"},
                      TextCase{"Arrays", "[1]", "[@0-1 B:1@1-2 ]@2-3"},
                      TextCase{"StrayDelimiters", ") } {", "O@0-1 O@2-3 O@4-5"}),
    [](const auto& row) { return std::string(row.param.name); });

// A literal string is plain when its bytes between the parentheses stand for themselves,
// wherever the first byte that does not stands (inside or after the blocks searched sixteen at
// a time).
TEST(ContentLexer, TellsPlainLiteralStrings) {
  const std::string long_plain = "(" + std::string(40, 'x') + ")";
  std::string long_escaped = long_plain;
  // The backslash sits at offset 36, well past the first sixteen bytes of the string, so the byte
  // that does not stand for itself must be found beyond them.
  long_escaped[36] = '\\';
  // A line feed keeps a string plain, while a carriage return, an escape or a nested parenthesis
  // does not; a string that never closes is never plain.
  const std::pair<std::string, bool> cases[] = {
      {"(abc) Tj", true},   {"()", true},         {"(a\nb)", true},   {long_plain, true},
      {"(a\\)b)", false}, {"(a(b)c)", false},   {"(a\rb)", false}, {long_escaped, false},
      {"(abc", false},      {"(a\\", false},
  };
  for (const auto& [content, plain] : cases) {
    const auto token = lex_content_token(content, 0);
    ASSERT_TRUE(token.has_value()) << content;
    EXPECT_EQ(token->kind, content_support::ContentTokenKind::LiteralString) << content;
    EXPECT_EQ(token->plain, plain) << content;
  }
}

struct ImageCase {
  const char* name;
  std::string input;
  std::string ordinary;
  std::vector<InlineImage> images;
};

// The bytes of each token, one space between tokens.
std::string token_text(std::string_view content, const ContentTokens& tokens) {
  std::string out;
  // The reader replays the stored tokens over the same content, so each token's range can be cut
  // from it.
  ContentTokens::Reader reader(content, tokens);
  while (const auto token = reader.next()) {
    if (!out.empty()) out += ' ';
    out += content.substr(token->start, token->end - token->start);
  }
  return out;
}

// The expected text also goes through the ordinary lexer and token_text, so white space left by a
// removed image does not matter, only the tokens.
std::string lexed_text(std::string_view content) {
  ContentTokens tokens;
  std::uint64_t cursor = 0;
  while (const auto token = lex_content_token(content, cursor)) {
    tokens.add(*token);
    cursor = token->end;
  }
  return token_text(content, tokens);
}

// The defaults give every finding the context "page 1" and object 7 0, which descriptions()
// expects.
ContentScan scan(std::string_view content, ContentExecutionSummary& summary,
                 std::string_view context = "page 1",
                 std::optional<PdfObjectId> id = PdfObjectId{7, 0}) {
  return scan_content(content, id, context, summary);
}

// The scan keeps the tokens of the content with each image cut down to its BI.
class InlineImages : public ::testing::TestWithParam<ImageCase> {};
TEST_P(InlineImages, AreCutWithTheirFacts) {
  const auto& c = GetParam();
  ContentExecutionSummary summary;
  const auto result = scan(c.input, summary);
  // The scan's tokens must match lexing the ordinary text, in which each image keeps only its BI:
  // "q BI /W 1 ... EI Q" leaves q BI Q.
  EXPECT_EQ(token_text(c.input, result.tokens), lexed_text(c.ordinary));
  EXPECT_EQ(result.images, c.images);
}

InlineImage image(std::optional<std::string> color_space, bool lzw = false, bool invalid = false,
                  bool interpolate = false, std::optional<std::string> intent = std::nullopt) {
  // The parameters are in a different order from the InlineImage fields: the intent comes last
  // here.
  return InlineImage{std::move(color_space), std::move(intent), lzw, invalid, interpolate};
}

// The rows show that LZW anywhere in the filters marks the image LZW and invalid, and that "AEI"
// inside the data does not end it. A BI inside an array or without ID is not cut, /I means
// Interpolate as a key but Indexed as the first entry of a colour space array, and the intent is
// kept as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, InlineImages,
    ::testing::Values(
        ImageCase{"FilterArray",
                  "q BI /W 1 /H 1 /CS /G /F [/AHx /LZW] ID xx EI Q",
                  "q BI  Q",
                  {image("G", true, true)}},
        ImageCase{"EiInsideData", "BI /CS /RGB ID AEI EI Q", " BI  Q", {image("RGB")}},
        ImageCase{"EiAtVeryEnd", "q BI ID xyEI", "q BI ", {image(std::nullopt)}},
        ImageCase{"DataWithoutEnd", "q BI ID xyz", "q BI ", {image(std::nullopt)}},
        ImageCase{"InsideArray", "[BI] q", "[BI] q", {}},
        ImageCase{"WithoutId", "q BI /W 1 Q", "q BI /W 1 Q", {}},
        ImageCase{"InterpolateTrue",
                  "BI /I true ID x EI",
                  " BI ",
                  {image(std::nullopt, false, false, true)}},
        ImageCase{
            "InterpolateFalse", "BI /Interpolate false ID x EI", " BI ", {image(std::nullopt)}},
        // An indexed space records its base; its other entries are no keys.
        ImageCase{"IndexedRecordsItsBase",
                  "BI /CS [/Indexed /RGB 1 <00>] ID x EI",
                  " BI ",
                  {image("RGB")}},
        ImageCase{"AbbreviatedIndexedRecordsItsBase",
                  "BI /CS [/I /G 1 (ab)] /I true ID x EI",
                  " BI ",
                  {image("G", false, false, true)}},
        ImageCase{"OtherArrayColourSpaceNotRecorded",
                  "BI /CS [/CalRGB << >>] ID x EI",
                  " BI ",
                  {image(std::nullopt)}},
        ImageCase{
            "LaterColourSpaceWins", "BI /CS /G /ColorSpace /RGB ID x EI", " BI ", {image("RGB")}},
        ImageCase{"SingleFilterAndIntent",
                  "BI /Filter /LZWDecode /Intent /Foo ID x EI",
                  " BI ",
                  {image(std::nullopt, true, true, false, "Foo")}},
        ImageCase{"AllowedFilter", "BI /F /Fl ID x EI", " BI ", {image(std::nullopt)}},
        ImageCase{"CommentBeforeBiDropped", "q %c\nBI ID x EI Q", "q BI  Q", {image(std::nullopt)}},
        ImageCase{"TwoImages",
                  "BI /CS /G ID a EI 1 g BI /CS /K ID b EI",
                  " BI  1 g BI ",
                  {image("G"), image("K")}}),
    [](const auto& row) { return std::string(row.param.name); });

struct BalanceCase {
  const char* name;
  std::string input;
  bool balanced;
};
class Balance : public ::testing::TestWithParam<BalanceCase> {};
TEST_P(Balance, JudgesNesting) {
  ContentExecutionSummary summary;
  // A lone ')' leaves the content balanced while a lone ']' or '>>' does not, and a single '>' is
  // ignored. Brackets inside strings, comments and image data do not count, so the ']' in the
  // comment of "[ %]" leaves the array open.
  EXPECT_EQ(scan(GetParam().input, summary).balanced, GetParam().balanced);
}
INSTANTIATE_TEST_SUITE_P(Cases, Balance,
                         ::testing::Values(BalanceCase{"Empty", "", true},
                                           BalanceCase{"LoneParenthesis", ")", true},
                                           BalanceCase{"LoneBracket", "]", false},
                                           BalanceCase{"LoneDictionaryEnd", ">>", false},
                                           BalanceCase{"OpenHex", "<AB", false},
                                           BalanceCase{"OpenString", "(x", false},
                                           BalanceCase{"StringAtEnd", "(x)", true},
                                           BalanceCase{"BracketInString", "(]) Tj", true},
                                           BalanceCase{"BracketInComment", "q %]\nQ", true},
                                           BalanceCase{"OpenArray", "[1 2", false},
                                           BalanceCase{"SingleGreaterIgnored", "> q", true},
                                           BalanceCase{"Dictionary", "/P <</MCID 0>> BDC", true},
                                           BalanceCase{"OpenComment", "[ %]", false},
                                           // Inside an image only its own end counts.
                                           BalanceCase{"BracketInImage", "BI ID ] EI", true},
                                           BalanceCase{"StringInDictionary", "BI /D ( ID", false}),
                         [](const auto& row) { return std::string(row.param.name); });

std::vector<std::string> descriptions(const std::vector<RuleFailure>& failures) {
  std::vector<std::string> out;
  for (const auto& failure : failures) {
    // Each finding must also carry object 7 0, the default id of scan().
    EXPECT_EQ(failure.object_id, (PdfObjectId{7, 0}));
    out.push_back(failure.description);
  }
  return out;
}

TEST(RawLimits, LiteralStringLengthsAtTheirBounds) {
  struct Row {
    std::size_t length;
    std::size_t findings_pdfa1;
    std::size_t findings_pdfa2;
  };
  // Lengths count the bytes between the parentheses: 32767 gives nothing, 32768 to 65535 give only
  // a PDF/A-2 finding, and 65536 gives both.
  for (const auto row : {Row{32767, 0, 0}, Row{32768, 0, 1}, Row{65535, 0, 1}, Row{65536, 1, 1}}) {
    ContentExecutionSummary summary;
    // Escapes count as the two bytes they are written with.
    const std::string body = "\\)" + std::string(row.length - 2, 'a');
    // The body starts with the escape \) written as two bytes, so a row of 32768 writes 2 + 32766
    // bytes and is judged as 32768.
    scan("(" + body + ") Tj", summary);
    EXPECT_EQ(summary.overlong_strings.size(), row.findings_pdfa1) << row.length;
    EXPECT_EQ(summary.overlong_strings_pdfa_2.size(), row.findings_pdfa2) << row.length;
    if (row.findings_pdfa1 == 1) {
      EXPECT_EQ(
          descriptions(summary.overlong_strings),
          std::vector<std::string>{"page 1 contains a literal string longer than 65535 bytes"});
    }
  }
}

// A literal string that never closes makes the stream unbalanced, so it does not run, and is
// judged as written: from its parenthesis to the end of the stream, however its parentheses nest.
TEST(RawLimits, LiteralStringsThatNeverCloseRunToTheEnd) {
  struct Row {
    std::string content;
    std::size_t findings_pdfa1;
    std::size_t findings_pdfa2;
  };
  // The open string is judged from its first '(' to the end: 40000 '(' and an x give a body of
  // 39999 + 1 = 40000 bytes, a PDF/A-2 finding only, and 65536 backslashes exceed both limits.
  for (const auto& row : {Row{"q (" + std::string(32767, 'a'), 0, 0},
                          Row{"q (" + std::string(32768, 'a'), 0, 1},
                          Row{"q " + std::string(40000, '(') + "x", 0, 1},
                          Row{"[(" + std::string(65536, '\\'), 1, 1}}) {
    ContentExecutionSummary summary;
    const auto scanned = scan(row.content, summary);
    EXPECT_FALSE(scanned.balanced);
    EXPECT_EQ(summary.overlong_strings.size(), row.findings_pdfa1) << row.content.size();
    EXPECT_EQ(summary.overlong_strings_pdfa_2.size(), row.findings_pdfa2) << row.content.size();
  }
}

TEST(RawLimits, NamesAndUnderflowingReals) {
  ContentExecutionSummary summary;
  const std::string name127(127, 'n');
  // name127 has 127 bytes and passes; name128 is written with 132 bytes but decodes to 128, and
  // the decoded length is the one judged.
  const std::string name128 = std::string(126, 'n') + "#41#42";
  // Only 1e-39 and -2.5e-320 are reported: zeros of either sign are not, nor is 1e-400, and
  // 1.2e-38 is above the minimum.
  scan("/" + name127 + " /" + name128 + " 1e-39 0.0 -0 1e-400 -2.5e-320 1.2e-38 cm", summary,
       "page 2");
  EXPECT_EQ(descriptions(summary.overlong_names),
            std::vector<std::string>{
                "page 2 contains a name of 128 bytes, exceeding the 127-byte limit"});
  // Values are printed as plain decimals with no exponent.
  EXPECT_EQ(
      descriptions(summary.underflow_reals_pdfa_2),
      (std::vector<std::string>{"page 2 contains nonzero real value "
                                "0.000000000000000000000000000000000000001 below the PDF/A-2/3 "
                                "minimum",
                                "page 2 contains nonzero real value -0." + std::string(319, '0') +
                                    "25 below the PDF/A-2/3 minimum"}));
}

TEST(RawLimits, HexStringDigits) {
  struct Row {
    std::string content;
    bool odd;
    bool non_hex;
  };
  // Parity counts every byte between the angle brackets except white space, non-hex bytes
  // included, so "<4\0\0>" has three and is odd. Hex text inside a literal string or in an inline
  // image's dictionary or data is not judged, and "<<" opens a dictionary, not a hex string.
  for (const auto& row :
       {Row{"<4 1>", false, false}, Row{"<41 0>", true, false}, Row{"<41\n42>", false, false},
        Row{std::string("<4\0>", 4), false, true}, Row{std::string("<4\0\0>", 5), true, true},
        Row{"<<41 0>>", false, false}, Row{"<4G>", false, true}, Row{"<414>", true, false},
        // Content that is not balanced is not run, but what is written is judged: a string
        // that never closes runs to the end of the stream.
        Row{"<41 0> <4", true, false}, Row{"<41> <4", true, false}, Row{"<41> <4G", false, true},
        Row{"(<4) <40>", false, false}, Row{"BI /D <4> ID <4> EI", false, false}}) {
    ContentExecutionSummary summary;
    // No object id is given, since only the two flags are checked.
    scan(row.content, summary, "page 1", std::nullopt);
    EXPECT_EQ(summary.has_odd_hex_string, row.odd) << row.content;
    EXPECT_EQ(summary.has_non_hex_character, row.non_hex) << row.content;
  }
}

TEST(DigitSuffixedOperators, BecomeNoOps) {
  struct Row {
    std::string input;
    std::string operators;
  };
  // d0 and d1 become an operation named n that keeps their operands. d2 and d01 stay as written,
  // and /d0, (d0) and a d0 inside a comment are not operators.
  for (const auto& row : {Row{"0 0 d0", "n/2"}, Row{"1 0 0 0 1 1 d1\nq", "n/6 q/0"},
                          Row{"d2 d01 /d0 (d0) Tj", "d2/0 d01/0 Tj/2"}, Row{"%d0\nd0", "n/0"}}) {
    std::string operators;
    for (const auto& operation : parse_content(row.input)) {
      if (!operators.empty()) operators += ' ';
      operators += fmt::format("{}/{}", operation.operator_name, operation.operands.size());
    }
    EXPECT_EQ(operators, row.operators) << row.input;
  }
}

// What a token list gives back is what the lexer found, for tokens of every length and white
// space of every width (the short, the medium and the long form on either side of their bounds,
// numbers of one to three bytes), and whether each literal string is plain (more than eight
// strings, plain or not; a string left open at the end, alone or after plain ones, which makes
// no list longer than its content).
TEST(TokenList, ReadsBackWhatTheLexerFound) {
  const std::string long_name = "/" + std::string(200, 'n');
  const std::string long_string = "(" + std::string(70000, 's') + ")";
  // Names of 31, 32, 4095 and 4096 bytes after white space of 3 bytes, and one of 32 after 4.
  std::string medium_names;
  // Each name is "   /" plus length - 1 bytes, so each token is exactly 31, 32, 4095 or 4096 bytes
  // long after three spaces.
  for (const int length : {31, 32, 4095, 4096})
    medium_names += "   /" + std::string(static_cast<std::size_t>(length - 1), 'm');
  medium_names += "    /" + std::string(31, 'm');
  std::string many_strings;
  // Six of the 17 strings (every third) hold an escape and are not plain.
  for (int string = 0; string < 17; ++string) many_strings += string % 3 == 0 ? " (a\\b)" : " (p)";
  for (const auto& content :
       {std::string("q 1 0 0 1 72 720 cm <</A [1 2]>> BDC (x) Tj > ) } { EMC Q"),
        "q" + std::string(3, ' ') + "Q" + std::string(4, ' ') + "q" + std::string(200, ' ') + "Q",
        long_name + " " + long_string + "\n%comment\n" + std::string(20000, '\n') + "Tj",
        medium_names,
        std::string("<414"), std::string("("), std::string("(p) (q) ("),
        "(a\\b) " + std::string(40, '(') + "p",
        "(a) (b\\)) () (c(d)) " + std::string(9, '(') + "(x)" + std::string(9, ')') + " (\r)" +
            many_strings}) {
    ContentTokens tokens;
    std::vector<LexedContentToken> lexed;
    std::uint64_t cursor = 0;
    while (const auto token = lex_content_token(content, cursor)) {
      tokens.add(*token);
      lexed.push_back(*token);
      cursor = token->end;
    }
    // The compact list must never hold more bytes than the content it describes, even with an open
    // string at the end.
    EXPECT_LE(tokens.stored_bytes(), content.size());
    ContentTokens::Reader reader(content, tokens);
    for (const auto& expected : lexed) {
      const auto token = reader.next();
      ASSERT_TRUE(token.has_value());
      EXPECT_EQ(token->kind, expected.kind);
      EXPECT_EQ(token->start, expected.start);
      EXPECT_EQ(token->end, expected.end);
      EXPECT_EQ(token->plain, expected.plain);
    }
    // The reader ends exactly where the lexer did.
    EXPECT_FALSE(reader.next().has_value());
  }
}

TEST(OperandLimits, JudgeNumbersAndStringsInsideContainers) {
  ContentExecutionSummary summary;
  // 2147483648 is one above the largest 32-bit integer and 32768 is one past the largest accepted
  // real, 32767; both sit in a dictionary inside the array.
  const auto dictionary = platform::PdfDictionary::from_entries(
      {{"A", PdfObject::integer(2147483648)}, {"B", PdfObject::real(32768.0)}});
  const auto operand = PdfObject::array(
      {PdfObject::integer(2147483647), PdfObject::integer(-2147483649LL), PdfObject::real(32767.0),
       PdfObject::real(-1e39), PdfObject::dictionary(dictionary),
       PdfObject::string(std::string(32768, 'x'))});
  collect_content_object_limit_findings(operand, PdfObjectId{7, 0}, "page 1/TJ", summary);
  // Findings come in the order the walk meets them, array elements before the dictionary's
  // entries, and the description prints -1e39 as -inf.
  EXPECT_EQ(descriptions(summary.out_of_range_integers),
            (std::vector<std::string>{
                "page 1/TJ contains integer value -2147483649 outside the PDF/A range",
                "page 1/TJ contains integer value 2147483648 outside the PDF/A range"}));
  EXPECT_EQ(
      descriptions(summary.out_of_range_reals),
      (std::vector<std::string>{"page 1/TJ contains real value -inf outside the PDF/A-1 range",
                                "page 1/TJ contains real value 32768 outside the PDF/A-1 range"}));
  // A 32768-byte string is a PDF/A-2 finding only, as for literal strings in content.
  EXPECT_TRUE(summary.overlong_strings.empty());
  EXPECT_EQ(descriptions(summary.overlong_strings_pdfa_2),
            std::vector<std::string>{"page 1/TJ contains a string of 32768 bytes"});
}

TEST(OperandLimits, JudgeRealsInDoublePrecisionForTheWiderRange) {
  struct Row {
    double value;
    bool pdfa_1;
    bool pdfa_2;
  };
  // 3.4e38 and -3.403e38 break only the PDF/A-1 bound, while 3.4039e38, -1e39 and infinity break
  // both; 32767.5 is just past the PDF/A-1 bound and -32767 is inside both.
  for (const auto& row : {Row{3.4e38, true, false}, Row{-3.403e38, true, false},
                          Row{3.4039e38, true, true}, Row{-1e39, true, true},
                          Row{std::numeric_limits<double>::infinity(), true, true},
                          Row{32767.5, true, false}, Row{-32767.0, false, false}}) {
    ContentExecutionSummary summary;
    collect_content_object_limit_findings(PdfObject::real(row.value), std::nullopt, "page 1",
                                          summary);
    EXPECT_EQ(summary.out_of_range_reals.size(), row.pdfa_1 ? 1U : 0U) << row.value;
    EXPECT_EQ(summary.out_of_range_reals_pdfa_2.size(), row.pdfa_2 ? 1U : 0U) << row.value;
  }
}

// The text never uses an exponent, even for 1e21 or a float of 1e-39. A float of 0.1 prints as
// 0.1, negative zero keeps its sign, and the special values print as NaN, inf and -inf.
TEST(NumberText, IsTheShortestPlainDecimal) {
  EXPECT_EQ(format_shortest_decimal(0.1), "0.1");
  EXPECT_EQ(format_shortest_decimal(0.1F), "0.1");
  EXPECT_EQ(format_shortest_decimal(static_cast<float>(1e-39)),
            "0.000000000000000000000000000000000000001");
  EXPECT_EQ(format_shortest_decimal(1e21), "1000000000000000000000");
  EXPECT_EQ(format_shortest_decimal(-0.0), "-0");
  EXPECT_EQ(format_shortest_decimal(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(format_shortest_decimal(-std::numeric_limits<float>::infinity()), "-inf");
  EXPECT_EQ(format_shortest_decimal(std::numeric_limits<double>::infinity()), "inf");
}

// Both full and abbreviated filter names are allowed, and matching is case-sensitive, as "fl" and
// "perceptual" show.
TEST(Names, FilterAndIntentSets) {
  for (const auto* name :
       {"AHx", "A85", "Fl", "RL", "DCT", "CCF", "ASCIIHexDecode", "ASCII85Decode", "FlateDecode",
        "RunLengthDecode", "DCTDecode", "CCITTFaxDecode"}) {
    EXPECT_TRUE(is_pdfa2_inline_filter(name)) << name;
  }
  for (const auto* name : {"LZW", "JPXDecode", "JBIG2Decode", "fl", "Crypt"})
    EXPECT_FALSE(is_pdfa2_inline_filter(name));
  for (const auto* intent :
       {"Perceptual", "Saturation", "RelativeColorimetric", "AbsoluteColorimetric"}) {
    EXPECT_TRUE(is_standard_rendering_intent(intent));
  }
  EXPECT_FALSE(is_standard_rendering_intent("perceptual"));
}

}  // namespace
}  // namespace vorn
