// One table of token texts read by every lexer of PDF syntax: the reader's own parser
// (platform/reader_values), the raw parser (document/syntax_parser), content (the content parser
// for values, its scan for the findings) and the CMap tokenizer (fonts/cmap_program). They share
// one reading of each token (base/pdf_tokens.hpp, base/decimal.hpp, base/ascii_hex.hpp); where
// a row's readings differ, its `why` says why, in this one place; a row without one reads alike in
// the reader, the raw parser and content.
//
// The value columns write a name as /bytes, a string as (bytes) (bytes outside ! to ~ as \xHH), a
// real as r and its shortest decimal, an integer as its digits, an array as [...] and a
// dictionary as <<...>>. "qpdf": the reader leaves the text to qpdf. The raw parser's "bool",
// "R" and "other" are the kinds it keeps without their values, and " +rest" is what it leaves
// unread. Content writes an operator as {op}; the text is followed by one operator of its own,
// which is not shown. The CMap column lists the tokens of the text: a number as its value, a
// hexadecimal string as its bytes, any other token as written between quotes.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/pdf_tokens.hpp"
#include "content/content_parser.hpp"
#include "content/content_scan.hpp"
#include "content/content_syntax.hpp"
#include "document/object_limits.hpp"
#include "document/syntax_parser.hpp"
#include "fonts/cmap_program.hpp"
#include "platform/reader_values.hpp"

namespace vorn {
namespace {

using namespace std::string_literals;
using content_support::collect_content_object_limit_findings;
using content_support::ContentOperation;
using content_support::ContentParser;
using content_support::parse_content;
using content_support::scan_content;
using platform::PdfObject;

std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte >= 0x21 && byte <= 0x7e ? std::string(1, c) : fmt::format("\\x{:02x}", byte);
  }
  return out;
}

std::string real_text(double value) { return fmt::format("r{}", value); }

std::string show(const PdfObject& object) {
  switch (object.kind()) {
    case PdfObject::Kind::Null: return "null";
    case PdfObject::Kind::Boolean: return *object.as_bool() ? "true" : "false";
    case PdfObject::Kind::Integer: return std::to_string(*object.as_integer());
    case PdfObject::Kind::Real: return real_text(*object.as_real());
    case PdfObject::Kind::Name: return "/" + escaped(*object.as_name());
    case PdfObject::Kind::String: return "(" + escaped(*object.as_string()) + ")";
    case PdfObject::Kind::Reference:
      return fmt::format("{} {} R", object.as_reference()->object_number,
                         object.as_reference()->generation);
    case PdfObject::Kind::Array: {
      std::vector<std::string> items;
      for (const auto& item : *object.as_array()) items.push_back(show(item));
      return fmt::format("[{}]", fmt::join(items, " "));
    }
    case PdfObject::Kind::Dictionary: {
      std::vector<std::string> entries;
      for (const auto& entry : object.as_dictionary()->entries())
        entries.push_back("/" + escaped(entry.key) + " " + show(entry.value));
      return fmt::format("<<{}>>", fmt::join(entries, " "));
    }
    case PdfObject::Kind::Stream: return "stream";
  }
  return "?";
}

std::string show(const RawValue& value) {
  const auto& variant = value.variant();
  switch (value.kind()) {
    case RawValue::Kind::Null: return "null";
    case RawValue::Kind::Boolean: return "bool";
    case RawValue::Kind::Integer: {
      const auto integer = std::get<RawInteger>(variant);
      const bool negative = integer < 0;
      __extension__ typedef unsigned __int128 Magnitude;
      auto magnitude = static_cast<Magnitude>(integer);
      if (negative) magnitude = -magnitude;
      std::string digits;
      do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
      } while (magnitude != 0);
      return (negative ? "-" : "") + digits;
    }
    case RawValue::Kind::Real: return real_text(std::get<double>(variant));
    case RawValue::Kind::Name: return "/" + escaped(std::get<RawValue::Name>(variant).bytes);
    case RawValue::Kind::String: return "(" + escaped(std::get<RawValue::String>(variant).bytes) + ")";
    case RawValue::Kind::Array: {
      std::vector<std::string> items;
      for (const auto& item : std::get<RawValue::Array>(variant)) items.push_back(show(item));
      return fmt::format("[{}]", fmt::join(items, " "));
    }
    case RawValue::Kind::Dictionary: {
      std::vector<std::string> entries;
      for (const auto& [key, entry] : std::get<RawValue::Dictionary>(variant))
        entries.push_back("/" + escaped(key) + " " + show(entry));
      return fmt::format("<<{}>>", fmt::join(entries, " "));
    }
    case RawValue::Kind::Reference: return "R";
    case RawValue::Kind::Other: return "other";
  }
  return "?";
}

