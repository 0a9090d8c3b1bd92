// Files that carry attachments or document-level scripts, validated end to end.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/rules/expected_failures.hpp"
#include "engine/validation.hpp"
#include "engine/validation_fixture.hpp"
#include "pdf_builder.hpp"

namespace vorn::validation {
namespace {

using P = ValidationProfile;

using Extra = fixtures::FixtureObject;

// A file that conforms to PDF/A-`part` level B as it stands: catalog 1 (with `catalog_entries`),
// pages 2, page 3 (with `page_entries`), XMP 4, content 5, the output intent's profile 6, then
// `extras`.
std::string pdfa_file(std::string_view part, const std::string& catalog_entries = "",
                      const std::string& page_entries = "", const std::vector<Extra>& extras = {}) {
  fixtures::PdfBuilder pdf;
  pdf.header("1.7");
  // The output intent points its /DestOutputProfile at object 6, the ICC stream written below.
  const std::string intent =
      "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) "
      "/DestOutputProfile 6 0 R >>]";
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R " + intent + " " +
                    catalog_entries + " >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R " +
                    page_entries + " >>");
  // The XMP packet claims conformance B of the given part through pdfa_identification, so the part
  // must match the profile being tested.
  pdf.stream(4, "/Type /Metadata /Subtype /XML",
             "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
             "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
             "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
                 testing::pdfa_identification(part, "B") +
                 "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
  // A content stream that only saves and restores the graphics state, so the page draws nothing.
  pdf.stream(5, "", "q Q");
  // An ICC profile header: version 2, a display profile of RGB data.
  std::string profile(128, '\0');
  // In an ICC header, bytes 12 to 23 hold the device class, the data colour space and the
  // connection space, four bytes each; byte 8 holds the major version.
  profile.replace(12, 12, "mntrRGB XYZ ");
  profile[8] = 2;
  // /N 3 matches the three components of the RGB data space set in the header.
  pdf.stream(6, "/N 3", profile);
  pdf.objects(extras);
  // The trailer's two /ID strings are identical.
  pdf.finish_with_table(
      "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
  return pdf.bytes();
}

using Expected = testing::ExpectedFailure;

struct Case {
  const char* name;
  P profile;
  std::string catalog;
  std::string page;
  std::vector<Extra> extras;
  // The failures of the exhaustive run; none: the file conforms, and the lazy run says so.
  std::vector<Expected> expected;
};

std::string_view part_of(P profile) {
  // Only PdfA1b and PdfA2b map to their own parts; every other profile falls to "3", which fits
  // the PdfA3b cases here.
  return profile == P::PdfA1b ? "1" : profile == P::PdfA2b ? "2" : "3";
}

void expect_verdicts(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same bytes feed both runs, so the exhaustive failures and the lazy verdict judge one
    // file.
    const std::string bytes = pdfa_file(part_of(c.profile), c.catalog, c.page, c.extras);
    const auto report =
        validate_bytes_with_mode(bytes, c.profile, SafetyLimits{}, ValidationMode::Exhaustive);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    // A count mismatch returns from expect_verdicts before the indexed loop, so the loop never
    // reads past either vector; any later cases are then skipped.
    ASSERT_EQ(report->failures.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(report->failures[i].rule_id, c.expected[i].rule_id);
      EXPECT_EQ(report->failures[i].message, c.expected[i].message);
      EXPECT_EQ(report->failures[i].object_id, c.expected[i].object_id);
    }
    const auto lazy = validate_bytes_lazy(bytes, c.profile, SafetyLimits{});
    ASSERT_TRUE(lazy.has_value()) << lazy.error().message();
    // The lazy run answers only yes or no, and it must say compliant exactly when the exhaustive
    // run found nothing.
    EXPECT_EQ(lazy->is_compliant, c.expected.empty());
  }
}

// A text file (7) and a filespec that embeds it.
const Extra kText{7, "/Type /EmbeddedFile /Subtype /text#2Fplain", "hello"};
// The same stream with no /Subtype, so it carries no MIME type.
const Extra kUntypedText{7, "/Type /EmbeddedFile", "hello"};
// An attachment with both file names, an /AFRelationship and an /EF entry pointing at stream 7.
const std::string kAttachment =
    "<< /Type /Filespec /F (a.txt) /UF (a.txt) /AFRelationship /Data /EF << /F 7 0 R >> >>";
// The same filespec without /AFRelationship.
const std::string kBareAttachment =
    "<< /Type /Filespec /F (a.txt) /UF (a.txt) /EF << /F 7 0 R >> >>";

TEST(AttachmentsAndScripts, DirectFilespecsAreJudged) {
  // The suffix shared by the PDF/A-2b messages; it starts with a space because the location text
  // comes before it.
  const std::string not_pdfa =
      " embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 document";
  // Under PDF/A-2b a text attachment fails wherever its filespec sits, and the message names the
  // place: the name tree key, the /AF index, or the annotation and page. Under PDF/A-3b the same
  // attachment passes once the catalog's /AF lists it, while a bare one in the name tree fails
  // three separate rules.
  expect_verdicts({
      {"the file alone conforms to PDF/A-2b", P::PdfA2b, "", "", {}, {}},
      {"a text attachment in the name tree fails PDF/A-2b",
       P::PdfA2b,
       "/Names << /EmbeddedFiles << /Names [(a.txt) " + kAttachment + "] >> >>",
       "",
       {kText},
       {{"PDFA2B-EMBEDDED-FILE-PDFA-001", "EmbeddedFiles name tree entry (a.txt)" + not_pdfa}}},
      {"and in the catalog's /AF",
       P::PdfA2b,
       "/AF [" + kAttachment + "]",
       "",
       {kText},
       {{"PDFA2B-EMBEDDED-FILE-PDFA-001", "catalog /AF[0]" + not_pdfa}}},
      {"and as the /FS of a FileAttachment annotation",
       P::PdfA2b,
       "",
       "/Annots [<< /Subtype /FileAttachment /F 4 /Rect [0 0 0 0] /FS " + kAttachment + " >>]",
       {kText},
       {{"PDFA2B-EMBEDDED-FILE-PDFA-001", "annotation 0 on page 1 /FS" + not_pdfa}}},
      {"an associated text attachment conforms to PDF/A-3b",
       P::PdfA3b,
       "/AF [" + kAttachment + "]",
       "",
       {kText},
       {}},
      {"one in the name tree needs an /AF association, a relationship and a MIME type",
       P::PdfA3b,
       "/Names << /EmbeddedFiles << /Names [(a.txt) " + kBareAttachment + "] >> >>",
       "",
       {kUntypedText},
       {{"PDFA3B-EMBEDDED-FILE-MIME-001",
         "EmbeddedFiles name tree entry (a.txt) embedded-file stream /F has no valid MIME "
         "/Subtype"},
        {"PDFA3B-FILE-SPEC-AF-RELATIONSHIP-001",
         "EmbeddedFiles name tree entry (a.txt) associated-file specification is missing "
         "/AFRelationship"},
        {"PDFA3B-FILE-SPEC-ASSOCIATION-001",
         "EmbeddedFiles name tree entry (a.txt) embedded-file specification is not referenced by "
         "an /AF association"}}},
  });
}

TEST(AttachmentsAndScripts, DocumentJavaScriptIsAnAction) {
  // The script tree: a node (8) whose kid (9) holds a script written directly and one by
  // reference (10).
  const std::vector<Extra> tree = {
      {8, "<< /Kids [9 0 R] >>"},
      {9, "<< /Names [(init) << /S /JavaScript /JS (app.alert\\(1\\)) >> (lib) 10 0 R] >>"},
      {10, "<< /S /JavaScript /JS (1) >>"}};
  std::vector<Case> cases;
  for (const P profile : {P::PdfA1b, P::PdfA2b, P::PdfA3b}) {
    // Rule IDs take the tested part's prefix: PDFA1B, PDFA2B or PDFA3B.
    const std::string family = std::string("PDFA") + std::string(part_of(profile)) + "B";
    cases.push_back({"the file alone conforms", profile, "", "", {}, {}});
    // The scripts sit one level down, in the kid of node 8. The single expected failure carries
    // the message of the (init) entry.
    cases.push_back({"a JavaScript name tree fails",
                     profile,
                     "/Names << /JavaScript 8 0 R >>",
                     "",
                     tree,
                     {{family + "-ACTION-TYPE-001",
                       "JavaScript name tree entry (init) has a missing or forbidden /S"}}});
  }
  expect_verdicts(cases);
}

TEST(AttachmentsAndScripts, DocumentJavaScriptIsNoFaultOfPdfUa) {
  // ISO 14289-1 does not forbid JavaScript: the scripts add no failure to those of the file.
  const std::string plain = pdfa_file("2");
  // Here the script tree is written directly in the catalog's /Names, with one entry.
  const std::string scripted =
      pdfa_file("2", "/Names << /JavaScript << /Names [(init) << /S /JavaScript /JS (1) >>] >> >>");
  const auto without =
      validate_bytes_with_mode(plain, P::PdfUa1, SafetyLimits{}, ValidationMode::Exhaustive);
  const auto with =
      validate_bytes_with_mode(scripted, P::PdfUa1, SafetyLimits{}, ValidationMode::Exhaustive);
  ASSERT_TRUE(without.has_value());
  ASSERT_TRUE(with.has_value());
  // The whole vectors must compare equal, order included, so the script adds, removes and reorders
  // nothing.
  EXPECT_EQ(with->failures, without->failures);
}

}  // namespace
}  // namespace vorn::validation
