#include "engine/rules/ua_document.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/passing_summaries.hpp"

namespace vorn::validation {
namespace {

struct Expected {
  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id;
  FailureCategory category;
};

constexpr PdfObjectId kCatalog{1, 0};
constexpr PdfObjectId kMetadata{2, 0};
constexpr PdfObjectId kStructTreeRoot{3, 0};
constexpr PdfObjectId kEncryptDict{9, 0};
constexpr PdfObjectId kViewerPreferences{8, 0};
constexpr auto M = FailureCategory::Metadata;
constexpr auto K = FailureCategory::Conformance;

const Expected kSchema = {"PDFUA1-ID-SCHEMA-001", "XMP does not contain the PDF/UA Identification schema", kMetadata, M};
const Expected kNoPart = {"PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration", kMetadata, M};
Expected part(const std::string& values) {
  return {"PDFUA1-ID-PART-001", "XMP declares PDF/UA part values " + values + ", expected exactly one value 1",
          kMetadata, M};
}
Expected prefix(const std::string& property, const std::string& word) {
  return {"PDFUA1-ID-" + property + "-PREFIX-001",
          "the PDF/UA identification " + word + " property uses a lexical prefix other than pdfuaid", kMetadata, M};
}
const Expected kHeader = {"PDFUA1-HEADER-001", "the file header must match %PDF-1.n with n between 0 and 7",
                          std::nullopt, K};
const Expected kEncryption = {"PDFUA1-ENCRYPTION-P-001",
                              "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
                              kEncryptDict, K};
const Expected kStream = {
    "PDFUA1-METADATA-STRUCTURE-001",
    "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and /Subtype /XML", kMetadata, M};
const Expected kTitle = {"PDFUA1-METADATA-TITLE-001", "the catalog Metadata stream must contain a dc:title entry",
                         kMetadata, M};
const Expected kLanguage = {"PDFUA1-METADATA-LANGUAGE-001",
                            "natural language for document metadata must be determinable from an x-default language "
                            "alternative or the catalog /Lang",
                            kMetadata, M};
Expected viewer(std::optional<PdfObjectId> object) {
  return {"PDFUA1-VIEWER-PREFERENCES-001",
          "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true", object, K};
}
Expected cycle(std::optional<PdfObjectId> object) {
  return {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", "the StructTreeRoot RoleMap must not contain a circular mapping",
          object, K};
}
Expected unmapped(std::optional<PdfObjectId> object) {
  return {"PDFUA1-STRUCT-TREE-ROLE-MAP-001",
          "every non-standard structure type must resolve through RoleMap to a standard structure type", object, K};
}
Expected remap(std::optional<PdfObjectId> object) {
  return {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", "a standard structure type must not be remapped", object, K};
}

// Every rule of the group in sequence order, all evaluated (no lazy stops), prefixes only with XMP.
void run_all(const RuleContext& c, ValidationFailures& f) {
  validate_ua_identification_schema(c, f);
  validate_ua_identification_part(c, f);
  if (c.document.xmp) {
    validate_ua_part_prefix(c, f);
    validate_ua_amd_prefix(c, f);
    validate_ua_corr_prefix(c, f);
  }
  validate_ua_header(c, f);
  validate_ua_encryption_permissions(c, f);
  validate_ua_metadata_stream(c, f);
  validate_ua_metadata_title(c, f);
  validate_ua_metadata_language(c, f);
  validate_viewer_preferences(c, f);
  validate_role_map(c, f);
}

struct Case {
  const char* name;
  void (*change)(PdfDocument&, InspectionSummary&);
  std::vector<Expected> expected;
};

TEST(UaDocumentRules, EveryRule) {
  const std::vector<Case> cases = {
      {"passing document", [](PdfDocument&, InspectionSummary&) {}, {}},
      {"no XMP, no metadata stream",
       [](PdfDocument& d, InspectionSummary&) {
         d.xmp.reset();
         d.catalog_metadata = CatalogMetadataStream{};
       },
       {kSchema, kNoPart, kStream, kTitle}},
      {"XMP without the identification schema",
       [](PdfDocument& d, InspectionSummary&) {
         d.xmp->pdfua_identification_present = false;
         d.xmp->pdfua_parts.clear();
       },
       {kSchema, part("[]")}},
      {"part 2", [](PdfDocument& d, InspectionSummary&) { d.xmp->pdfua_parts = {"2"}; }, {part("[\"2\"]")}},
      {"part 1 twice", [](PdfDocument& d, InspectionSummary&) { d.xmp->pdfua_parts = {"1", "1"}; },
       {part("[\"1\", \"1\"]")}},
      {"part written +1 reads as the integer 1", [](PdfDocument& d, InspectionSummary&) { d.xmp->pdfua_parts = {"+1"}; },
       {}},
      {"the value 1.0 is no integer", [](PdfDocument& d, InspectionSummary&) { d.xmp->pdfua_parts = {"1.0"}; },
       {part("[\"1.0\"]")}},
      {"prefixes of corr and part, reported part first",
       [](PdfDocument& d, InspectionSummary&) { d.xmp->pdfua_identification_prefix_failed_tests = {5, 3, 7}; },
       {prefix("PART", "part"), prefix("CORR", "corr")}},
      {"amd prefix", [](PdfDocument& d, InspectionSummary&) { d.xmp->pdfua_identification_prefix_failed_tests = {4}; },
       {prefix("AMD", "amd")}},
      {"header beyond 1.7", [](PdfDocument&, InspectionSummary& i) { i.header.has_valid_pdfa23_header = false; },
       {kHeader}},
      {"encrypted, /P without bit 10",
       [](PdfDocument& d, InspectionSummary&) {
         d.encrypted = true;
         d.encryption_permissions = 0xfffffdffULL;
         d.encryption_dictionary_object = kEncryptDict;
       },
       {kEncryption}},
      {"encrypted, /P with bit 10",
       [](PdfDocument& d, InspectionSummary&) {
         d.encrypted = true;
         d.encryption_permissions = 0x200;
         d.encryption_dictionary_object = kEncryptDict;
       },
       {}},
      {"encrypted without /P",
       [](PdfDocument& d, InspectionSummary&) {
         d.encrypted = true;
         d.encryption_dictionary_object = kEncryptDict;
       },
       {kEncryption}},
      {"unencrypted with /P 0", [](PdfDocument& d, InspectionSummary&) { d.encryption_permissions = 0; }, {}},
      {"metadata stream without /Subtype /XML",
       [](PdfDocument& d, InspectionSummary&) { d.catalog_metadata.subtype_is_xml = false; }, {kStream}},
      {"no dc:title", [](PdfDocument& d, InspectionSummary&) { d.xmp->dc_title_present = false; }, {kTitle}},
      {"language alternative without x-default, no catalog /Lang",
       [](PdfDocument& d, InspectionSummary& i) {
         d.xmp->lang_alt_without_x_default = true;
         i.document_features.catalog_contains_lang = false;
       },
       {kLanguage}},
      {"language alternative without x-default, catalog /Lang",
       [](PdfDocument& d, InspectionSummary&) { d.xmp->lang_alt_without_x_default = true; }, {}},
      {"DisplayDocTitle false",
       [](PdfDocument&, InspectionSummary& i) {
         i.document_features.viewer_preferences_object_id = kViewerPreferences;
         i.document_features.display_doc_title = false;
       },
       {viewer(kViewerPreferences)}},
      {"DisplayDocTitle absent",
       [](PdfDocument&, InspectionSummary& i) { i.document_features.display_doc_title.reset(); }, {viewer(kCatalog)}},
      {"no ViewerPreferences",
       [](PdfDocument&, InspectionSummary& i) {
         i.document_features.viewer_preferences_is_dictionary = false;
         i.document_features.display_doc_title.reset();
       },
       {viewer(kCatalog)}},
      {"role map cycle and standard remap",
       [](PdfDocument&, InspectionSummary& i) {
         i.document_features.struct_tree_role_map_has_cycle = true;
         i.document_features.struct_tree_role_map_has_standard_remap = true;
       },
       {cycle(kStructTreeRoot), remap(kStructTreeRoot)}},
      {"unmapped type, no structure tree root id",
       [](PdfDocument&, InspectionSummary& i) {
         i.document_features.struct_tree_has_unmapped_type = true;
         i.document_features.struct_tree_root_object_id.reset();
       },
       {unmapped(kCatalog)}},
      {"unmapped type, neither root nor catalog id",
       [](PdfDocument&, InspectionSummary& i) {
         i.document_features.struct_tree_has_unmapped_type = true;
         i.document_features.struct_tree_root_object_id.reset();
         i.document_features.catalog_id.reset();
       },
       {unmapped(std::nullopt)}},
  };
  for (const Case& c : cases) {
    PdfDocument document = testing::passing_document(ValidationProfile::PdfUa1);
    InspectionSummary inspections = testing::passing_inspections();
    c.change(document, inspections);
    ValidationFailures failures;
    run_all(RuleContext{document, inspections, ValidationProfile::PdfUa1, std::nullopt}, failures);
    ASSERT_EQ(failures.entries.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      const ValidationFailure& actual = failures.entries[i];
      EXPECT_EQ(actual.rule_id, c.expected[i].rule_id) << c.name;
      EXPECT_EQ(actual.message, c.expected[i].message) << c.name;
      EXPECT_EQ(actual.object_id, c.expected[i].object_id) << c.name;
      EXPECT_EQ(actual.category, c.expected[i].category) << c.name;
    }
    EXPECT_EQ(failures.failed_checks, c.expected.size()) << c.name;
  }
}

}  // namespace
}  // namespace vorn::validation