// The text as the value of an indirect object of the reader's own parser.
std::string by_reader(std::string_view text) {
  const std::string input = "3 0 obj\n" + std::string(text) + "\nendobj\n";
  platform::PdfNamePool names;
  platform::values::PlainObjectParser parser(input, names);
  const auto value = parser.parse(0, {3, 0});
  return value ? show(*value) : "qpdf";
}

std::string by_raw_parser(std::string_view text) {
  RawParser parser(text, 0, 128, 32768);
  const auto value = parser.parse_value(0);
  if (!value) return "none";
  parser.skip_space_and_comments();
  const auto rest = text.substr(parser.position);
  return show(*value) + (rest.empty() ? "" : " +" + escaped(rest));
}

std::string by_content(std::string_view text) {
  std::vector<std::string> shown;
  for (const auto& operation : parse_content(std::string(text) + "\nOp")) {
    for (const auto& operand : operation.operands) shown.push_back(show(operand));
    shown.push_back("{" + escaped(operation.operator_name) + "}");
  }
  if (!shown.empty() && shown.back() == "{Op}") shown.pop_back();
  return fmt::format("{}", fmt::join(shown, " "));
}

std::string by_cmap_tokenizer(std::string_view text) {
  std::vector<std::string> shown;
  for (const auto token : font_embedding::cmap_tokens(text)) {
    if (const auto number = font_embedding::parse_cmap_integer(token)) {
      shown.push_back(std::to_string(*number));
    } else if (const auto bytes = font_embedding::parse_cmap_bytes(token)) {
      shown.push_back("(" + escaped(*bytes) + ")");
    } else {
      shown.push_back("'" + escaped(token) + "'");
    }
  }
  return fmt::format("{}", fmt::join(shown, " "));
}

struct TokenRow {
  std::string text;
  std::string reader;
  std::string raw;
  std::string content;
  std::string cmap;
  const char* why = nullptr;
};

const char* const kCmapAsWritten =
    "CMap programs compare names and strings as written: nothing decodes them";

