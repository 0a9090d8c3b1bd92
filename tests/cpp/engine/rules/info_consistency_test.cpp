/*
 * Tests the PDF/A-1b check that Info dictionary text and date entries agree with the XMP packet,
 * first through a table and then end to end. The Table test copies a passing PDF/A-1b document for
 * each case, sets its Info object id, applies one change and compares the ordered failures that
 * validate_info_consistency reports. The EndToEnd test builds a small PDF with disagreeing Info
 * and XMP values and runs the full validator under PDF/A-1b. It then runs the same file marked as
 * part 2 under PdfA2b and expects none of these rules.
 */
#include "engine/rules/info_consistency.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engine/passing_summaries.hpp"
#include "engine/validation.hpp"
#include "pdf_builder.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

// Rule id and message pair; the operator== and PrintTo below let EXPECT_EQ compare whole vectors
// of these and print a readable diff when they differ.
struct Expected {
  std::string rule_id;
  std::string message;
};
bool operator==(const Expected& a, const Expected& b) {
  return a.rule_id == b.rule_id && a.message == b.message;
}
void PrintTo(const Expected& e, std::ostream* os) { *os << e.rule_id << ": " << e.message; }

// Set as document.info_object in every table case; evaluate requires every reported failure to
// carry this id.
constexpr PdfObjectId kInfo{9, 0};

// Runs only the info consistency rule on an empty failure set and returns the entries in the order
// the rule appended them, so order matters in comparisons.
std::vector<Expected> evaluate(const PdfDocument& document) {
  ValidationFailures failures;
  validate_info_consistency(document, failures);
  std::vector<Expected> found;
  for (const auto& entry : failures.entries) {
    EXPECT_EQ(entry.category, FailureCategory::Metadata);
    EXPECT_EQ(entry.object_id, kInfo);
    found.push_back({entry.rule_id, entry.message});
  }
  // Each failing check must add exactly one entry, so the failed count equals the number of
  // entries collected.
  EXPECT_EQ(failures.failed_checks, found.size());
  return found;
}

