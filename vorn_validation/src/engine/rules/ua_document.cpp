/*
 * Defines the PDF/UA-1 document rules as rows over RuleContext, reading the parsed document and
 * its inspections. There is the identification schema and part, the three identification prefixes,
 * and the file header. The encryption permissions, the metadata stream, title and language, the
 * viewer preferences, and the role map are also covered. Each validate operation evaluates exactly
 * one row under context.profile, except validate_role_map, which evaluates a table of three, so
 * the calling sequence decides which rules run and in what order. list_ua_document_rules lists the
 * single rows and then the role map table.
 */
#include "engine/rules/ua_document.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/rules/identification_xmp.hpp"
#include "metadata/xmp_numbers.hpp"

namespace vorn::validation {
namespace {

using C = RuleContext;

// 0x200 is 1 << 9, which is bit 10 of the /P value when the bits are counted from 1.
constexpr std::uint64_t kExtractForAccessibility = 0x200;

// Failures name the catalog's metadata stream object; this is absent when the document records
// none.
std::optional<PdfObjectId> metadata_object(const C& c, ValidationProfile) {
  return c.document.xmp_object;
}

// A prefix row fails when the packet records its test.
template <PdfuaPrefixTest Test>
bool prefix_failed(const C& c, ValidationProfile) {
  // Looks up the underlying value of the test in the packet's set of failed PDF/UA prefix tests. A
  // document without XMP passes every prefix row.
  return c.document.xmp && c.document.xmp->pdfua_identification_prefix_failed_tests.contains(
                               std::to_underlying(Test));
}

// The structure tree root names the role map failures; a document without one, its catalog.
std::optional<PdfObjectId> role_map_object(const C& c, ValidationProfile) {
  // Same object choice as the tagging rules: the structure tree root when it has an id, otherwise
  // the catalog.
  const DocumentFeatureSummary& features = c.inspections.document_features;
  return features.structure_tree.root_object_id ? features.structure_tree.root_object_id
                                                : features.catalog_id;
}

const RuleRow<C> kSchemaRow = {
    .id = "PDFUA1-ID-SCHEMA-001",
    .kind = RuleKind::Single,
    .message = "XMP does not contain the PDF/UA Identification schema",
    .category = FailureCategory::Metadata,
    .profiles = kPdfua1,
    .fails =
        [](const C& c, ValidationProfile) {
          // Fails both without XMP and when XMP lacks the PDF/UA identification schema.
          return !c.document.xmp || !c.document.xmp->pdfua_identification_present;
        },
    .object = metadata_object};

// The part must be declared once, as the XMP integer 1. A document without XMP has no list at
// all; XMP without the identification schema has an empty one.
const RuleRow<C> kPartRow = {
    .id = "PDFUA1-ID-PART-001",
    .kind = RuleKind::Written,
    .profiles = kPdfua1,
    .written = [](std::string_view id, const C& c, ValidationProfile profile,
                  ValidationFailures& failures) {
      // Without XMP a null list is passed, which yields the "no pdfuaid:part declaration" message
      // instead of a values list.
      const auto* xmp = c.document.xmp ? &*c.document.xmp : nullptr;
      auto failed = require_single_declared_value(
          xmp != nullptr ? &xmp->pdfua_parts : nullptr,
          [](std::string_view value) {
            // Accepts a value only when xmp_integer_value reads it as 1. Two declarations fail
            // even if both are 1, because exactly one value is required.
            return metadata::xmp_integer_value(value) == std::int32_t{1};
          },
          id, "PDF/UA part", "pdfuaid:part", "one value 1", metadata_object(c, profile));
      // At most one failure is pushed, naming the metadata stream.
      if (failed) failures.push(std::move(*failed));
    }};

const RuleRow<C> kPartPrefixRow = {
    .id = "PDFUA1-ID-PART-PREFIX-001",
    .kind = RuleKind::Single,
    .message = "the PDF/UA identification part property uses a lexical prefix other than pdfuaid",
    .category = FailureCategory::Metadata,
    .profiles = kPdfua1,
    .fails = prefix_failed<PdfuaPrefixTest::Part>,
    .object = metadata_object};

const RuleRow<C> kAmdPrefixRow = {
    .id = "PDFUA1-ID-AMD-PREFIX-001",
    .kind = RuleKind::Single,
    .message = "the PDF/UA identification amd property uses a lexical prefix other than pdfuaid",
    .category = FailureCategory::Metadata,
    .profiles = kPdfua1,
    .fails = prefix_failed<PdfuaPrefixTest::Amd>,
    .object = metadata_object};

const RuleRow<C> kCorrPrefixRow = {
    .id = "PDFUA1-ID-CORR-PREFIX-001",
    .kind = RuleKind::Single,
    .message = "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid",
    .category = FailureCategory::Metadata,
    .profiles = kPdfua1,
    .fails = prefix_failed<PdfuaPrefixTest::Corr>,
    .object = metadata_object};

const RuleRow<C> kHeaderRow = {
    .id = "PDFUA1-HEADER-001",
    .kind = RuleKind::Single,
    .message = "the file header must match %PDF-1.n with n between 0 and 7",
    .profiles = kPdfua1,
    .fails = [](const C& c, ValidationProfile) {
      // Reads only the header inspection's flag; the header bytes are not examined here.
      return !c.inspections.header.has_valid_pdfa23_header;
    }};

const RuleRow<C> kEncryptionRow = {
    .id = "PDFUA1-ENCRYPTION-P-001",
    .kind = RuleKind::Single,
    .message =
        "an encrypted document must contain an encryption-dictionary /P entry with bit 10 set",
    .profiles = kPdfua1,
    .fails =
        [](const C& c, ValidationProfile) {
          // Only encrypted documents are judged, and a missing /P fails. For example, /P 0x204
          // passes because 0x204 & 0x200 is 0x200, while 0x1FC fails because the result is 0.
          const auto& permissions = c.document.encryption_permissions;
          return c.document.encrypted &&
                 (!permissions || (*permissions & kExtractForAccessibility) == 0);
        },
    .object = [](const C& c,
                 ValidationProfile) { return c.document.encryption_dictionary_object; }};

const RuleRow<C> kMetadataStreamRow = {
    .id = "PDFUA1-METADATA-STRUCTURE-001",
    .kind = RuleKind::Single,
    .message =
        "the document catalog Metadata entry must resolve to a stream with /Type /Metadata and "
        "/Subtype /XML",
    .category = FailureCategory::Metadata,
    .profiles = kPdfua1,
    .fails = [](const C& c, ValidationProfile) { return !c.document.catalog_metadata.is_valid(); },
    .object = metadata_object};

const RuleRow<C> kTitleRow = {
    .id = "PDFUA1-METADATA-TITLE-001",
    .kind = RuleKind::Single,
    .message = "the catalog Metadata stream must contain a dc:title entry",
    .category = FailureCategory::Metadata,
    .profiles = kPdfua1,
    .fails = [](const C& c,
                ValidationProfile) { return !c.document.xmp || !c.document.xmp->dc_title_present; },
    .object = metadata_object};

const RuleRow<C> kLanguageRow = {
    .id = "PDFUA1-METADATA-LANGUAGE-001",
    .kind = RuleKind::Single,
    .message =
        "natural language for document metadata must be determinable from an x-default language "
        "alternative "
        "or the catalog /Lang",
    .category = FailureCategory::Metadata,
    .profiles = kPdfua1,
    .fails =
        [](const C& c, ValidationProfile) {
          // Fails only when XMP holds a language alternative without x-default and the catalog has
          // no /Lang. A document without XMP passes.
          return c.document.xmp && c.document.xmp->lang_alt_without_x_default &&
                 !c.inspections.document_features.catalog_contains_lang;
        },
    .object = metadata_object};

const RuleRow<C> kViewerPreferencesRow = {
    .id = "PDFUA1-VIEWER-PREFERENCES-001",
    .kind = RuleKind::Single,
    .message =
        "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle "
        "true",
    .profiles = kPdfua1,
    .fails =
        [](const C& c, ValidationProfile) {
          const DocumentFeatureSummary& features = c.inspections.document_features;
          // Fails when ViewerPreferences is not a dictionary or DisplayDocTitle does not compare
          // equal to true, so a missing entry fails.
          return !features.viewer_preferences_is_dictionary || features.display_doc_title != true;
        },
    .object =
        [](const C& c, ValidationProfile) {
          const DocumentFeatureSummary& features = c.inspections.document_features;
          // Names the ViewerPreferences object when it has an id, otherwise the catalog.
          return features.viewer_preferences_object_id ? features.viewer_preferences_object_id
                                                       : features.catalog_id;
        }};

// The same three RoleMap checks as the level-A tagging rows, under PDF/UA identifiers. Here every
// row, including the standard-remap one, falls back to the catalog.
const RuleRow<C> kRoleMapRows[] = {
    {.id = "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001",
     .kind = RuleKind::Single,
     .message = "the StructTreeRoot RoleMap must not contain a circular mapping",
     .profiles = kPdfua1,
     .fails =
         [](const C& c, ValidationProfile) {
           return c.inspections.document_features.structure_tree.role_map_has_cycle;
         },
     .object = role_map_object},
    {.id = "PDFUA1-STRUCT-TREE-ROLE-MAP-001",
     .kind = RuleKind::Single,
     .message = "every non-standard structure type must resolve through RoleMap to a standard "
                "structure type",
     .profiles = kPdfua1,
     .fails =
         [](const C& c, ValidationProfile) {
           return c.inspections.document_features.structure_tree.has_unmapped_type;
         },
     .object = role_map_object},
    {.id = "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001",
     .kind = RuleKind::Single,
     .message = "a standard structure type must not be remapped",
     .profiles = kPdfua1,
     .fails =
         [](const C& c, ValidationProfile) {
           return c.inspections.document_features.structure_tree.role_map_has_standard_remap;
         },
     .object = role_map_object},
};

}  // namespace

void validate_ua_identification_schema(const RuleContext& context, ValidationFailures& failures) {
  // Uses the sequence's own profile; the row is written for PDF/UA-1 only.
  evaluate_row(kSchemaRow, context, context.profile, failures);
}

void validate_ua_identification_part(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kPartRow, context, context.profile, failures);
}