const std::vector<TokenRow>& token_rows() {
  const std::string tiny = "0." + std::string(330, '0') + "1";
  static const std::vector<TokenRow> rows = {
      // Names
      {"/Name", "/Name", "/Name", "/Name", "'/Name'"},
      {"/A#20B", "/A\\x20B", "/A\\x20B", "/A\\x20B", "'/A#20B'", kCmapAsWritten},
      {"/#41#62", "/Ab", "/Ab", "/Ab", "'/#41#62'", kCmapAsWritten},
      {"/", "/", "/", "/", "'/'"},
      {"/A\x80", "/A\\x80", "/A\\x80", "/A\\x80", "'/A\\x80'"},
      {"/Name%c", "/Name", "/Name", "/Name", "'/Name'"},
      {"/A#2G", "qpdf", "/A#2G", "/A#2G", "'/A#2G'",
       "a # that starts no escape stands for itself, but qpdf reads it its own way: the reader "
       "leaves it to qpdf"},
      {"/A#4", "qpdf", "/A#4", "/A#4", "'/A#4'", "as /A#2G"},
      {"/#+A", "qpdf", "/#+A", "/\\x0a", "'/#+A'",
       "content reads the two bytes after # as an unsigned base-16 number reads them"},
      {"/A#00", "qpdf", "/A\\x00", "/A\\x00", "'/A#00'",
       "qpdf reads an escape of NUL its own way: the reader leaves it to qpdf"},
      {"/A\x01", "qpdf", "/A\\x01", "/A\\x01", "'/A\\x01'",
       "qpdf reads a control byte in a name its own way: the reader leaves it to qpdf"},
      // Numbers
      {"5", "5", "5", "5", "5"},
      {"+5", "5", "5", "5", "5"},
      {"-5", "-5", "-5", "-5", "'-5'", "CMap numbers are unsigned"},
      {"007", "7", "7", "7", "7"},
      {"1.5", "r1.5", "r1.5", "r1.5", "'1.5'", "CMap numbers are integers"},
      {"-.5", "r-0.5", "r-0.5", "r-0.5", "'-.5'", "as 1.5"},
      {"5.", "r5", "r5", "r5", "'5.'", "as 1.5"},
      {"4294967296", "4294967296", "4294967296", "4294967296", "'4294967296'",
       "CMap numbers have 32 bits"},
      {"9223372036854775808", "qpdf", "9223372036854775808", "9223372036854775807",
       "'9223372036854775808'",
       "beyond 64 bits the reader leaves an integer to qpdf, content saturates it, the raw "
       "parser holds 128 bits"},
      {tiny, "qpdf", "r0", "r0", "'" + tiny + "'",
       "a real beyond the range of a double: the reader leaves it to qpdf, the others round it "
       "as strtod does"},
      {"1.2.3", "qpdf", "r1.2 +.3", "{1.2.3}", "'1.2.3'",
       "a second point ends the raw parser's number; the reader and content need a boundary "
       "after a number, and content reads any other word as an operator"},
      {"1e5", "qpdf", "1 +e5", "{1e5}", "'1e5'", "as 1.2.3: PDF numbers have no exponent"},
      {"-", "qpdf", "none", "{-}", "'-'", "as 1.2.3: a sign alone is no number"},
      {"1 0 R", "1 0 R", "R", "1 0 {R}", "1 0 'R'",
       "content has no indirect objects: R is an operator there"},
      {"[1 0 R]", "[1 0 R]", "[R]", "[null]", "'[' 1 0 'R' ']'",
       "content has no indirect objects: two integers and R in a container read as null"},
      // Keywords
      {"true", "true", "bool", "true", "'true'", "the raw parser keeps no truth value"},
      {"null", "null", "null", "null", "'null'"},
      {"foo", "qpdf", "other", "{foo}", "'foo'",
       "an unknown keyword: qpdf reads it its own way; content reads it as an operator"},
      // Literal strings
      {"(a\\)b)", "(a)b)", "(a)b)", "(a)b)", "'(a\\)b)'", kCmapAsWritten},
      {"(a(b)c)", "(a(b)c)", "(a(b)c)", "(a(b)c)", "'(a' '(b)c)'",
       "a CMap token ends before ( [ < / ], inside a string too"},
      {"(\\101\\0\\777\\q)", "(A\\x00\\xffq)", "(A\\x00\\xffq)", "(A\\x00\\xffq)",
       "'(\\101\\0\\777\\q)'", kCmapAsWritten},
      {"(a\r\nb\rc\\\nd)", "(a\\x0ab\\x0acd)", "(a\\x0ab\\x0acd)", "(a\\x0ab\\x0acd)",
       "'(a' 'b' 'c\\' 'd)'", "a CMap token ends at white space, inside a string too"},
      {"(a", "qpdf", "none", "", "'(a'",
       "a string the data end inside: qpdf repairs it, content drops it"},
      // Hexadecimal strings
      {"<4142>", "(AB)", "(AB)", "(AB)", "(AB)"},
      {"<41 4\n2>", "(AB)", "(AB)", "(AB)", "'<41' 4 '2>'",
       "a CMap token ends at white space, inside a string too"},
      {"<414>", "(A@)", "(A@)", "(A@)", "'<414>'", "a CMap string has an even number of digits"},
      {"<>", "()", "()", "()", "'<>'", "a CMap string has at least one byte"},
      {"<4G>", "qpdf", "(@)", "(@)", "'<4G>'",
       "a byte that is no digit reads as 0, but qpdf reads it its own way: the reader leaves it "
       "to qpdf"},
      {"<41\0" "42>"s, "qpdf", "(AB)", "(AB)", "'<41\\x0042>'",
       "NUL is white space to the raw parser and content; the reader leaves it to qpdf, and the "
       "CMap tokenizer reads it as a byte"},
      // Delimiters and containers
      {"[1 /A(b)<41>]", "[1 /A (b) (A)]", "[1 /A (b) (A)]", "[1 /A (b) (A)]",
       "'[' 1 '/A' '(b)' (A) ']'"},
      {"<</A 1/B[2]>>", "<</A 1 /B [2]>>", "<</A 1 /B [2]>>", "<</A 1 /B [2]>>",
       "'<' '<' '/A' 1 '/B' '[' 2 ']' '>' '>'"},
      {"[1%c\n2]", "[1 2]", "[1 2]", "[1 2]", "'[' 1 2 ']'"},
      {"[1\0" "2]"s, "qpdf", "[1 2]", "[1 2]", "'[' '1\\x002' ']'",
       "NUL is white space to the raw parser and content; the reader leaves it to qpdf, and the "
       "CMap tokenizer reads it as a byte"},
      {"{1}", "qpdf", "other +{1}", "1", "'{1}'",
       "braces open nothing: the raw parser stops at them, content drops them"},
      {"[1 2", "qpdf", "none", "", "'[' 1 2",
       "an unclosed array: qpdf repairs it, content drops it"},
  };
  return rows;
}