// With no Info values and no matching XMP values, the passing document produces no failures; each
// case adds just the values it needs.
TEST(InfoConsistencyRules, Table) {
  struct Case {
    const char* name;
    void (*change)(PdfDocument&);
    std::vector<Expected> expected;
  };
  const std::vector<Case> cases = {
      {"no Info entries", [](PdfDocument& d) { d.xmp->title_x_default = {"other"}; }, {}},
      {"equal titles",
       [](PdfDocument& d) {
         d.info.values["Title"] = "Report";
         d.xmp->title_x_default = {"Report"};
       },
       {}},
      {"a trailing blank on one side",
       [](PdfDocument& d) {
         // The trailing blank makes the values differ, so the comparison does not trim whitespace.
         d.info.values["Title"] = "Report ";
         d.xmp->title_x_default = {"Report"};
       },
       {{"PDFA1B-INFO-TITLE-001",
         "Info Title \"Report \" is not equivalent to dc:title['x-default'] [\"Report\"]"}}},
      {"title without XMP counterpart",
       [](PdfDocument& d) {
         d.info.values["Title"] = "T";
         // An Info value with an empty XMP list still fails, and the message prints the empty list
         // as [].
         d.xmp->title_x_default.clear();
       },
       {{"PDFA1B-INFO-TITLE-001",
         "Info Title \"T\" is not equivalent to dc:title['x-default'] []"}}},
      {"one value twice",
       [](PdfDocument& d) {
         d.info.values["Producer"] = "P";
         // Two XMP values, both equal to the Info value, still fail, so the XMP side must hold a
         // single equal value.
         d.xmp->producers = {"P", "P"};
       },
       {{"PDFA1B-INFO-PRODUCER-001",
         "Info Producer \"P\" is not equivalent to pdf:Producer [\"P\", \"P\"]"}}},
      {"every text field disagreeing, in order, the author between title and subject",
       [](PdfDocument& d) {
         // Keys are inserted in reverse, yet failures come out as title, author, subject,
         // keywords, creator, producer, so the rule fixes its own order; the author message shows
         // Some([]) because the XMP is present but holds no creators.
         for (const char* key : {"Producer", "Creator", "Keywords", "Subject", "Author", "Title"})
           d.info.values[key] = "i";
       },
       {{"PDFA1B-INFO-TITLE-001", "Info Title \"i\" is not equivalent to dc:title['x-default'] []"},
        {"PDFA1B-INFO-AUTHOR-001",
         "Info Author \"i\" does not equal the sole dc:creator entry Some([])"},
        {"PDFA1B-INFO-SUBJECT-001",
         "Info Subject \"i\" is not equivalent to dc:description['x-default'] []"},
        {"PDFA1B-INFO-KEYWORDS-001", "Info Keywords \"i\" is not equivalent to pdf:Keywords []"},
        {"PDFA1B-INFO-CREATOR-001", "Info Creator \"i\" is not equivalent to xmp:CreatorTool []"},
        {"PDFA1B-INFO-PRODUCER-001", "Info Producer \"i\" is not equivalent to pdf:Producer []"}}},
      {"author equal to the sole creator",
       [](PdfDocument& d) {
         d.info.values["Author"] = "Ann";
         d.xmp->creators = {"Ann"};
         // One creator container holding one equal entry is the only author form that passes.
         d.xmp->creator_container_count = 1;
       },
       {}},
      {"author equal to the first of two creators",
       [](PdfDocument& d) {
         d.info.values["Author"] = "Ann";
         d.xmp->creators = {"Ann", "Bob"};
         // The first entry matching is not enough; two entries in the container fail.
         d.xmp->creator_container_count = 1;
       },
       {{"PDFA1B-INFO-AUTHOR-001",
         "Info Author \"Ann\" does not equal the sole dc:creator entry Some([\"Ann\", \"Bob\"])"}}},
      {"author and two creator containers of one entry each",
       [](PdfDocument& d) {
         d.info.values["Author"] = "Ann";
         d.xmp->creators = {"Ann"};
         // Two containers fail even though the single listed entry equals the author.
         d.xmp->creator_container_count = 2;
       },
       {{"PDFA1B-INFO-AUTHOR-001",
         "Info Author \"Ann\" does not equal the sole dc:creator entry Some([\"Ann\"])"}}},
      {"no XMP: text fields fail, the author shows None, dates are not evaluated",
       [](PdfDocument& d) {
         // Without an XMP packet the author message prints None and keyword text fails against [],
         // while the CreationDate produces no failure because dates are skipped.
         d.xmp.reset();
         d.info.values["Author"] = "Ann";
         d.info.values["Keywords"] = "k";
         d.info.values["CreationDate"] = "D:2020";
       },
       {{"PDFA1B-INFO-AUTHOR-001",
         "Info Author \"Ann\" does not equal the sole dc:creator entry None"},
        {"PDFA1B-INFO-KEYWORDS-001", "Info Keywords \"k\" is not equivalent to pdf:Keywords []"}}},
      {"the same instant in two time zones",
       [](PdfDocument& d) {
         // 03:04:05 at +01'00' is 02:04:05Z, the same instant as the XMP value, so dates compare
         // as instants rather than as text.
         d.info.values["CreationDate"] = "D:20200102030405+01'00'";
         d.xmp->create_dates = {"2020-01-02T02:04:05Z"};
       },
       {}},
      {"dates one minute apart",
       [](PdfDocument& d) {
         // The creation dates are one minute apart and fail; the modification dates are equal and
         // pass, so each date key is judged on its own.
         d.info.values["CreationDate"] = "D:20200102030405Z";
         d.info.values["ModDate"] = "D:20200102030405Z";
         d.xmp->create_dates = {"2020-01-02T03:05:05Z"};
         d.xmp->modify_dates = {"2020-01-02T03:04:05Z"};
       },
       {{"PDFA1B-INFO-CREATIONDATE-001",
         "Info CreationDate \"D:20200102030405Z\" is not equivalent to xmp:CreateDate "
         "[\"2020-01-02T03:05:05Z\"]"}}},
      {"an Info date that does not parse",
       [](PdfDocument& d) {
         // An Info date that cannot be parsed is reported as not equivalent rather than skipped.
         d.info.values["ModDate"] = "yesterday";
         d.xmp->modify_dates = {"2020-01-02"};
       },
       {{"PDFA1B-INFO-MODDATE-001",
         "Info ModDate \"yesterday\" is not equivalent to xmp:ModifyDate [\"2020-01-02\"]"}}},
      {"no xmp:CreateDate: not evaluated",
       [](PdfDocument& d) { d.info.values["CreationDate"] = "D:2020"; },
       {}},
      {"an xmp:ModifyDate already reported as an invalid date: not evaluated",
       [](PdfDocument& d) {
         // Listing the XMP ModifyDate among invalid predefined value types makes this rule skip
         // the date, so "never" causes no second failure here.
         d.info.values["ModDate"] = "D:2020";
         d.xmp->modify_dates = {"never"};
         d.xmp->invalid_predefined_xmp_value_types = {
             "{http://ns.adobe.com/xap/1.0/}ModifyDate (date)"};
       },
       {}},
  };
  // A fresh passing document per case keeps changes from leaking between cases; the Info id is set
  // before the change so that cases that drop the XMP still keep it.
  for (const Case& c : cases) {
    PdfDocument document = testing::passing_document(P::PdfA1b);
    document.info_object = kInfo;
    c.change(document);
    EXPECT_EQ(evaluate(document), c.expected) << c.name;
  }
}

