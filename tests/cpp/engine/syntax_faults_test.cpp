// Faults of syntax that no reading takes whole (a string nested deeper than the depth limit, a
// string that never closes), each in the smallest one-page PDF/A file that shows it, beside a
// control that differs only in that construct, validated under every PDF/A profile the fault
// concerns: each answer is the rules it fails, exactly.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/validation.hpp"
#include "pdf_builder.hpp"
#include "validation_fixture.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

// What the one-page file holds besides its catalog (1), page tree (2), page (3), metadata (4)
// and content stream (5).
struct Layout {
  std::string content = "q Q";
  // Objects from 6 on.
  std::vector<fixtures::FixtureObject> objects = {};
  std::string trailer_entries = {};
};

// The file, its XMP declaring the PDF/A part and conformance of `profile`.
std::string pdfa_file(const Layout& layout, P profile) {
  const auto code = std::string(as_str(profile));
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R >>");
  pdf.stream(4, "/Type /Metadata /Subtype /XML",
             "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
                 testing::pdfa_identification(code.substr(0, 1), "B") +
                 "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
  pdf.stream(5, "", layout.content);
  pdf.objects(layout.objects);
  pdf.finish_with_table("/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
                        "<00112233445566778899AABBCCDDEEFF>]" +
                        layout.trailer_entries);
  return pdf.bytes();
}

// The rules a validation fails, without their family ("STRING-LENGTH-001").
std::set<std::string> failed_rules(const std::string& bytes, P profile) {
  const auto report =
      validate_bytes_with_mode(bytes, profile, SafetyLimits{}, ValidationMode::Exhaustive);
  EXPECT_TRUE(report) << report.error().message();
  if (!report) return {"(error)"};
  std::set<std::string> rules;
  for (const auto& failure : report->failures)
    rules.insert(failure.rule_id.substr(failure.rule_id.find('-') + 1));
  EXPECT_EQ(report->is_compliant, rules.empty());
  return rules;
}

struct FaultCase {
  const char* name;
  Layout fault;
  Layout control;
  // Per profile: the rules the fault's file fails, and those the control fails.
  std::vector<std::pair<P, std::pair<std::set<std::string>, std::set<std::string>>>> answers;
};

const std::set<std::string> kNone;
const std::set<std::string> kStringLength = {"STRING-LENGTH-001"};

std::string nested_string(int levels, std::size_t inner) {
  return std::string(levels, '(') + std::string(inner, 'x') + std::string(levels, ')');
}

std::vector<FaultCase> fault_cases() {
  return {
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
      EXPECT_EQ(failed_rules(pdfa_file(c.fault, profile), profile), answer.first);
      EXPECT_EQ(failed_rules(pdfa_file(c.control, profile), profile), answer.second);
    }
  }
}

}  // namespace
}  // namespace vorn::validation