TEST(TokenReadings, EveryLexerReadsTheTableAsItSays) {
  for (const auto& row : token_rows()) {
    SCOPED_TRACE(escaped(row.text));
    EXPECT_EQ(by_reader(row.text), row.reader);
    EXPECT_EQ(by_raw_parser(row.text), row.raw);
    EXPECT_EQ(by_content(row.text), row.content);
    EXPECT_EQ(by_cmap_tokenizer(row.text), row.cmap);
    if (row.why == nullptr) {
      EXPECT_EQ(row.raw, row.reader);
      EXPECT_EQ(row.content, row.reader);
    }
  }
}

// The implementation-limit findings of one text: as the syntax inspection judges an object's
// value (the raw walk) and as content judges it (its scan and the checks of its operands). Each
// is written as the finding kinds made: int, real-1, real-2 and underflow (the ranges of reals
// for PDF/A-1 and PDF/A-2/3), string-1, string-2, name, odd-hex and non-hex.
std::string kinds(bool integer, bool real_1, bool real_2, bool underflow, bool string_1,
                  bool string_2, bool name, bool odd_hex, bool non_hex) {
  std::vector<std::string> made;
  const std::pair<bool, const char*> all[] = {
      {integer, "int"},       {real_1, "real-1"},     {real_2, "real-2"},
      {underflow, "underflow"}, {string_1, "string-1"}, {string_2, "string-2"},
      {name, "name"},         {odd_hex, "odd-hex"},   {non_hex, "non-hex"}};
  for (const auto& [found, kind] : all)
    if (found) made.push_back(kind);
  return fmt::format("{}", fmt::join(made, " "));
}

std::string judged_as_object(std::string_view text) {
  RawParser parser(text, 0, 128, 32768);
  SyntaxSummary summary;
  syntax::collect_value_findings(syntax::judge_raw_value(parser), {1, 0}, summary);
  const auto& l = summary.object_limits;
  return kinds(!l.out_of_range_integers.empty(), !l.out_of_range_reals.empty(),
               !l.out_of_range_reals_pdfa_2.empty(), !l.underflow_reals_pdfa_2.empty(),
               !l.overlong_strings.empty(), !l.overlong_strings_pdfa_2.empty(),
               !l.overlong_names.empty(), summary.has_odd_hex_string,
               summary.has_non_hex_character);
}

std::string judged_as_content(std::string_view text) {
  const std::string content = std::string(text) + "\nOp";
  ContentExecutionSummary s;
  const auto scan = scan_content(content, std::nullopt, "c", s);
  ContentParser parser(content, scan.tokens, unlimited_limits());
  ContentOperation operation;
  while (parser.next(operation).value_or(false)) {
    for (const auto& operand : operation)
      collect_content_object_limit_findings(operand.to_object(), std::nullopt, "c", s);
  }
  return kinds(!s.out_of_range_integers.empty(), !s.out_of_range_reals.empty(),
               !s.out_of_range_reals_pdfa_2.empty(), !s.underflow_reals_pdfa_2.empty(),
               !s.overlong_strings.empty(), !s.overlong_strings_pdfa_2.empty(),
               !s.overlong_names.empty(), s.has_odd_hex_string, s.has_non_hex_character);
}