// A one-page PDF/A-1b file whose Info dictionary (object 6) holds `info` and whose packet
// declares the part and conformance and holds `properties` (xmp, pdf and dc prefixes bound).
std::string pdf_with_info(std::string_view part, std::string_view info,
                          std::string_view properties) {
  // Objects 1 to 4 hold the catalog, page tree, page and metadata stream; object 5 is not written
  // and Info is object 6.
  fixtures::PdfBuilder pdf;
  pdf.header("1.4");
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>");
  // The part value is spliced into pdfaid:part, so the caller picks which PDF/A part the packet
  // declares.
  pdf.stream(
      4, "/Type /Metadata /Subtype /XML",
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta "
      "xmlns:x=\"adobe:ns:meta/\">"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
      "rdf:about=\"\""
      " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\""
      " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><pdfaid:part>" +
          std::string(part) + "</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>" +
          std::string(properties) +
          "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
  // The caller's info text becomes the body of the Info dictionary.
  pdf.object(6, "<< " + std::string(info) + " >>");
  // The trailer's /Info 6 0 R ties object 6 to the document, which is why EndToEnd expects
  // failures on object 6.
  pdf.finish_with_table(
      "/Root 1 0 R /Info 6 0 R /ID [<00112233445566778899AABBCCDDEEFF> "
      "<00112233445566778899AABBCCDDEEFF>]");
  return pdf.bytes();
}

// Every text field differs only in case or wording, the XMP creator is Bob, CreationDate differs
// by a year and ModDate by one second, so all eight checks should fail.
TEST(InfoConsistencyRules, EndToEnd) {
  const std::string info =
      "/Title (Info title) /Author (Ann) /Subject (S) /Keywords (K) /Creator (C) /Producer (P) "
      "/CreationDate (D:20200102030405Z) /ModDate (D:20200102030405Z)";
  const std::string xmp =
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">XMP title</rdf:li></rdf:Alt></dc:title>"
      "<dc:creator><rdf:Seq><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
      "<dc:description><rdf:Alt><rdf:li "
      "xml:lang=\"x-default\">s</rdf:li></rdf:Alt></dc:description>"
      "<pdf:Keywords>k</pdf:Keywords><xmp:CreatorTool>c</xmp:CreatorTool><pdf:Producer>p</"
      "pdf:Producer>"
      "<xmp:CreateDate>2021-01-02T03:04:05Z</xmp:CreateDate><xmp:ModifyDate>2020-01-02T03:04:06Z</"
      "xmp:ModifyDate>";
  // Listed in alphabetical rule id order, unlike the order in the Table test, so the full report
  // orders these entries by rule id.
  const std::vector<Expected> expected = {
      {"PDFA1B-INFO-AUTHOR-001",
       "Info Author \"Ann\" does not equal the sole dc:creator entry Some([\"Bob\"])"},
      {"PDFA1B-INFO-CREATIONDATE-001",
       "Info CreationDate \"D:20200102030405Z\" is not equivalent to xmp:CreateDate "
       "[\"2021-01-02T03:04:05Z\"]"},
      {"PDFA1B-INFO-CREATOR-001",
       "Info Creator \"C\" is not equivalent to xmp:CreatorTool [\"c\"]"},
      {"PDFA1B-INFO-KEYWORDS-001", "Info Keywords \"K\" is not equivalent to pdf:Keywords [\"k\"]"},
      {"PDFA1B-INFO-MODDATE-001",
       "Info ModDate \"D:20200102030405Z\" is not equivalent to xmp:ModifyDate "
       "[\"2020-01-02T03:04:06Z\"]"},
      {"PDFA1B-INFO-PRODUCER-001", "Info Producer \"P\" is not equivalent to pdf:Producer [\"p\"]"},
      {"PDFA1B-INFO-SUBJECT-001",
       "Info Subject \"S\" is not equivalent to dc:description['x-default'] [\"s\"]"},
      {"PDFA1B-INFO-TITLE-001",
       "Info Title \"Info title\" is not equivalent to dc:title['x-default'] [\"XMP title\"]"},
  };
  const auto report = validate_pdf_bytes(pdf_with_info("1", info, xmp),
                                         ValidationOptions{.profile = P::PdfA1b, .limits = {}});
  ASSERT_TRUE(report);
  std::vector<Expected> found;
  for (const auto& entry : report->failures) {
    // Other rules may also fail this small file; only the Info consistency entries are compared.
    if (!entry.rule_id.starts_with("PDFA1B-INFO-")) continue;
    EXPECT_EQ(entry.object_id, (PdfObjectId{6, 0})) << entry.rule_id;
    found.push_back({entry.rule_id, entry.message});
  }
  EXPECT_EQ(found, expected);

  // PDF/A-2 profiles never evaluate these rules.
  const auto later = validate_pdf_bytes(pdf_with_info("2", info, xmp),
                                        ValidationOptions{.profile = P::PdfA2b, .limits = {}});
  // The part 2 file under PdfA2b must validate and report no rule id containing "-INFO-".
  ASSERT_TRUE(later);
  EXPECT_FALSE(std::ranges::any_of(later->failures, [](const ValidationFailure& f) {
    return f.rule_id.find("-INFO-") != std::string::npos;
  }));
}

}  // namespace
}  // namespace vorn::validation
