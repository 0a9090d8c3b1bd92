#include "platform/reader_values.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "corpus_files.hpp"
#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"

namespace vorn::platform {
namespace {

using namespace std::string_literals;

using test_pdf::dump;
using test_pdf::same_load;

std::expected<ReaderDocument, ReaderError> load(const std::string& bytes, bool plain,
                                                bool strict = true) {
  ReaderLoadOptions options;
  options.strict = strict;
  options.parse_plain_objects = plain;
  return ReaderDocument::load(bytes, options);
}

struct Written {
  std::string bytes;
  std::uint64_t offset = 0;  // of object 3
};

// The header, catalog 1 and an empty page tree 2: objects from 3 on are the test's own.
fixtures::PdfBuilder empty_document() {
  fixtures::PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  return pdf;
}

// Catalog 1, pages 2, and `body` as object 3.
Written with_object(const std::string& body) {
  fixtures::PdfBuilder pdf = empty_document();
  pdf.add(body);
  Written written{pdf.finish_with_table("/Root 1 0 R").bytes()};
  written.offset = written.bytes.find("3 0 obj");
  return written;
}

struct ValueCase {
  const char* name;
  std::string body;
  bool parsed;  // whether the reader's own parser reads it (else qpdf does)
};

// What qpdf makes of each text is the reference: the reader's parser reads a text only if it
// gives the same value, and leaves the others to qpdf.
const ValueCase kValueCases[] = {
    {"integer", "5", true},
    {"signed integer", "+5", true},
    {"negative zero integer", "-0", true},
    {"leading zeros", "007", true},
    {"largest integer", "9223372036854775807", true},
    {"smallest integer", "-9223372036854775808", true},
    {"integer beyond 64 bits", "9223372036854775808", false},
    {"integer of 20 digits", "99999999999999999999", false},
    {"real with trailing point", "1.", true},
    {"real with leading point", "-.5", true},
    {"real with plus sign", "+.5", true},
    {"real rounding", "0.1", true},
    {"long real", "0.30000000000000004441", true},
    {"negative zero real", "-0.0", true},
    {"real with padding", "00.5000", true},
    {"real beyond 64-bit integers", "123456789012345678901234567890.5", true},
    {"lone point", ".", false},
    {"lone sign", "-", false},
    {"exponent", "1.5e3", false},
    {"two points", "1.2.3", false},
    {"two signs", "--5", false},
    {"number glued to a keyword", "5a", false},
    {"name escapes", "/A#20B#2f", true},
    {"empty name", "/", true},
    {"name with high byte", "/A\x80", true},
    {"name of escapes only", "/#41#42", true},
    {"name with short escape", "/A#2", false},
    {"name with bad escape", "/A#zz", false},
    {"name with NUL escape", "/A#00", false},
    {"name with control byte", "/A\x01", false},
    {"string escapes", R"((\n\r\t\b\f\(\)\\\q\8))", true},
    {"string octal escapes", R"((\101\0\777\1234\12a\1a))", true},
    {"string line ends", "(a\r\nb\rc\nd\r\r\ne\n\rf)", true},
    {"string continued lines", "(a\\\r\nb\\\rc\\\nd\\\n\re)", true},
    {"string nested parentheses", "(a(b)c)", true},
    {"string with NUL", "(bin\0ary)"s, true},
    {"empty strings", "[() <>]", true},
    {"unbalanced string", "(unbalanced", false},
    {"string ending in a backslash", "(\\", false},
    {"hexadecimal string", "<48 65\n6c>", true},
    {"odd hexadecimal string", "<486>", true},
    {"bad hexadecimal digit", "<4X>", false},
    {"keywords", "[true false null]", true},
    {"unknown keyword", "foo", false},
    {"keyword glued to a name", "[truex]", false},
    {"comments", "[1 %c\n 2 %d\r]", true},
    {"references", "[1 0 R 9 0 R 01 00 R 2147483647 65534 R]", true},
    {"generation 65535", "[1 65535 R]", false},
    {"object number of eleven digits", "[00000000001 0 R]", false},
    {"reference across a comment", "[1 0 %x\n R]", true},
    {"integer before a reference", "[1 2 3 R]", true},
    {"reference before a comment", "[1 0 R%c\n]", true},
    {"indirect object that is a reference", "7 0 R", true},
    {"bare R", "[1 R]", false},
    {"reference to object 0", "[0 0 R]", false},
    {"object 0 as the whole value", "0 0 R", false},
    {"generation beyond 65535", "[1 70000 R]", false},
    {"negative generation", "[1 -1 R]", false},
    {"object number beyond 31 bits", "[2147483648 0 R]", false},
    {"signed object number", "[+1 0 R]", false},
    {"signed generation", "[1 +0 R]", false},
    {"real object number", "[1.5 0 R]", false},
    {"reference followed by R", "[1 2 R R]", false},
    {"obj inside a value", "[1 0 obj]", false},
    {"dictionary", "<</Type/Foo/A[1 2]/B<</C(x)>>>>", true},
    {"dictionary null value", "<< /A null >>", true},
    {"repeated key", "<< /A 1 /A 2 >>", true},
    {"empty containers", "[<<>> [] [[]]]", true},
    {"key without value", "<< /A >>", false},
    {"key that is not a name", "<< 1 2 >>", false},
    {"junk before endobj", "(a)b", false},
    {"two values", "1 2", false},
    {"unclosed array", "[1 2", false},
    {"unclosed dictionary", "<</A 1", false},
    {"stray closer", "]", false},
    {"braces", "{1}", false},
    {"NUL between tokens", "[1\0 2]"s, false},
    {"vertical tab between tokens", "[1\v2]", false},
    {"stream", "<< /Length 2 >>\nstream\nxx\nendstream", true},
    {"stream after CR LF", "<</Length 2>>stream\r\nxx\nendstream", true},
    {"stream data ending in LF", "<</Length 3>>stream\nxx\nendstream", true},
    {"stream data glued to endstream", "<</Length 2>>stream\nxxendstream", true},
    {"stream with space before endstream", "<</Length 2>>stream\nxx\n\n  endstream", true},
    {"empty stream", "<</Length 0>>stream\n\nendstream", true},
    {"stream after a comment", "<</Length 2>> %c\nstream\nxx\nendstream", true},
    {"stream keyword ending in CR", "<</Length 2>>stream\rxx\nendstream", false},
    {"stream keyword followed by a space", "<</Length 2>>stream xx\nendstream", false},
    {"stream keyword followed by blank line", "<</Length 2>>stream\n\nxx\nendstream", false},
    {"stream length too short", "<</Length 1>>stream\nxx\nendstream", false},
    {"stream length past the data", "<</Length 9>>stream\nxx\nendstream", false},
    {"stream length past the input", "<</Length 99999>>stream\nxx\nendstream", false},
    {"negative stream length", "<</Length -1>>stream\nxx\nendstream", false},
    {"real stream length", "<</Length 2.0>>stream\nxx\nendstream", false},
    {"indirect stream length", "<</Length 9 0 R>>stream\nxx\nendstream", false},
    {"stream without length", "<<>>stream\nxx\nendstream", false},
    {"endstream glued to a keyword", "<</Length 2>>stream\nxx\nendstreamx", false},
    {"stream of an array", "[1]stream\nxx\nendstream", false},
};

TEST(PlainObjects, ReadEveryValueAsQpdfDoesOrLeaveItToQpdf) {
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.name);
    const Written written = with_object(c.body);
    PdfNamePool names;
    values::PlainObjectParser parser(written.bytes, names);
    const auto parsed = parser.parse(written.offset, {3, 0});
    EXPECT_EQ(parsed.has_value(), c.parsed);
    const auto by_qpdf = load(written.bytes, false);
    EXPECT_EQ(dump(load(written.bytes, true)), dump(by_qpdf));
    if (parsed && by_qpdf) {
      ASSERT_NE(by_qpdf->find({3, 0}), nullptr);
      EXPECT_EQ(dump(*parsed), dump(*by_qpdf->find({3, 0})));
    }
  }
}