struct LimitRow {
  std::string text;
  std::string object;
  std::string content;
  const char* why = nullptr;
};

TEST(TokenReadings, ObjectsAndContentJudgeTheLimitsAlike) {
  std::string escaped_string = "(";
  for (int i = 0; i < 20000; ++i) escaped_string += "\\n";
  escaped_string += ")";
  const LimitRow rows[] = {
      {"2147483647", "", ""},
      {"2147483648", "int", "int"},
      {"-2147483649", "int", "int"},
      {"99999999999999999999", "int", "int"},
      {"32767.0", "", ""},
      {"32768.0", "real-1", "real-1"},
      {"32767.0005", "real-1", "",
       "content judges a real's PDF/A-1 range in single precision, where 32767.0005 is 32767"},
      {"32767.001", "real-1", "real-1"},
      {"4" + std::string(39, '0') + ".0", "real-1 real-2", "real-1 real-2"},
      {"0." + std::string(38, '0') + "1", "underflow", "underflow"},
      // Beyond the range of a double: zero.
      {"0." + std::string(330, '0') + "1", "", ""},
      {"/" + std::string(127, 'N'), "", ""},
      {"/" + std::string(128, 'N'), "name", "name"},
      {"/" + std::string(126, 'N') + "#4e#4e", "name", "name"},
      {"/" + std::string(123, 'N') + "#4e#4e", "", ""},
      {"(" + std::string(32768, 'x') + ")", "string-2", "string-2"},
      {"<" + std::string(65536 * 2, '4') + ">", "string-1 string-2", "string-1 string-2"},
      {escaped_string, "", "string-2",
       "the content scan measures a literal string as written, an escape as two bytes"},
      {"<414>", "odd-hex", "odd-hex"},
      {"<4G>", "non-hex", "non-hex"},
      {"<41\0" "42>"s, "", "odd-hex non-hex",
       "the content scan counts NUL in a hexadecimal string as a byte that is no digit"},
      // What cannot be read is judged as written.
      {std::string(257, '(') + std::string(32768, 'x') + std::string(257, ')'), "string-2",
       "string-2"},
      {"(" + std::string(40000, 'x'), "string-2", "string-2"},
      {"[(" + std::string(70000, 'x'), "string-1 string-2", "string-1 string-2"},
      {"<" + std::string(65536 * 2 + 1, '4'), "string-1 string-2 odd-hex", "odd-hex non-hex",
       "content judges a hexadecimal string's length as an operand, which one that never closes "
       "is not, and reads the operator after the text into it"},
      {"[--1 99999999999999999999]", "int", "int"},
      {"[) 4294967296]", "int", "int"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(escaped(row.text.substr(0, 40)));
    EXPECT_EQ(judged_as_object(row.text), row.object);
    EXPECT_EQ(judged_as_content(row.text), row.content);
    if (row.why == nullptr) {
      EXPECT_EQ(row.content, row.object);
    }
  }
}

// A literal string read through `OpenStrings`, or appended to a buffer, reads as it does alone,
// from every "(" of a text and in any order (so that what one reading remembered meets later
// readings before, inside and after it): strings open to the end, closed by a ")" far away,
// escapes of each kind before and inside them, a backslash ending the text, and texts of random
// pieces.
TEST(TokenReadings, OpenStringsReadAsAReadingAlone) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"strings inside one another, open", "( 1 [( 2 [( 3 [( x"},
      {"the last one closed", "( 1 [( 2 [( 3 [() x"},
      {"closed far away", "( 1 [( 2 [( 3 [( x ))))"},
      {"closed far away but once", "( 1 [( 2 [( 3 [( x )))"},
      {"escaped openings", "(/a\\( 1 /a\\( 2 /a\\( 3"},
      {"escaped openings closed once", "(/a\\( 1 /a\\( 2 /a\\( ) 3"},
      {"escaped and plain closings", "(a(b\\)c(d)e\\\\)f(g"},
      {"octal escapes before parentheses", "(\\1(\\12(\\123(\\1234(()"},
      {"escaped line ends", "(\\\r\n(\\\r(\\\n() )"},
      {"a backslash at the end", "( ( (\\"},
      {"a drop below and back", "(( ) ( ( ) ) ( ( ( x"},
      {"rising and falling", "((()((()(((()))((("},
  };
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& c : cases) texts.emplace_back(c.name, c.text);
  // And texts of random pieces.
  const std::string_view pieces[] = {"(", "(",  ")",  "\\", "\\(", "\\)",
                                     "x", "7", "\r", "\n", "\\\r"};
  std::mt19937 random(38);
  for (int i = 0; i < 200; ++i) {
    std::string text = "(";
    for (int k = 0; k < 24; ++k) text += pieces[random() % std::size(pieces)];
    texts.emplace_back(fmt::format("random text {}", i), text);
  }
  for (const auto& [name, text] : texts) {
    SCOPED_TRACE(name);
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); ++at)
      if (text[at] == '(') starts.push_back(at + 1);
    std::vector<std::vector<std::size_t>> orders = {starts, {starts.rbegin(), starts.rend()}};
    for (std::size_t i = 0; i < starts.size(); ++i) {
      std::vector<std::size_t> order = starts;
      std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(i), order.end());
      orders.push_back(order);
    }
    for (const auto& order : orders) {
      pdf_tokens::OpenStrings open_strings(text);
      for (const std::size_t start : order) {
        std::size_t alone_end = start;
        std::size_t memo_end = start;
        const auto alone = pdf_tokens::read_literal_string(text, alone_end);
        const auto memo = pdf_tokens::read_literal_string(open_strings, memo_end);
        EXPECT_EQ(memo, alone) << "from " << start;
        EXPECT_EQ(memo_end, alone_end) << "from " << start;
        // Appended to a buffer, the same bytes after what it held, or nothing added.
        std::vector<char> buffer = {'a', 'b'};
        std::size_t appended_end = start;
        EXPECT_EQ(pdf_tokens::append_literal_string(text, appended_end, buffer), alone.has_value());
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "ab" + alone.value_or(""));
        EXPECT_EQ(appended_end, alone_end) << "from " << start;
      }
    }
  }
}

