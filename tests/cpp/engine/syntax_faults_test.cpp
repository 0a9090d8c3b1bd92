// Faults of syntax that no reading takes whole (a string nested deeper than the depth limit, a
// string that never closes, an object qpdf cannot read, data after the end-of-file marker longer
// than where qpdf looks for the table), each in the smallest one-page PDF/A file
// that shows it, beside a control that differs only in that construct, validated under every
// profile the fault concerns: each answer is the rules it fails, exactly, or the parse error that
// names the object the validation needs and the reader could not read.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/validation.hpp"
#include "validation_fixture.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

// The one-page file (validation_fixture.hpp): its page, content stream and objects from 6 on.
using Layout = testing::IdentifiedDocument;

// The file, its XMP declaring the PDF/A part of `profile` (PDF/A-2 for PDF/UA-1) and level B.
std::string pdfa_file(Layout layout, P profile) {
  const std::string part = profile == P::PdfUa1 ? "2" : std::string(as_str(profile)).substr(0, 1);
  layout.descriptions = testing::pdfa_identification(part, "B");
  return testing::identified_pdf(layout);
}

// What a validation answers: the rules it fails, without their family ("STRING-LENGTH-001"), or
// the object that the parse error which ended it names.
struct Answer {
  std::set<std::string> rules;
  std::optional<PdfObjectId> unreadable = std::nullopt;
  friend bool operator==(const Answer&, const Answer&) = default;
};

void PrintTo(const Answer& answer, std::ostream* out) {
  if (answer.unreadable) {
    *out << "object " << answer.unreadable->object_number << " could not be read";
    return;
  }
  for (const auto& rule : answer.rules) *out << rule << " ";
}

Answer answer_of(const std::string& bytes, P profile) {
  const auto report =
      validate_bytes_with_mode(bytes, profile, SafetyLimits{}, ValidationMode::Exhaustive);
  if (!report) {
    const PdfError* error = report.error().pdf_error();
    const auto* cause = error != nullptr ? error->parse_cause() : nullptr;
    const auto* reader = cause != nullptr ? std::get_if<platform::ReaderError>(cause) : nullptr;
    EXPECT_TRUE(reader != nullptr && reader->object) << report.error().message();
    EXPECT_EQ(report.error().kind(), ValidationErrorKind::Parser);
    if (reader == nullptr) return {{"(error)"}};
    return {{}, reader->object};
  }
  Answer answer;
  for (const auto& failure : report->failures)
    answer.rules.insert(failure.rule_id.substr(failure.rule_id.find('-') + 1));
  EXPECT_EQ(report->is_compliant, answer.rules.empty());
  return answer;
}

struct FaultCase {
  const char* name;
  Layout fault;
  Layout control;
  // Per profile: what the fault's file answers, and what the control answers.
  std::vector<std::pair<P, std::pair<Answer, Answer>>> answers;
};

const Answer kNone;
const Answer kStringLength = {{"STRING-LENGTH-001"}};
const Answer kIntegerRange = {{"INTEGER-RANGE-001"}};
const Answer kSyntaxAndLength = {{"INDIRECT-OBJECT-SYNTAX-001", "STRING-LENGTH-001"}};
const Answer kSyntax = {{"INDIRECT-OBJECT-SYNTAX-001"}};
const Answer kPostEof = {{"POST-EOF-DATA-001"}};
// The rules the one-page file fails under PDF/UA-1 whatever its syntax: it is not tagged.
const Answer kUntagged = {{"ID-PART-001", "ID-SCHEMA-001", "METADATA-TITLE-001",
                           "STRUCT-TREE-ROOT-001", "TAGGED-DOCUMENT-001",
                           "VIEWER-PREFERENCES-001"}};
// Text shown in DeviceGray by a glyph procedure that holds an out-of-range integer.
const Answer kGrayText = {{"DEVICE-GRAY-001", "INTEGER-RANGE-001"}};
// And with text shown.
const Answer kUntaggedText = {{"CONTENT-TAGGING-001", "FONT-UNICODE-MAPPING-001", "ID-PART-001",
                               "ID-SCHEMA-001", "METADATA-TITLE-001", "STRUCT-TREE-ROOT-001",
                               "TAGGED-DOCUMENT-001", "TEXT-LANGUAGE-001",
                               "VIEWER-PREFERENCES-001"}};
Answer unreadable(std::uint32_t object) { return {{}, PdfObjectId{object, 0}}; }

// A Type 3 font (6) of one glyph, "a", drawn by the stream 7 with `glyph` after its d0; the page
// shows that glyph, in the initial colour (DeviceGray without an output intent).
Layout type3_page(const std::string& widths, const std::string& glyph) {
  return {.content = "BT /F1 1 Tf (a) Tj ET",
          .page_entries = "/Resources << /Font << /F1 6 0 R >> >>",
          .objects = {{6, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] "
                          "/FontMatrix [1 0 0 1 0 0] /CharProcs << /a 7 0 R >> "
                          "/Encoding << /Differences [97 /a] >> /FirstChar 97 /LastChar 97 "
                          "/Widths " + widths + " /Resources << >> >>"},
                      {7, "", "1 0 d0 " + glyph}}};
}

std::string nested_string(int levels, std::size_t inner) {
  return std::string(levels, '(') + std::string(inner, 'x') + std::string(levels, ')');
}

// `size` bytes of data after the end of the file, in lines of text.
std::string trailing_data(std::size_t size) {
  std::string data;
  while (data.size() < size) data += "appended after the end of the file\n";
  return data.substr(0, size);
}

