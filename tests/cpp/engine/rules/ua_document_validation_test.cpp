// The PDF/UA-1 document rules over small files validated end to end.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/rules/expected_failures.hpp"
#include "engine/validation.hpp"
#include "engine/validation_fixture.hpp"
#include "pdf_builder.hpp"
#include "platform/test_pdf.hpp"

namespace vorn::validation {
namespace {

// Layout of a minimal PDF whose defaults pass every PDF/UA-1 file rule; each field is pasted
// verbatim into the bytes, so a case changes one piece of syntax.
struct UaDocument {
  // Version text for the header; one case sets 1.x to break the minor version.
  std::string header = "1.7";
  // The rdf:Description elements of the packet; no /Metadata at all when absent.
  std::optional<std::string> descriptions =
      testing::pdfua_identification("1") + testing::dc_title("Accessible");
  // The dictionary entries of stream 4; dropping /Subtype /XML fails the metadata structure rule.
  std::string metadata_dictionary = "/Type /Metadata /Subtype /XML";
  // Cases replace this whole string, so leaving out /Lang also drops /MarkInfo and
  // /ViewerPreferences unless they are written again.
  std::string catalog_extras =
      "/Lang (en) /MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >>";
  // The dictionary of object 6, replaced whole by the role-map cases.
  std::string struct_tree_root = "<< /Type /StructTreeRoot >>";
};

// Catalog 1, pages 2, page 3, metadata 4, content 5, structure tree root 6.
std::string ua_pdf(const UaDocument& layout) {
  fixtures::PdfBuilder pdf;
  pdf.header(layout.header);
  // The catalog always points to object 6, so every document has a structure tree root.
  std::string catalog =
      "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R " + layout.catalog_extras;
  // The /Metadata entry is written only when there are descriptions, matching the absent stream 4.
  if (layout.descriptions) catalog += " /Metadata 4 0 R";
  pdf.object(1, catalog + " >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R >>");
  if (layout.descriptions) {
    // The descriptions sit inside rdf:RDF between a fixed packet header and trailer.
    pdf.stream(4, layout.metadata_dictionary,
               "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
               "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
               "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">" +
                   *layout.descriptions + "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");
  }
  // A page with a trivial content stream, enough for a complete page tree.
  pdf.stream(5, "", "q Q");
  pdf.object(6, layout.struct_tree_root);
  // The trailer names object 1 as /Root and carries an /ID pair.
  pdf.finish_with_table(
      "/Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
  return pdf.bytes();
}

// Builds from the passing defaults, applies the change, then serializes.
template <typename Change>
std::string ua_pdf_with(Change change) {
  UaDocument layout;
  change(layout);
  return ua_pdf(layout);
}

// Object 4 is the metadata stream written by ua_pdf.
constexpr PdfObjectId kMetadata{4, 0};

using Expected = testing::ExpectedFailure;

// The rules whose facts come from the file, its header and its XMP alone.
const std::set<std::string> kFileRules = {
    "PDFUA1-ID-SCHEMA-001",      "PDFUA1-ID-PART-001",
    "PDFUA1-ID-PART-PREFIX-001", "PDFUA1-ID-AMD-PREFIX-001",
    "PDFUA1-ID-CORR-PREFIX-001", "PDFUA1-HEADER-001",
    "PDFUA1-ENCRYPTION-P-001",   "PDFUA1-METADATA-STRUCTURE-001",
    "PDFUA1-METADATA-TITLE-001", "PDFUA1-METADATA-LANGUAGE-001"};

constexpr auto M = FailureCategory::Metadata;

// The cases copy only rule_id and message from these where the object differs, since the
// comparison reads just rule id, message and object.
const Expected kSchema = {"PDFUA1-ID-SCHEMA-001",
                          "XMP does not contain the PDF/UA Identification schema", kMetadata, M};
const Expected kTitle = {"PDFUA1-METADATA-TITLE-001",
                         "the catalog Metadata stream must contain a dc:title entry", kMetadata, M};

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Expected> expected;  // among kFileRules, in rule id order
};

// Keeping only kFileRules drops viewer-preference, role-map, tagging and font failures, so a case
// lists only file rules even when its change, such as dropping /MarkInfo, breaks others.
std::vector<Expected> file_rule_failures(const std::string& bytes) {
  ValidationOptions options;
  options.profile = ValidationProfile::PdfUa1;
  // The report is tested as a boolean and, on error, gives error().message().
  const auto report = validate_pdf_bytes(bytes, options);
  // EXPECT rather than ASSERT records the error but returns an empty list, which then fails the
  // size check of a case that expects failures.
  EXPECT_TRUE(report) << report.error().message();
  std::vector<Expected> found;
  if (!report) return found;
  for (const ValidationFailure& f : report->failures) {
    // Failures are kept in report order, reduced to the three compared fields.
    if (kFileRules.contains(f.rule_id)) found.push_back({f.rule_id, f.message, f.object_id});
  }
  return found;
}

TEST(UaDocumentValidation, FileRulesEndToEnd) {
  // Reused wherever a case rewrites the descriptions, so the title rule keeps passing.
  const std::string title = testing::dc_title("Accessible");
  // A dc:title with only de and fr alternatives and no x-default, for the language case.
  const std::string foreign_language_title =
      "<rdf:Description rdf:about=\"\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt>"
      "<rdf:li xml:lang=\"de\">Titel</rdf:li><rdf:li "
      "xml:lang=\"fr\">Titre</rdf:li></rdf:Alt></dc:title>"
      "</rdf:Description>";
  // The identification properties written with another prefix bound to the same namespace.
  const auto written_as = [&](std::string_view properties) {
    // The title description is appended after the rewritten one; no schema failure is expected
    // from the other prefix.
    return ua_pdf_with([&](UaDocument& d) {
      d.descriptions =
          "<rdf:Description rdf:about=\"\" xmlns:pdfuaia=\"http://www.aiim.org/pdfua/ns/id/\">" +
          std::string(properties) + "</rdf:Description>" + title;
    });
  };
  // VORN_FIXTURE_DIR gives the fixture directory; the empty check stops the test when the file
  // cannot be read.
  std::string locked =
      test_pdf::read_file(std::string(VORN_FIXTURE_DIR) + "/load/locked-user-password.pdf");
  ASSERT_FALSE(locked.empty());
  std::string locked_without_bit_10 = locked;
  // The trailing space limits the match to the whole value; -4 in two's complement sets every bit
  // but the two lowest, bit 10 included, while 00 sets none, and equal lengths keep the byte
  // offsets recorded in the cross-reference table.
  const auto p = locked_without_bit_10.find("/P -4 ");
  ASSERT_NE(p, std::string::npos);
  locked_without_bit_10.replace(p, 6, "/P 00 ");  // same length: the offsets stay

  // Without a /Metadata entry the metadata failures name no object, unlike cases with stream 4,
  // which name kMetadata. Each list is sorted by rule id: PDFUA1-ID-PART-001 precedes
  // PDFUA1-ID-SCHEMA-001, the prefix failures read AMD, CORR, PART, and the locked file's
  // encryption failure on its object 5 0 comes first because PDFUA1-ENCRYPTION sorts before
  // PDFUA1-ID.
  const std::vector<Case> cases = {
      {"declared document", ua_pdf({}), {}},
      {"no metadata stream",
       ua_pdf_with([](UaDocument& d) { d.descriptions.reset(); }),
       {{"PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration", std::nullopt},
        {kSchema.rule_id, kSchema.message, std::nullopt},
        {"PDFUA1-METADATA-STRUCTURE-001",
         "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and "
         "/Subtype /XML",
         std::nullopt},
        {kTitle.rule_id, kTitle.message, std::nullopt}}},
      {"XMP without identification or title",
       ua_pdf_with([](UaDocument& d) { d.descriptions = testing::pdfa_identification("2", "B"); }),
       {{"PDFUA1-ID-PART-001", "XMP declares PDF/UA part values [], expected exactly one value 1",
         kMetadata},
        kSchema,
        kTitle}},
      {"part 2",
       ua_pdf_with(
           [&](UaDocument& d) { d.descriptions = testing::pdfua_identification("2") + title; }),
       {{"PDFUA1-ID-PART-001",
         "XMP declares PDF/UA part values [\"2\"], expected exactly one value 1", kMetadata}}},
      {"part written as pdfuaia:part",
       written_as("<pdfuaia:part>1</pdfuaia:part>"),
       {{"PDFUA1-ID-PART-PREFIX-001",
         "the PDF/UA identification part property uses a lexical prefix other than pdfuaid",
         kMetadata}}},
      {"amd and corr written with pdfuaia",
       written_as("<pdfuaia:part>1</pdfuaia:part><pdfuaia:amd>2005</pdfuaia:amd><pdfuaia:corr>1</"
                  "pdfuaia:corr>"),
       {{"PDFUA1-ID-AMD-PREFIX-001",
         "the PDF/UA identification amd property uses a lexical prefix other than pdfuaid",
         kMetadata},
        {"PDFUA1-ID-CORR-PREFIX-001",
         "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid",
         kMetadata},
        {"PDFUA1-ID-PART-PREFIX-001",
         "the PDF/UA identification part property uses a lexical prefix other than pdfuaid",
         kMetadata}}},
      {"header with a letter for the minor version",
       ua_pdf_with([](UaDocument& d) { d.header = "1.x"; }),
       {{"PDFUA1-HEADER-001", "the file header must match %PDF-1.n with n between 0 and 7",
         std::nullopt}}},
      {"metadata stream without /Subtype /XML",
       ua_pdf_with([](UaDocument& d) { d.metadata_dictionary = "/Type /Metadata"; }),
       {{"PDFUA1-METADATA-STRUCTURE-001",
         "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and "
         "/Subtype /XML",
         kMetadata}}},
      {"title without x-default, no catalog /Lang",
       ua_pdf_with([&](UaDocument& d) {
         // The title gives no x-default alternative.
         d.descriptions = testing::pdfua_identification("1") + foreign_language_title;
         // This leaves out /Lang, so neither language source is available; the /MarkInfo it also
         // drops is filtered out of the comparison.
         d.catalog_extras = "/ViewerPreferences << /DisplayDocTitle true >>";
       }),
       {{"PDFUA1-METADATA-LANGUAGE-001",
         "natural language for document metadata must be determinable from an x-default language "
         "alternative or "
         "the catalog /Lang",
         kMetadata}}},
      {"locked document, /P with bit 10",
       locked,
       {{"PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration", std::nullopt},
        {kSchema.rule_id, kSchema.message, std::nullopt},
        {"PDFUA1-METADATA-STRUCTURE-001",
         "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and "
         "/Subtype /XML",
         std::nullopt},
        {kTitle.rule_id, kTitle.message, std::nullopt}}},
      {"locked document, /P without bit 10",
       locked_without_bit_10,
       {{"PDFUA1-ENCRYPTION-P-001",
         "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
         PdfObjectId{5, 0}},
        {"PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration", std::nullopt},
        {kSchema.rule_id, kSchema.message, std::nullopt},
        {"PDFUA1-METADATA-STRUCTURE-001",
         "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and "
         "/Subtype /XML",
         std::nullopt},
        {kTitle.rule_id, kTitle.message, std::nullopt}}},
  };
  for (const Case& c : cases) {
    const std::vector<Expected> found = file_rule_failures(c.bytes);
    // Stopping on a size mismatch keeps the index loop within both lists.
    ASSERT_EQ(found.size(), c.expected.size()) << c.name;
    // Field by field, so a mismatch reports which of rule id, message or object differs.
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].rule_id, c.expected[i].rule_id) << c.name;
      EXPECT_EQ(found[i].message, c.expected[i].message) << c.name;
      EXPECT_EQ(found[i].object_id, c.expected[i].object_id) << c.name;
    }
  }
}