// A search for the first of a few bytes ends at the first of them, wherever it stands in the
// blocks read sixteen bytes at a time, in the last sixteen read again or in data shorter than
// sixteen, or at the end of the data.
TEST(TokenReadings, SearchesEndAtTheFirstByteSought) {
  struct Search {
    const char* name;
    std::size_t (*find)(std::string_view, std::size_t);
    std::string_view sought;
  };
  const Search searches[] = {
      {"plain run of a literal string", pdf_tokens::literal_plain_run_end, "()\\\r"},
      {"line end", pdf_tokens::line_end, "\r\n"},
      {"first of four",
       [](std::string_view text, std::size_t at) { return pdf_tokens::first_of(text, at, "(%<s"); },
       "(%<s"},
      {"first of one",
       [](std::string_view text, std::size_t at) { return pdf_tokens::first_of(text, at, ")"); },
       ")"},
  };
  for (const auto& search : searches) {
    for (const std::size_t size : {std::size_t{7}, std::size_t{40}}) {
      for (const char sought : search.sought) {
        for (std::size_t at = 0; at < size; ++at) {
          std::string text(size, 'x');
          text[at] = sought;
          text[std::min(at + 3, size - 1)] = sought;
          for (const std::size_t from : {std::size_t{0}, at / 2, at}) {
            SCOPED_TRACE(fmt::format("{}: {:#x} at {} of {} from {}", search.name, sought, at,
                                     size, from));
            EXPECT_EQ(search.find(text, from), at);
          }
        }
      }
      const std::string plain(size, '\xff');
      for (const std::size_t from : {std::size_t{0}, size - 1, size}) {
        SCOPED_TRACE(fmt::format("{}: none in {} from {}", search.name, size, from));
        EXPECT_EQ(search.find(plain, from), size);
      }
    }
  }
}

}  // namespace
}  // namespace vorn