std::vector<FaultCase> fault_cases() {
  return {
      // The same data after the end-of-file marker gets the same answer, whatever its length:
      // 2,000 bytes (and 11 KB, as public examples have) hide the table from where qpdf looks.
      {"DataAfterTheEndOfFile",
       {.after_eof = trailing_data(2000)},
       {.after_eof = trailing_data(500)},
       {{P::PdfA1b, {kPostEof, kPostEof}},
        {P::PdfA2b, {kPostEof, kPostEof}},
        {P::PdfUa1, {kUntagged, kUntagged}}}},
      {"ElevenKilobytesAfterTheEndOfFile",
       {.after_eof = trailing_data(11000)},
       {.after_eof = trailing_data(500)},
       {{P::PdfA2b, {kPostEof, kPostEof}}}},
      // 257 levels around 65,536 bytes are 66,048 bytes as read (the outer pair is no part of
      // the string); 256 levels, 66,046: both break both limits, however deep the nesting.
      {"StringNestedPastTheDepthLimit",
       {.objects = {{6, "<< /Remark " + nested_string(257, 65536) + " >>"}},
        .trailer_entries = " /Info 6 0 R"},
       {.objects = {{6, "<< /Remark " + nested_string(256, 65536) + " >>"}},
        .trailer_entries = " /Info 6 0 R"},
       {{P::PdfA1b, {kStringLength, kStringLength}},
        {P::PdfA2b, {kStringLength, kStringLength}},
        {P::PdfA3b, {kStringLength, kStringLength}}}},
      // The only page holds a value qpdf cannot read (an integer beyond 64 bits): the page is
      // lost to the reader, so no check could see it; the raw judgement of the object finds the
      // integer all the same.
      {"PageTheReaderCannotRead",
       {.page_entries = "/Foo [--1 99999999999999999999]"},
       {.page_entries = "/Foo [1 99]"},
       {{P::PdfA1b, {unreadable(3), kNone}},
        {P::PdfA2b, {unreadable(3), kNone}},
        {P::PdfUa1, {unreadable(3), kUntagged}}}},
      // The same in a Type 3 font's /Widths would hide its glyph procedure, whose out-of-range
      // integer fails the control.
      {"FontTheReaderCannotRead",
       type3_page("[--1 99999999999999999999]", "4294967296 0 m"),
       type3_page("[1]", "4294967296 0 m"),
       {{P::PdfA1b, {unreadable(6), kGrayText}},
        {P::PdfA2b, {unreadable(6), kGrayText}},
        {P::PdfUa1, {unreadable(6), kUntaggedText}}}},
      // An object no check needs is judged as written, whether the reader can read it or not.
      {"UnneededObjectTheReaderCannotRead",
       {.objects = {{6, "[--1 99999999999999999999]"}}},
       {.objects = {{6, "[1 99999999999999999999]"}}},
       {{P::PdfA1b, {kIntegerRange, kIntegerRange}},
        {P::PdfA2b, {kIntegerRange, kIntegerRange}},
        {P::PdfUa1, {kUntagged, kUntagged}}}},
      // A string that never closes runs to the end of the file, over the object's "endobj" and
      // the cross-reference table and trailer: 40,000 bytes and more as read, which break the
      // PDF/A-2/3 limit, in an object without "endobj". Where it is the Info dictionary the
      // reader cannot read it, and the summary needs it.
      {"UnneededStringThatNeverCloses",
       {.objects = {{6, "<< /Remark " + std::string(40000, '(') + "x"}}},
       {.objects = {{6, "<< /Remark " + nested_string(40000, 1) + " >>"}}},
       {{P::PdfA1b, {kSyntax, kStringLength}},
        {P::PdfA2b, {kSyntaxAndLength, kStringLength}},
        {P::PdfA3b, {kSyntaxAndLength, kStringLength}}}},
      {"InfoStringThatNeverCloses",
       {.objects = {{6, "<< /Remark " + std::string(40000, '(') + "x"}},
        .trailer_entries = " /Info 6 0 R"},
       {.objects = {{6, "<< /Remark " + nested_string(40000, 1) + " >>"}},
        .trailer_entries = " /Info 6 0 R"},
       {{P::PdfA1b, {unreadable(6), kStringLength}},
        {P::PdfA2b, {unreadable(6), kStringLength}},
        {P::PdfUa1, {unreadable(6), kUntagged}}}},
      // A content stream's string that never closes weighs what it read to the stream's end:
      // 40,000 bytes, past the PDF/A-2/3 limit only; closed, it is 79,999 bytes.
      {"ContentStringThatNeverCloses",
       {.content = "q " + std::string(40000, '(') + "x"},
       {.content = "q " + nested_string(40000, 1)},
       {{P::PdfA1b, {kNone, kStringLength}},
        {P::PdfA2b, {kStringLength, kStringLength}},
        {P::PdfA3b, {kStringLength, kStringLength}}}},
  };
}

TEST(SyntaxFaults, FailTheRulesTheyBreak) {
  for (const auto& c : fault_cases()) {
    for (const auto& [profile, answer] : c.answers) {
      SCOPED_TRACE(std::string(c.name) + " under " + std::string(as_str(profile)));
      EXPECT_EQ(answer_of(pdfa_file(c.fault, profile), profile), answer.first);
      EXPECT_EQ(answer_of(pdfa_file(c.control, profile), profile), answer.second);
    }
  }
}

}  // namespace
}  // namespace vorn::validation