TEST(UaDocumentValidation, DisplayDocTitleFalseFailsTheViewerPreferencesRule) {
  // Only /DisplayDocTitle differs from the defaults.
  const std::string bytes = ua_pdf_with([](UaDocument& d) {
    d.catalog_extras =
        "/Lang (en) /MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle false >>";
  });
  ValidationOptions options;
  options.profile = ValidationProfile::PdfUa1;
  const auto report = validate_pdf_bytes(bytes, options);
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_FALSE(report->is_compliant);
  bool found = false;
  for (const ValidationFailure& f : report->failures) {
    // Every failure with this id must carry the message, and found requires at least one.
    if (f.rule_id != "PDFUA1-VIEWER-PREFERENCES-001") continue;
    found = true;
    EXPECT_EQ(f.message,
              "the document catalog ViewerPreferences dictionary must contain boolean "
              "/DisplayDocTitle true");
  }
  EXPECT_TRUE(found);
}

TEST(UaDocumentValidation, RoleMapRulesEndToEnd) {
  // Object 6 is the structure tree root written by ua_pdf.
  constexpr PdfObjectId kRoot{6, 0};
  const Expected cycle = {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001",
                          "the StructTreeRoot RoleMap must not contain a circular mapping", kRoot};
  const Expected unmapped = {
      "PDFUA1-STRUCT-TREE-ROLE-MAP-001",
      "every non-standard structure type must resolve through RoleMap to a standard structure "
      "type",
      kRoot};
  const Expected remap = {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001",
                          "a standard structure type must not be remapped", kRoot};
  struct Case {
    const char* name;
    std::string root;
    std::vector<Expected> expected;  // in rule id order
  };
  // The cycle-only map has no /K and raises only the cycle rule; /S /Chapter in /K without a
  // mapping raises the unmapped rule. In the last case /P and /Span are standard types mapped onto
  // each other, which is both a cycle and a remap.
  const std::vector<Case> cases = {
      {"custom type mapped to a standard one",
       "<< /Type /StructTreeRoot /RoleMap << /Chapter /Sect >> /K [ << /S /Chapter >> ] >>",
       {}},
      {"two custom types mapped onto each other",
       "<< /Type /StructTreeRoot /RoleMap << /Chapter /Book /Book /Chapter >> >>",
       {cycle}},
      {"custom type without a mapping",
       "<< /Type /StructTreeRoot /K [ << /S /Chapter >> ] >>",
       {unmapped}},
      {"standard type remapped", "<< /Type /StructTreeRoot /RoleMap << /P /Span >> >>", {remap}},
      {"all three",
       "<< /Type /StructTreeRoot /RoleMap << /P /Span /Span /P >> /K [ << /S /Chapter >> ] >>",
       {unmapped, cycle, remap}},
  };
  for (const Case& c : cases) {
    ValidationOptions options;
    options.profile = ValidationProfile::PdfUa1;
    const auto report = validate_pdf_bytes(
        ua_pdf_with([&](UaDocument& d) { d.struct_tree_root = c.root; }), options);
    ASSERT_TRUE(report) << report.error().message();
    ValidationFailures role_map;
    for (const ValidationFailure& f : report->failures) {
      // Keeps the role-map failures in report order, which is rule id order: ROLE-MAP-001 sorts
      // before ROLE-MAP-CYCLE-001 because '0' precedes 'C'.
      if (f.rule_id.starts_with("PDFUA1-STRUCT-TREE-ROLE-MAP")) role_map.entries.push_back(f);
    }
    // The check count equals the filtered failures, so the count passed to expect_failures matches
    // the expected list.
    role_map.failed_checks = role_map.entries.size();
    testing::expect_failures(role_map, c.expected, c.expected.size(), c.name);
  }
}

}  // namespace
}  // namespace vorn::validation