void validate_ua_part_prefix(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kPartPrefixRow, context, context.profile, failures);
}

void validate_ua_amd_prefix(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kAmdPrefixRow, context, context.profile, failures);
}

void validate_ua_corr_prefix(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kCorrPrefixRow, context, context.profile, failures);
}

void validate_ua_header(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kHeaderRow, context, context.profile, failures);
}

void validate_ua_encryption_permissions(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kEncryptionRow, context, context.profile, failures);
}

void validate_ua_metadata_stream(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kMetadataStreamRow, context, context.profile, failures);
}

void validate_ua_metadata_title(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kTitleRow, context, context.profile, failures);
}

void validate_ua_metadata_language(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kLanguageRow, context, context.profile, failures);
}

void validate_viewer_preferences(const RuleContext& context, ValidationFailures& failures) {
  evaluate_row(kViewerPreferencesRow, context, context.profile, failures);
}

void validate_role_map(const RuleContext& context, ValidationFailures& failures) {
  // The three role map rows are evaluated in table order, and each can fail independently.
  evaluate_rows<C>(kRoleMapRows, context, context.profile, failures);
}

void list_ua_document_rules(RuleCatalogue& catalogue) {
  // The single rows are listed in this order, and then the role map table.
  for (const RuleRow<C>* row :
       {&kSchemaRow, &kPartRow, &kPartPrefixRow, &kAmdPrefixRow, &kCorrPrefixRow, &kHeaderRow,
        &kEncryptionRow, &kMetadataStreamRow, &kTitleRow, &kLanguageRow, &kViewerPreferencesRow})
    list_row(*row, catalogue);
  list_rows(kRoleMapRows, catalogue);
}

}  // namespace vorn::validation