// What a parse counts as read: from the object's header to where the parser stopped, the
// object taken or declined; a string left open to the end only up to its opening. An object
// declined inside a container is read on as far as qpdf reads it: over keywords qpdf takes as
// strings (five of them), to the end of the outermost container or the first other fault.
TEST(PlainObjects, ReadsCountFromTheHeaderToWhereTheParserStopped) {
  const struct {
    const char* name;
    std::string text;   // object 3, at the start of the input
    std::string stop;   // what the parser reads last
    bool parsed;
  } cases[] = {
      {"taken", "3 0 obj\n(abc)\nendobj\n", "endobj", true},
      {"a stream, its data included", "3 0 obj\n<</Length 4>>stream\nabcd\nendstream\nendobj\n",
       "endobj", true},
      {"declined after a string", "3 0 obj\n[(abc) ) ]\nendobj\n", "(abc) ", false},
      {"declined at a keyword", "3 0 obj\n[ endobj (abc) ]\nendobj\n", "(abc) ]", false},
      {"a keyword, then a string closed far on",
       "3 0 obj\n[ foo (a(b)c) ) ) ]\nendobj\n", "(a(b)c) ", false},
      {"a dictionary value", "3 0 obj\n<< /A foo /B [1 2 0 R] >>\nendobj\n", ">>", false},
      {"more keywords than qpdf reads past", "3 0 obj\n[ a b c d e f (xyz) ]\nendobj\n", "e ",
       false},
      {"a closer of the other kind", "3 0 obj\n[ foo >> (abc) ]\nendobj\n", "foo ", false},
      {"a string left open", "3 0 obj\n[(abc\nendobj\n", "[", false},
      // After its value qpdf reads one token, looking for "endobj", and so does the reader.
      {"a string after the value", "3 0 obj\n(a) (b(c)d) x\nendobj\n", "(b(c)d)", false},
      {"a string after an integer", "3 0 obj\n5 (xy)\nendobj\n", "(xy)", false},
      {"a hexadecimal string after the value", "3 0 obj\n1 <4142> x\nendobj\n", "<4142>",
       false},
      {"a word after a dictionary", "3 0 obj\n<< >> foo bar\nendobj\n", "foo", false},
      {"a string left open after the value", "3 0 obj\n(a) (open\n", "(a) ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfNamePool names;
    values::PlainObjectParser parser(c.text, names);
    std::uint64_t total = 0;
    parser.count_reads(total);
    EXPECT_EQ(parser.parse(0, {3, 0}).has_value(), c.parsed);
    EXPECT_EQ(total, c.text.find(c.stop) + c.stop.size());
    // Each parse adds its own.
    (void)parser.parse(0, {3, 0});
    EXPECT_EQ(total, 2 * (c.text.find(c.stop) + c.stop.size()));
  }
}

// A stream declined after its dictionary is not read on: the containers that the reading of
// its indirect /Length left open belong to that other object.
TEST(PlainObjects, ADeclinedStreamIsNotReadOnOverItsData) {
  const std::string length = "4 0 obj\n[ foo ]\nendobj\n";
  const std::string stream =
      "3 0 obj\n<< /Length 4 0 R >>\nstream\n[[[ data ]\nendstream\nendobj\n";
  const std::string text = stream + length;
  PdfNamePool names;
  values::PlainObjectParser parser(text, names);
  std::uint64_t total = 0;
  parser.count_reads(total);
  values::LengthRecovery recovery;
  recovery.length_of = [&](PdfObjectId target, PdfObjectId) {
    return parser.length_at(stream.size(), target);
  };
  parser.recover_lengths(std::move(recovery));
  EXPECT_FALSE(parser.parse(0, {3, 0}).has_value());
  // The length object up to its keyword; the stream up to its data, where it was declined.
  EXPECT_EQ(total, std::string("4 0 obj\n[ ").size() + stream.find("[[[ data"));
}

TEST(PlainObjects, NestingBeyondTheCeilingIsLeftToQpdf) {
  for (const std::size_t depth : {values::kMaxPlainDepth, values::kMaxPlainDepth + 1}) {
    SCOPED_TRACE(depth);
    const Written written = with_object(std::string(depth, '[') + std::string(depth, ']'));
    PdfNamePool names;
    values::PlainObjectParser parser(written.bytes, names);
    EXPECT_EQ(parser.parse(written.offset, {3, 0}).has_value(), depth <= values::kMaxPlainDepth);
    EXPECT_EQ(dump(load(written.bytes, true)), dump(load(written.bytes, false)));
  }
}

TEST(PlainObjects, HeaderMustNameTheObjectAtTheOffset) {
  const Written written = with_object("<< /A [1 2] >>");
  PdfNamePool names;
  values::PlainObjectParser parser(written.bytes, names);
  EXPECT_TRUE(parser.parse(written.offset, {3, 0}).has_value());
  EXPECT_FALSE(parser.parse(written.offset, {4, 0}).has_value());
  EXPECT_FALSE(parser.parse(written.offset, {3, 1}).has_value());
  EXPECT_FALSE(parser.parse(written.offset + 1, {3, 0}).has_value());
  EXPECT_FALSE(parser.parse(written.offset - 1, {3, 0}).has_value());
  EXPECT_FALSE(parser.parse(written.bytes.size(), {3, 0}).has_value());
  EXPECT_TRUE(parser.names_object_at(written.offset, {3, 0}));
  EXPECT_FALSE(parser.names_object_at(written.offset, {4, 0}));
  EXPECT_FALSE(parser.names_object_at(written.offset + 1, {3, 0}));

  // An entry whose position holds another object's header fails a strict load as qpdf alone
  // fails it (the load tries that object through the qpdf it opened the file with).
  fixtures::PdfBuilder pdf = empty_document();
  pdf.add("<< /A 1 >>");
  pdf.add("(four)");
  pdf.list(fixtures::XrefEntry::in_use(4, *pdf.offset_of(3)));
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
  for (const bool strict : {true, false}) {
    const auto plain = load(bytes, true, strict);
    const auto by_qpdf = load(bytes, false, strict);
    EXPECT_EQ(dump(plain), dump(by_qpdf)) << strict;  // the error's text too
    if (strict) {
      ASSERT_FALSE(plain.has_value());
      EXPECT_EQ(plain.error().kind, ReaderError::Kind::InvalidIndirectObject);
    }
  }
}

TEST(PlainObjects, ParserStaysUsableAfterDecliningInsideContainers) {
  fixtures::PdfBuilder pdf;
  pdf.header();
  pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.add("[1 [2 <</A 3 foo >>] 4]");
  pdf.add("[5 [6]]");
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
  PdfNamePool names;
  values::PlainObjectParser parser(bytes, names);
  EXPECT_FALSE(parser.parse(bytes.find("2 0 obj"), {2, 0}).has_value());
  const auto parsed = parser.parse(bytes.find("3 0 obj"), {3, 0});
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(dump(*parsed), "[i5 [i6 ] ]");
}

TEST(PlainObjects, LargeContainersHoldExactlyTheirValues) {
  std::string body = "[";
  for (int i = 0; i < 100000; ++i) body += fmt::format("{} ", i);
  body += "<< /Last [/a /b] >>]";
  const Written written = with_object(body);
  PdfNamePool names;
  values::PlainObjectParser parser(written.bytes, names);
  const auto parsed = parser.parse(written.offset, {3, 0});
  ASSERT_TRUE(parsed.has_value());
  const PdfArray& items = *parsed->as_array();
  ASSERT_EQ(items.size(), 100001u);
  EXPECT_EQ(items[99999].as_integer(), 99999);
  EXPECT_EQ(dump(load(written.bytes, true)), dump(load(written.bytes, false)));
}

// Objects the parser declines, streams with indirect lengths and objects inside an object
// stream are read by qpdf after the plain ones, each in its place.
TEST(PlainObjects, DeclinedObjectsAreReadByQpdfInTheirPlace) {
  fixtures::PdfBuilder pdf = empty_document();
  pdf.add("<< /Length 4 0 R >>\nstream\nabcde\nendstream");
  pdf.add("5");
  pdf.add("[1 0 R foo]");  // qpdf reads the keyword as a string, with a warning
  pdf.add("<< /A (plain) >>");
  const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
  for (const bool strict : {true, false}) {
    const auto plain = load(bytes, true, strict);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(dump(plain), dump(load(bytes, false, strict)));
    EXPECT_EQ(plain->objects().size(), 6u);
    EXPECT_EQ(plain->find({3, 0})->as_stream()->data(), "abcde");
    EXPECT_EQ(*(*plain->find({5, 0})->as_array())[1].as_string(), "foo");
  }
}

// A lenient load's qpdf recovers the length of a stream whose data do not end where its
// /Length says: it searches from the data's start for the first "endstream" or "endobj" and
// takes what comes before (qpdf 12 reads it as empty when the table puts another object
// there). The parser reads such streams as qpdf does, so that qpdf (whose every recovery walks
// its whole table) never recovers one; the load of a table of cases is the same with and
// without it, and a load that allows qpdf no recovery at all shows which the parser took.
TEST(PlainObjects, StreamLengthsThatQpdfRecoversAreReadAsItRecoversThem) {
  const struct {
    const char* name;
    std::vector<std::string> bodies;  // objects 3 and on
    bool qpdf_recovers;  // whether qpdf still recovers a length: the parser leaves it a stream
    std::map<int, std::string> placed = {};  // objects whose entry gives the position of a text
  } cases[] = {
      {"too short a length", {"<</Length 5>>stream\nabcdefghij\nendstream"}, false},
      {"data glued to endstream", {"<</Length 5>>stream\nabcdefghijendstream"}, false},
      {"a longer word first", {"<</Length 5>>stream\nab\nendstreamX xendstream"}, false},
      {"endobj ends the data", {"<</Length 5>>stream\nab endobj%"}, false},
      {"endstream at the data's start", {"<</Length 5>>stream\nendstream"}, false},
      {"length past the input", {"<</Length 99999>>stream\nab\nendstream"}, false},
      {"negative length", {"<</Length -1>>stream\nab\nendstream"}, false},
      {"negative length, endstream next", {"<</Length -1>>stream\n endstream"}, false},
      {"no length", {"<<>>stream\nab\nendstream"}, false},
      {"real length", {"<</Length 2.0>>stream\nab\nendstream"}, false},
      {"keyword before a delimiter", {"<</Length 1>>stream\nab\nendstream<</A 1>>"}, true},
      {"keyword before a vertical tab", {"<</Length 1>>stream\nab\nendstream\v"}, true},
      // qpdf fails the object without a recovery.
      {"length past qpdf's positions",
       {"<</Length 9223372036854775807>>stream\nab\nendstream"}, false},
      {"indirect length, right", {"<</Length 4 0 R>>stream\nabcde\nendstream", "5"}, false},
      {"indirect length, wrong", {"<</Length 4 0 R>>stream\nabcdefghij\nendstream", "5"}, false},
      {"indirect length read before", {"7", "<</Length 3 0 R>>stream\nabcdefghij\nendstream"},
       false},
      {"indirect length naming a stream",
       {"<</Length 4 0 R>>stream\nab\nendstream", "<</Length 2>>stream\nxy\nendstream"}, false},
      {"indirect length naming a stream of an indirect length",
       {"<</Length 4 0 R>>stream\nab\nendstream", "<</Length 5 0 R>>stream\nxy\nendstream",
        "2"},
       true},
      {"indirect length naming a missing object", {"<</Length 9 0 R>>stream\nab\nendstream"},
       false},
      {"indirect length naming the stream", {"<</Length 3 0 R>>stream\nab\nendstream"}, true},
      {"indirect length naming text the parser declines",
       {"<</Length 4 0 R>>stream\nab\nendstream", "5 foo"}, true},
      // Reading object 4 where its entry says makes qpdf rebuild the table, after object 3.
      {"another object placed inside the data",
       {"<</Length 1>>stream\nab\n4 0 obj (x) endobj\nendstream", "(four)"}, false,
       {{4, "b\n4 0 obj"}}},
      {"another object placed before the data",
       {"<</Length 1>>stream\nab\nendstream", "(four)"}, false, {{4, "<</Length 1>>"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::PdfBuilder pdf = empty_document();
    for (const std::string& body : c.bodies) pdf.add(body);
    for (const auto& [number, text] : c.placed)
      pdf.list(fixtures::XrefEntry::in_use(number, pdf.bytes().find(text)));
    const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
    const auto by_qpdf = load(bytes, false, false);
    ASSERT_TRUE(by_qpdf.has_value()) << by_qpdf.error().message;
    EXPECT_EQ(dump(load(bytes, true, false)), dump(by_qpdf));
    ReaderLoadOptions options;
    options.strict = false;
    options.max_recovery_work = 0;
    const auto alone = ReaderDocument::load(bytes, options);
    EXPECT_EQ(!alone.has_value(), c.qpdf_recovers);
    if (!alone) {
      EXPECT_EQ(alone.error().kind, ReaderError::Kind::RecoveryWork);
    }
  }
}

// A strict load's parser reads a stream whose /Length names another object once it has read
// every other object: when it read that object at a file position as an integer, the stream is
// read as qpdf reads it, and qpdf is neither asked for it nor opened again for it. Any other
// length leaves the stream to qpdf, which gives the same value or the same error.
TEST(PlainObjects, StreamsOfIndirectLengthsAreReadOnceTheirLengthsAre) {
  const struct {
    const char* name;
    std::vector<std::string> bodies;  // objects 3 and on
    std::uint64_t read_by_qpdf;
  } cases[] = {
      {"integer written after the stream", {"<</Length 4 0 R>>stream\nabcde\nendstream", "5"}, 0},
      {"integer written before the stream", {"5", "<</Length 3 0 R>>stream\nabcde\nendstream"}, 0},
      {"beside an object the parser declines",
       {"<</Length 4 0 R>>stream\nabcde\nendstream", "5", "[1 0 R foo]"},
       1},
      {"wrong length", {"<</Length 4 0 R>>stream\nabcdefghij\nendstream", "5"}, 1},
      {"negative length", {"<</Length 4 0 R>>stream\nendstream", "-1"}, 1},
      {"length naming a stream",
       {"<</Length 4 0 R>>stream\nab\nendstream", "<</Length 2>>stream\nxy\nendstream"},
       1},
      {"length naming the stream", {"<</Length 3 0 R>>stream\nab\nendstream"}, 1},
      {"length naming a missing object", {"<</Length 9 0 R>>stream\nab\nendstream"}, 1},
      {"length naming an object the parser declines",
       {"<</Length 4 0 R>>stream\nab\nendstream", "2 foo"},
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::PdfBuilder pdf = empty_document();
    for (const std::string& body : c.bodies) pdf.add(body);
    const std::string bytes = pdf.finish_with_table("/Root 1 0 R").bytes();
    const auto plain = load(bytes, true);
    EXPECT_EQ(dump(plain), dump(load(bytes, false)));
    if (plain) {
      EXPECT_EQ(plain->objects_read_by_qpdf(), c.read_by_qpdf);
    }
  }
}

// Objects written inside one another's literal strings: each string that runs open to the end
// of the input is read to its end once, by the parser (`pdf_tokens::OpenStrings`), yet every
// load reads what qpdf alone reads. qpdf reads each such string again for the object it
// declines: the bytes it read so end a load that allows none.
TEST(PlainObjects, ObjectsInsideStringsLeftOpenReadAsQpdfReadsThem) {
  constexpr int kObjects = 60;
  const std::string closings(kObjects, ')');
  const struct {
    const char* name;
    std::string bytes;
    bool open;  // strings run open to the end of the input
  } cases[] = {
      {"literal strings open", test_pdf::objects_inside_one_another(kObjects, "[(", ""), true},
      {"escaped openings", test_pdf::objects_inside_one_another(kObjects, "[/a\\(", ""), true},
      {"the last string closed", test_pdf::objects_inside_one_another(kObjects, "[(", ")]"), true},
      {"strings closed far away", test_pdf::objects_inside_one_another(kObjects, "[(", closings), false},
      {"strings closed, the outermost read whole",
       test_pdf::objects_inside_one_another(kObjects, "(", fmt::format("{:)>{}}", "", kObjects)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool strict : {true, false}) {
      EXPECT_EQ(dump(load(c.bytes, true, strict)), dump(load(c.bytes, false, strict)));
    }
    ReaderLoadOptions options;
    options.strict = false;
    options.max_open_string_bytes = 0;
    const auto bounded = ReaderDocument::load(c.bytes, options);
    EXPECT_EQ(!bounded.has_value(), c.open);
    if (!bounded) {
      EXPECT_EQ(bounded.error().kind, ReaderError::Kind::OpenStrings);
    }
  }
}

// The search for the end of recovered stream data answers as a plain search from each start
// would, however the searches come (forward, backward, inside stretches searched before): texts
// of keyword pieces, white space and delimiters, with every start searched in a shuffled order.
TEST(PlainObjects, EndKeywordsAnswerAsAPlainSearch) {
  using namespace std::string_view_literals;
  const std::string_view pieces[] = {"endstream", "endobj", "end", "e", "x", " ", "\v", "<", "\0"sv};
  std::mt19937 random(38);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    const auto plain = [&](std::size_t from) -> std::optional<std::size_t> {
      for (std::size_t at = from; at < text.size(); ++at) {
        if (values::EndKeywords::keyword_at(text, at)) return at;
      }
      return std::nullopt;
    };
    std::vector<std::size_t> starts(text.size() + 1);
    std::iota(starts.begin(), starts.end(), 0);
    std::shuffle(starts.begin(), starts.end(), random);
    values::EndKeywords keywords(text);
    for (const std::size_t from : starts) {
      const auto found = keywords.next(from);
      const auto expected = plain(from);
      ASSERT_EQ(found.has_value(), expected.has_value()) << text << " from " << from;
      if (found) {
        EXPECT_EQ(found->position, *expected) << text << " from " << from;
      }
    }
  }
  const std::string text = "xendstreamX endobj endstream";
  EXPECT_EQ(values::EndKeywords(text).next(0)->position, 12u);
  EXPECT_TRUE(values::EndKeywords(text).next(13)->at_end);
  EXPECT_FALSE(values::EndKeywords(text).next(13)->endobj);
}

// An object stream that qpdf reads (its first object is a reference, which the parser leaves to
// qpdf) holds the integer that a stream at a file position names as its /Length: qpdf reads that
// stream before it lets go of the integers it read, whichever comes first in the table.
TEST(PlainObjects, LengthsInsideObjectStreamsLastUntilTheStreamsAreRead) {
  // The object stream's data: its first object is a reference, its second the integer 5.
  const auto object_stream = [](int first, int second) {
    const std::string header = fmt::format("{} 0 {} 6 ", first, second);
    return fixtures::stream_body(fmt::format("/Type /ObjStm /N 2 /First {}", header.size()),
                                 header + "2 0 R 5 ");
  };
  const std::string with_length = "<< /Length {} 0 R >>\nstream\nabcde\nendstream";
  const struct {
    const char* name;
    int stream;   // the stream at a file position
    int objects;  // the object stream, holding the next two objects
  } cases[] = {{"stream first", 3, 4}, {"object stream first", 6, 3}};
  for (const auto& c : cases) {
    fixtures::PdfBuilder pdf = empty_document();
    const int length = c.objects + 2;
    for (int number = 3; number <= 6; ++number) {
      if (number == c.stream) {
        pdf.add(fmt::format(fmt::runtime(with_length), length));
      } else if (number == c.objects) {
        pdf.add(object_stream(c.objects + 1, length));
      } else {
        pdf.list(fixtures::XrefEntry::compressed(number, c.objects, number - c.objects - 1));
      }
    }
    const std::string bytes = pdf.finish_with_xref_stream(pdf.next_number(), "/Root 1 0 R").bytes();
    for (const bool strict : {true, false}) {
      const auto plain = load(bytes, true, strict);
      ASSERT_TRUE(plain.has_value()) << c.name << ": " << plain.error().message;
      EXPECT_EQ(dump(plain), dump(load(bytes, false, strict))) << c.name;
      const auto number = [](int n) { return PdfObjectId{static_cast<std::uint32_t>(n), 0}; };
      EXPECT_EQ(plain->find(number(c.stream))->as_stream()->data(), "abcde") << c.name;
      EXPECT_EQ(plain->find(number(length))->as_integer(), 5) << c.name;
    }
  }
}

// A lenient load whose qpdf rebuilds the table (object 3's entry gives object 1's position)
// reads every later object by the rebuilt table, as qpdf does: object 5, written twice, is the
// last one written, not the one the old table named.
TEST(PlainObjects, ObjectsAfterARebuiltTableAreReadByIt) {
  std::string bytes = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  const std::pair<int, const char*> objects[] = {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                 {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
                                                 {4, "(four)"},
                                                 {5, "(old)"},
                                                 {5, "(new)"}};
  for (const auto& [number, body] : objects) {
    offsets.push_back(bytes.size());
    bytes += fmt::format("{} 0 obj\n{}\nendobj\n", number, body);
  }
  const std::size_t xref = bytes.size();
  bytes += "xref\n0 6\n0000000000 65535 f \n";
  for (const std::size_t offset : {offsets[0], offsets[1], offsets[0], offsets[2], offsets[3]})
    bytes += fmt::format("{:010} 00000 n \n", offset);
  bytes += fmt::format("trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref);
  const auto plain = load(bytes, true, false);
  ASSERT_TRUE(plain.has_value()) << plain.error().message;
  EXPECT_EQ(dump(plain), dump(load(bytes, false, false)));
  EXPECT_EQ(*plain->find({5, 0})->as_string(), "new");
  EXPECT_EQ(plain->find({3, 0}), nullptr);
}

// The objects of an object stream, read from its decoded data: a plain header and members
// that are containers, strings, names, numbers or booleans; anything else is left to qpdf. Each
// member reads as the same text does written as an indirect object.
TEST(PlainObjects, ObjectStreamMembersAreReadOrLeftToQpdf) {
  using Members = std::vector<std::pair<std::uint32_t, std::string>>;
  const struct {
    const char* name;
    std::string data;
    std::uint64_t first;
    std::uint64_t count;
    std::optional<Members> members;  // (number, text); none: declined
  } cases[] = {
      {"plain", "11 0 12 19 << /A [1 2 0 R] >> (text)", 10, 2,
       Members{{11, "<< /A [1 2 0 R] >>"}, {12, "(text)"}}},
      {"members out of order", "12 6 11 0 /Name true", 10, 2, Members{{11, "/Name"}, {12, "true"}}},
      {"line breaks between the numbers", "11\r\n0\n12\t6\f  2.5 [ ]", 11, 2,
       Members{{11, "2.5"}, {12, "[ ]"}}},
      {"a comment in the header", "11 0 %c\n12 4 1.0 2.0", 14, 2, std::nullopt},
      {"a number twice", "11 0 11 4 [1] [2]", 10, 2, std::nullopt},
      {"the stream's own number", "7 0 (a)", 4, 1, std::nullopt},
      {"object number 0", "0 0 (a)", 4, 1, std::nullopt},
      {"fewer pairs than /N", "11 0 (a)", 5, 2, std::nullopt},
      {"a position past the data", "11 50 (a)", 6, 1, std::nullopt},
      {"a ten-digit number", "1000000000 0 (a)", 13, 1, std::nullopt},
      {"an integer member", "11 0 12 2 5 (a)", 10, 2, Members{{11, "5"}, {12, "(a)"}}},
      {"an integer followed by another", "11 0 12 2 5 6 (a)", 10, 2, Members{{11, "5"}, {12, "6"}}},
      {"an integer that reads on as a reference", "11 0 12 2 5 0 R", 10, 2, std::nullopt},
      {"a reference member", "11 0 3 0 R", 5, 1, std::nullopt},
      {"a null member", "11 0 null", 5, 1, std::nullopt},
      {"an unbalanced member", "11 0 [1 2", 5, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    PdfNamePool names;
    const auto members = values::parse_object_stream(c.data, c.first, c.count, 7, names);
    ASSERT_EQ(members.has_value(), c.members.has_value()) << c.name;
    if (!members) continue;
    ASSERT_EQ(members->size(), c.members->size()) << c.name;
    for (std::size_t i = 0; i < members->size(); ++i) {
      const auto& [number, text] = (*c.members)[i];
      EXPECT_EQ((*members)[i].number, number) << c.name;
      const std::string written = fmt::format("1 0 obj\n{}\nendobj\n", text);
      const auto expected = values::PlainObjectParser(written, names).parse(0, {1, 0});
      ASSERT_TRUE(expected.has_value()) << c.name;
      EXPECT_EQ(dump((*members)[i].value), dump(*expected)) << c.name << " " << number;
    }
  }
}

// What the reading of an object stream's members counts, as qpdf reads them all at once: every
// member the header places, each from its place to where the parser stopped (a declined one read
// on as qpdf reads it, a string left open read to the end by each member that meets it), until
// the total passes the ceiling. Only a plain stream of members all taken gives its members.
TEST(PlainObjects, ObjectStreamMembersAreCountedAsQpdfReadsThemAll) {
  const struct {
    const char* name;
    std::string data;
    std::uint64_t first;
    std::uint64_t ceiling;
    std::uint64_t read;
    bool members;
  } cases[] = {
      {"two members", "11 0 12 5 (ab) [1 2]", 10, UINT64_MAX, 4 + 5, true},
      {"past the ceiling after the first", "11 0 12 5 (ab) [1 2]", 10, 3, 4, false},
      {"a declined member, read on", "11 0 12 8 [ foo ] (x)", 10, UINT64_MAX, 7 + 3, false},
      {"a string left open, read by each", "11 0 12 1 ((( ", 10, UINT64_MAX, 4 + 3, false},
      {"a number twice, read once", "11 0 11 4 (ab) [1]", 10, UINT64_MAX, 4, false},
      {"a position past the data", "11 0 12 50 (ab)", 11, UINT64_MAX, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfNamePool names;
    std::uint64_t total = 0;
    const auto members =
        values::parse_object_stream(c.data, c.first, 2, 7, names, {&total, c.ceiling});
    EXPECT_EQ(total, c.read);
    EXPECT_EQ(members.has_value(), c.members);
  }
}

TEST(PlainObjects, ObjectStreamsReadTheSameWithAndWithoutThePlainParser) {
  const test_pdf::TempDir dir;
  const auto source = (dir.path() / "source.pdf").string();
  const auto target = (dir.path() / "target.pdf").string();
  fixtures::PdfBuilder pdf;
  pdf.header();
  // qpdf only moves objects something refers to into object streams.
  std::string extra;
  for (int i = 0; i < 20; ++i) extra += fmt::format("{} 0 R ", i + 3);
  pdf.add("<< /Type /Catalog /Pages 2 0 R /Extra [" + extra + "] >>");
  pdf.add("<< /Type /Pages /Kids [] /Count 0 >>");
  for (int i = 0; i < 20; ++i) pdf.add(fmt::format("<< /N {} /S (s{}) >>", i, i));
  pdf.add("<< /Length 5 >>\nstream\nabcde\nendstream");
  test_pdf::write_file(source, pdf.finish_with_table("/Root 1 0 R").bytes());
  if (!test_pdf::run_qpdf("--object-streams=generate --preserve-unreferenced " + source + " " +
                          target))
    GTEST_SKIP() << "the qpdf command line is not available";
  const std::string bytes = test_pdf::read_file(target);
  const auto plain = load(bytes, true);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(dump(plain), dump(load(bytes, false)));
  // Leniently too, and in a file that only a lenient load reads (a stream's length is wrong).
  std::string broken = bytes;
  const auto length = broken.find("<< /Length ");
  ASSERT_NE(length, std::string::npos);
  broken.insert(length + std::string("<< /Length ").size(), "1");
  EXPECT_FALSE(load(broken, true).has_value());
  for (const std::string* file : std::initializer_list<const std::string*>{&bytes, &broken}) {
    const auto lenient = load(*file, true, false);
    ASSERT_TRUE(lenient.has_value()) << dump(lenient);
    EXPECT_EQ(dump(lenient), dump(load(*file, false, false)));
    EXPECT_EQ(dump(load(*file, true)), dump(load(*file, false)));
  }
  // qpdf renumbers the objects it writes: the twenty dictionaries are found by their content.
  int compressed = 0;
  for (const XrefEntry& entry : plain->xref_entries()) {
    if (entry.kind() != XrefEntry::Kind::Compressed) continue;
    const PdfObject* object = plain->find(entry.id());
    ASSERT_NE(object, nullptr);
    const PdfDictionary* dictionary = object->as_dictionary();
    if (dictionary == nullptr || dictionary->find("N") == nullptr) continue;
    const auto n = dictionary->find("N")->as_integer();
    ASSERT_TRUE(n.has_value());
    EXPECT_EQ(*dictionary->find("S")->as_string(), fmt::format("s{}", *n));
    ++compressed;
  }
  EXPECT_EQ(compressed, 20);
}

// The parser reads object streams of every filter the reader decodes itself (qpdf decodes them
// with the reader's decoders), with or without parameters, alone or chained; a stream whose
// parameters qpdf would resolve, or whose data does not decode, is left to qpdf. Either way a
// load reads what qpdf alone reads, strictly and leniently.
TEST(PlainObjects, ObjectStreamsOfEveryOwnFilterReadAsQpdfReadsThem) {
  const std::vector<std::string> members = {"<< /A [1 2.5 (x)] /B /Name >>", "(string) ",
                                            "[<</C true>> null -7]", "3.25", "<48656c6c6f>",
                                            "42", "-7 8"};
  std::string index;
  std::string bodies;
  for (std::size_t i = 0; i < members.size(); ++i) {
    index += fmt::format("{} {} ", i + 4, bodies.size());
    bodies += members[i] + "\n";
  }
  const std::string data = index + bodies;
  const auto same = [](const std::string& d) { return d; };
  const auto deflated = [](const std::string& d) { return fixtures::flate(d); };
  const auto png = [](const std::string& d) { return test_pdf::png_up_deflate(d, 7); };
  const auto tiff = [](const std::string& d) { return test_pdf::tiff_deflate(d, 9); };
  const auto hex_of_png = [](const std::string& d) {
    return test_pdf::hex_encode(test_pdf::png_up_deflate(d, 7));
  };
  const auto bad_hex = [](const std::string& d) { return "zz" + test_pdf::hex_encode(d); };
  const struct {
    const char* name;
    std::string entries;
    std::function<std::string(const std::string&)> encode;
    bool parsed;
  } cases[] = {
      {"no filter", "", same, true},
      {"Flate", "/Filter /FlateDecode", deflated, true},
      {"Flate abbreviated in an array", "/Filter [/Fl]", deflated, true},
      {"LZW", "/Filter /LZWDecode", test_pdf::lzw_encode, true},
      {"LZW abbreviated, early change off", "/Filter /LZW /DecodeParms << /EarlyChange 0 >>",
       test_pdf::lzw_encode, true},
      {"ASCIIHex", "/Filter /ASCIIHexDecode", test_pdf::hex_encode, true},
      {"ASCIIHex abbreviated", "/Filter /AHx", test_pdf::hex_encode, true},
      {"ASCII85", "/Filter /ASCII85Decode", test_pdf::ascii85_encode, true},
      {"ASCII85 abbreviated", "/Filter /A85", test_pdf::ascii85_encode, true},
      {"RunLength", "/Filter /RunLengthDecode", test_pdf::run_length_encode, true},
      {"RunLength abbreviated", "/Filter /RL", test_pdf::run_length_encode, true},
      {"Brotli", "/Filter /BrotliDecode", test_pdf::brotli_stored, true},
      {"Flate with the PNG Up predictor",
       "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >>", png, true},
      {"Flate with the TIFF predictor",
       "/Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 9 >>", tiff, true},
      {"ASCIIHex then Flate with a predictor",
       "/Filter [/AHx /Fl] /DecodeParms [null << /Predictor 12 /Columns 7 >>]", hex_of_png,
       true},
      {"indirect parameters", "/Filter /FlateDecode /DecodeParms 9 0 R", png, false},
      {"data that does not decode", "/Filter /ASCIIHexDecode", bad_hex, false},
      {"an image filter", "/Filter /DCTDecode", same, false},
  };
  for (const auto& c : cases) {
    fixtures::PdfBuilder pdf = empty_document();
    pdf.add(fixtures::stream_body(fmt::format("/Type /ObjStm /N {} /First {} {}", members.size(),
                                              index.size(), c.entries),
                                  c.encode(data)));
    for (std::size_t i = 0; i < members.size(); ++i)
      pdf.list(fixtures::XrefEntry::compressed(static_cast<int>(i + 4), 3, i));
    pdf.add("<< /Predictor 12 /Columns 7 >>");
    const std::string bytes = pdf.finish_with_xref_stream(pdf.next_number(), "/Root 1 0 R").bytes();
    for (const bool strict : {true, false}) {
      const auto plain = load(bytes, true, strict);
      const auto by_qpdf = load(bytes, false, strict);
      // A failed load names the object qpdf was reading, which depends on the order of reads.
      if (by_qpdf) {
        EXPECT_EQ(dump(plain), dump(by_qpdf)) << c.name << " strict " << strict;
      } else {
        ASSERT_FALSE(plain.has_value()) << c.name << " strict " << strict;
        EXPECT_EQ(plain.error().kind, by_qpdf.error().kind) << c.name << " strict " << strict;
      }
      if (c.parsed) {
        ASSERT_TRUE(plain.has_value()) << c.name << " " << plain.error().message;
        ASSERT_NE(plain->find({4, 0}), nullptr) << c.name;
        EXPECT_NE(plain->find({4, 0})->as_dictionary(), nullptr) << c.name;
      }
      if (plain) {
        EXPECT_EQ(plain->members_parsed(), c.parsed ? members.size() : 0U) << c.name;
      }
    }
  }
}

// A strict load reads the cross-reference table and trailer of a plainly written file itself,
// and reads exactly what qpdf reads; every other shape is left to qpdf.
TEST(PlainObjects, PlainTablesAreReadAsQpdfReadsThem) {
  // Object 4 is a stream of five bytes with the /Length given, object 5 is `fifth`.
  const auto written = [](std::string_view length, std::string_view fifth) {
    fixtures::PdfBuilder pdf;
    pdf.header();
    pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
    pdf.add("<< /Length " + std::string(length) + " >>\nstream\nabcde\nendstream");
    pdf.add(std::string(fifth));
    return pdf.finish_with_table("/Root 1 0 R /Info 4 0 R /ID [<01> <02>]").bytes();
  };
  const std::string plain = written("5", "(unreferenced)");
  const auto replaced = [&](std::string_view from, std::string_view to, bool all = false) {
    std::string bytes = plain;
    std::size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    for (; at != std::string::npos; at = all ? bytes.find(from, at + to.size()) : bytes.npos)
      bytes.replace(at, from.size(), to);
    return bytes;
  };
  const std::size_t table = plain.find("xref\n0 6\n") + 9;
  const auto entry = [&](int n) { return plain.substr(table + 20 * std::size_t(n), 20); };
  // Objects 3 and 4 in a subsection of their own, object 5 deleted, white space between parts.
  const std::string subsections =
      replaced(plain.substr(table - 4, 4 + 6 * 20),
               "0 3\r\n" + entry(0) + entry(1) + entry(2) + " \n3 3 " + entry(3) + entry(4) +
                   "0000000000 00001 f\r\n\r\n");
  const struct {
    const char* name;
    std::string bytes;
    bool plainly;
  } cases[] = {
      {"plain", plain, true},
      {"subsections, a free entry, white space", subsections, true},
      {"CR LF entries", replaced(" n \n", " n\r\n", true), true},
      {"header after a byte", " " + plain, false},
      {"an earlier section", replaced("/Root", "/Prev 9 /Root"), false},
      {"a cross-reference stream named", replaced("/Root", "/XRefStm 9 /Root"), false},
      {"/Size one too many", replaced("/Size 6", "/Size 7"), false},
      {"entries of 19 bytes", replaced(" n \n", " n\n", true), false},
      {"/Info names an object not listed", replaced("/Info 4 0 R", "/Info 7 0 R"), false},
      {"a dictionary in the trailer", replaced("/ID", "/X << /Y 1 >> /ID"), false},
      {"/Root names an array", replaced("<< /Type /Catalog /Pages 2 0 R >>", "[1 2 3 4 5 6 7 8]"),
       false},
      {"the catalog lacks /Pages", replaced("/Pages 2 0 R >>", "/Pagez 2 0 R >>"), false},
      {"an object the parser declines", written("5", "<< /A >>"), false},
      {"a /Length naming an integer", written("5 0 R", "5"), true},
      {"a /Length naming an integer the data do not end at", written("5 0 R", "4"), false},
      {"a /Length naming a string", written("5 0 R", "(unreferenced)"), false},
      {"a /Length naming a reference", written("5 0 R", "4 0 R"), false},
      {"a /Length naming an object not listed", written("7 0 R", "5"), false},
      {"an entry pointing elsewhere", replaced(entry(4), entry(3)), false},
      {"startxref off the table", replaced("startxref\n", "startxref\n1"), false},
      {"object numbers beyond the file", replaced("\n0 6\n", "\n99990 6\n"), false},
  };
  for (const auto& c : cases) {
    const auto read = load(c.bytes, true);
    const auto by_qpdf = load(c.bytes, false);
    EXPECT_EQ(dump(read), dump(by_qpdf)) << c.name;
    EXPECT_EQ(read && read->table_read_plainly(), c.plainly) << c.name;
  }
  // Leniently, qpdf reads every table.
  const auto lenient = load(plain, true, false);
  ASSERT_TRUE(lenient.has_value());
  EXPECT_FALSE(lenient->table_read_plainly());
}

TEST(PlainObjects, SameValueComparesWholeValues) {
  const auto dictionary = [](std::string key, PdfObject value) {
    PdfDictionary d;
    d.set(std::move(key), std::move(value));
    return PdfObject::dictionary(std::move(d));
  };
  const auto stream = [](std::string data, std::uint64_t offset) {
    PdfStream s;
    s.stored_data = std::make_shared<const std::string>(std::move(data));
    s.data_offset = offset;
    return PdfObject::stream(std::move(s));
  };
  struct Case {
    const char* name;
    PdfObject a;
    PdfObject b;
    bool same;
  };
  const Case cases[] = {
      {"integers", PdfObject::integer(1), PdfObject::integer(1), true},
      {"integer and real", PdfObject::integer(1), PdfObject::real(1), false},
      {"signed zeros", PdfObject::real(0.0), PdfObject::real(-0.0), false},
      {"name and string", PdfObject::name("a"), PdfObject::string("a"), false},
      {"references", PdfObject::reference({1, 0}), PdfObject::reference({1, 1}), false},
      {"nested arrays", PdfObject::array({PdfObject::array({PdfObject::null()})}),
       PdfObject::array({PdfObject::array({PdfObject::null()})}), true},
      {"array lengths", PdfObject::array({PdfObject::null()}), PdfObject::array({}), false},
      {"deep difference", PdfObject::array({dictionary("K", PdfObject::integer(1))}),
       PdfObject::array({dictionary("K", PdfObject::integer(2))}), false},
      {"keys", dictionary("K", PdfObject::null()), dictionary("L", PdfObject::null()), false},
      {"stream data", stream("ab", 5), stream("ab", 5), true},
      {"stream offsets", stream("ab", 5), stream("ab", 6), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_value(c.a, c.b), c.same) << c.name;
    EXPECT_EQ(same_value(c.b, c.a), c.same) << c.name;
  }
}

// The whole corpus reads the same with and without the reader's own parser (and its own
// reading of plain cross-reference tables), strictly and leniently.
TEST(PlainObjects, CorpusReadsTheSameWithAndWithoutThePlainParser) {
  const auto files = test::corpus_pdf_files();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  for (const auto& path : files) {
    const std::string bytes = test_pdf::read_file(path);
    for (const bool strict : {true, false}) {
      const auto plain = load(bytes, true, strict);
      const auto qpdf = load(bytes, false, strict);
      if (!same_load(plain, qpdf)) {
        ASSERT_EQ(dump(plain), dump(qpdf)) << path << " strict " << strict;
      }
    }
  }
}

}  // namespace
}  // namespace vorn::platform
