/*
 * Runs every PDF/UA-1 document rule over a document and an inspection summary that start out
 * passing. The rules cover identification schema and part, prefixes, header, encryption
 * permissions, metadata stream, title, language, viewer preferences and role map. Each case edits
 * a fresh Inputs and builds a RuleContext for the PdfUa1 profile. It then checks the collected
 * failures and the failed-check count against expectations that carry rule id, message, object and
 * category. The helper functions take the object id as a parameter where the cases show a rule
 * falling back from its own object to the catalog or to none.
 */
#include "engine/rules/ua_document.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/passing_summaries.hpp"
#include "engine/rules/expected_failures.hpp"

namespace vorn::validation {
namespace {

using Expected = testing::ExpectedFailure;

constexpr PdfObjectId kCatalog{1, 0};
constexpr PdfObjectId kMetadata{2, 0};
constexpr PdfObjectId kStructTreeRoot{3, 0};
constexpr PdfObjectId kEncryptDict{9, 0};
constexpr PdfObjectId kViewerPreferences{8, 0};
// M and K are the categories the expectations attach: metadata rules use M, the others K.
constexpr auto M = FailureCategory::Metadata;
constexpr auto K = FailureCategory::Conformance;

const Expected kSchema = {"PDFUA1-ID-SCHEMA-001",
                          "XMP does not contain the PDF/UA Identification schema", kMetadata, M};
const Expected kNoPart = {"PDFUA1-ID-PART-001", "XMP has no pdfuaid:part declaration", kMetadata,
                          M};
// Expects the values as a bracketed list of quoted strings: {"1", "1"} renders as ["1", "1"] and
// an empty list as [].
Expected part(const std::string& values) {
  return {"PDFUA1-ID-PART-001",
          "XMP declares PDF/UA part values " + values + ", expected exactly one value 1", kMetadata,
          M};
}
// property is the upper-case rule-id segment and word the lower-case name in the message, so
// ("AMD", "amd") yields PDFUA1-ID-AMD-PREFIX-001.
Expected prefix(const std::string& property, const std::string& word) {
  return {
      "PDFUA1-ID-" + property + "-PREFIX-001",
      "the PDF/UA identification " + word + " property uses a lexical prefix other than pdfuaid",
      kMetadata, M};
}
// The header rule names no object.
const Expected kHeader = {"PDFUA1-HEADER-001",
                          "the file header must match %PDF-1.n with n between 0 and 7",
                          std::nullopt, K};
const Expected kEncryption = {
    "PDFUA1-ENCRYPTION-P-001",
    "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
    kEncryptDict, K};
const Expected kStream = {"PDFUA1-METADATA-STRUCTURE-001",
                          "the document catalog Metadata entry must resolve to a stream with /Type "
                          "/Metadata and /Subtype /XML",
                          kMetadata, M};
const Expected kTitle = {"PDFUA1-METADATA-TITLE-001",
                         "the catalog Metadata stream must contain a dc:title entry", kMetadata, M};
const Expected kLanguage = {
    "PDFUA1-METADATA-LANGUAGE-001",
    "natural language for document metadata must be determinable from an x-default language "
    "alternative or the catalog /Lang",
    kMetadata, M};
// The object varies: the ViewerPreferences dictionary when it has an id, else the catalog.
Expected viewer(std::optional<PdfObjectId> object) {
  return {"PDFUA1-VIEWER-PREFERENCES-001",
          "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle "
          "true",
          object, K};
}
Expected cycle(std::optional<PdfObjectId> object) {
  return {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001",
          "the StructTreeRoot RoleMap must not contain a circular mapping", object, K};
}
// Root, catalog or no object, depending on which ids the summary has.
Expected unmapped(std::optional<PdfObjectId> object) {
  return {
      "PDFUA1-STRUCT-TREE-ROLE-MAP-001",
      "every non-standard structure type must resolve through RoleMap to a standard structure type",
      object, K};
}
Expected remap(std::optional<PdfObjectId> object) {
  return {"PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001",
          "a standard structure type must not be remapped", object, K};
}

// Every rule of the group in sequence order, all evaluated (no lazy stops), prefixes only with XMP.
void run_all(const RuleContext& c, ValidationFailures& f) {
  validate_ua_identification_schema(c, f);
  validate_ua_identification_part(c, f);
  // The prefix rules need the XMP packet, so a document without XMP gets no prefix failures.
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

// The document and the inspections that a case changes.
struct Inputs {
  // Default member initializers make every Inputs built in the loop start from passing values.
  PdfDocument document = testing::passing_document(ValidationProfile::PdfUa1);
  InspectionSummary inspections = testing::passing_inspections();
};

TEST(UaDocumentRules, EveryRule) {
  const std::vector<testing::RuleCase<Inputs>> cases = {
      {"passing document", [](Inputs&) {}, {}, 0},
      {"no XMP, no metadata stream",
       [](Inputs& in) {
         // Without XMP and with an empty metadata stream, four rules fail; language does not.
         in.document.xmp.reset();
         in.document.catalog_metadata = CatalogMetadataStream{};
       },
       {kSchema, kNoPart, kStream, kTitle},
       4},
      {"XMP without the identification schema",
       [](Inputs& in) {
         // Emptying the part list makes the part rule report [] instead of the no-declaration
         // message that a missing XMP gets.
         in.document.xmp->pdfua_identification_present = false;
         in.document.xmp->pdfua_parts.clear();
       },
       {kSchema, part("[]")},
       2},
      {"part 2", [](Inputs& in) { in.document.xmp->pdfua_parts = {"2"}; }, {part("[\"2\"]")}, 1},
      {"part 1 twice",
       [](Inputs& in) {
         // Exactly one value is required, so a repeated 1 fails; the next cases show parts read as
         // integers, with "+1" passing and "1.0" failing.
         in.document.xmp->pdfua_parts = {"1", "1"};
       },
       {part("[\"1\", \"1\"]")},
       1},
      {"part written +1 reads as the integer 1",
       [](Inputs& in) { in.document.xmp->pdfua_parts = {"+1"}; },
       {},
       0},
      {"the value 1.0 is no integer",
       [](Inputs& in) { in.document.xmp->pdfua_parts = {"1.0"}; },
       {part("[\"1.0\"]")},
       1},
      {"prefixes of corr and part, reported part first",
       [](Inputs& in) {
         // The list order does not decide the report order: part is reported before corr. A single
         // 4, in the next case, yields only the amd failure.
         in.document.xmp->pdfua_identification_prefix_failed_tests = {5, 3, 7};
       },
       {prefix("PART", "part"), prefix("CORR", "corr")},
       2},
      {"amd prefix",
       [](Inputs& in) { in.document.xmp->pdfua_identification_prefix_failed_tests = {4}; },
       {prefix("AMD", "amd")},
       1},
      {"header beyond 1.7",
       [](Inputs& in) { in.inspections.header.has_valid_pdfa23_header = false; },
       {kHeader},
       1},
      {"encrypted, /P without bit 10",
       [](Inputs& in) {
         // 0xfffffdff has every bit set except 0x200, which is bit 10 in the 1-based numbering of
         // /P, so the rule fails on the encryption dictionary.
         in.document.encrypted = true;
         in.document.encryption_permissions = 0xfffffdffULL;
         in.document.encryption_dictionary_object = kEncryptDict;
       },
       {kEncryption},
       1},
      {"encrypted, /P with bit 10",
       [](Inputs& in) {
         in.document.encrypted = true;
         // 0x200 sets only bit 10, and that alone passes.
         in.document.encryption_permissions = 0x200;
         in.document.encryption_dictionary_object = kEncryptDict;
       },
       {},
       0},
      {"encrypted without /P",
       [](Inputs& in) {
         // No /P value is set here, and the rule fails as if bit 10 were clear; the next case
         // shows an unencrypted document passes even with /P 0.
         in.document.encrypted = true;
         in.document.encryption_dictionary_object = kEncryptDict;
       },
       {kEncryption},
       1},
      {"unencrypted with /P 0", [](Inputs& in) { in.document.encryption_permissions = 0; }, {}, 0},
      {"metadata stream without /Subtype /XML",
       [](Inputs& in) { in.document.catalog_metadata.subtype_is_xml = false; },
       {kStream},
       1},
      {"no dc:title", [](Inputs& in) { in.document.xmp->dc_title_present = false; }, {kTitle}, 1},
      {"language alternative without x-default, no catalog /Lang",
       [](Inputs& in) {
         // Language fails only when both sources are missing; the following case keeps the catalog
         // /Lang and passes.
         in.document.xmp->lang_alt_without_x_default = true;
         in.inspections.document_features.catalog_contains_lang = false;
       },
       {kLanguage},
       1},
      {"language alternative without x-default, catalog /Lang",
       [](Inputs& in) { in.document.xmp->lang_alt_without_x_default = true; },
       {},
       0},
      {"DisplayDocTitle false",
       [](Inputs& in) {
         // With a ViewerPreferences object id, the false value is reported on that object.
         in.inspections.document_features.viewer_preferences_object_id = kViewerPreferences;
         in.inspections.document_features.display_doc_title = false;
       },
       {viewer(kViewerPreferences)},
       1},
      {"DisplayDocTitle absent",
       [](Inputs& in) { in.inspections.document_features.display_doc_title.reset(); },
       {viewer(kCatalog)},
       1},
      {"no ViewerPreferences",
       [](Inputs& in) {
         // Whether only /DisplayDocTitle is removed or the dictionary is gone as well, the failure
         // names the catalog.
         in.inspections.document_features.viewer_preferences_is_dictionary = false;
         in.inspections.document_features.display_doc_title.reset();
       },
       {viewer(kCatalog)},
       1},
      {"role map cycle and standard remap",
       [](Inputs& in) {
         // One rule raises both failures, cycle before remap, both on the root.
         in.inspections.document_features.structure_tree.role_map_has_cycle = true;
         in.inspections.document_features.structure_tree.role_map_has_standard_remap = true;
       },
       {cycle(kStructTreeRoot), remap(kStructTreeRoot)},
       2},
      {"unmapped type, no structure tree root id",
       [](Inputs& in) {
         // Without the root id, the unmapped failure falls back to the catalog.
         in.inspections.document_features.structure_tree.has_unmapped_type = true;
         in.inspections.document_features.structure_tree.root_object_id.reset();
       },
       {unmapped(kCatalog)},
       1},
      {"unmapped type, neither root nor catalog id",
       [](Inputs& in) {
         in.inspections.document_features.structure_tree.has_unmapped_type = true;
         in.inspections.document_features.structure_tree.root_object_id.reset();
         // Without the catalog id as well, it names no object.
         in.inspections.document_features.catalog_id.reset();
       },
       {unmapped(std::nullopt)},
       1},
  };
  for (const auto& c : cases) {
    // A new Inputs per case discards the previous case's edits.
    Inputs inputs;
    c.change(inputs);
    ValidationFailures failures;
    run_all(
        RuleContext{inputs.document, inputs.inspections, ValidationProfile::PdfUa1, std::nullopt},
        failures);
    // c.checks is the expected number of failed checks, listed next to each case's failures.
    testing::expect_failures(failures, c.expected, c.checks, c.name);
  }
}

}  // namespace
}  // namespace vorn::validation
