/*
 * Applies the document-level PDF/A feature rules to a DocumentFeatureSummary, plus one
 * file-specification rule read from the ActionSummary. validate_document_features evaluates three
 * constant row sources in a fixed call order, and list_document_feature_rules lists them in that
 * same order. The two Single rows judge a boolean of the summary and point at the catalog object,
 * while every other row reads a findings list.
 */
#include "engine/rules/document_features.hpp"

namespace vorn::validation {
namespace {

using Features = DocumentFeatureSummary;

// The embedded-file rules differ by part.
constexpr ProfileSet kPdfaPart2 =
    profile_set(ValidationProfile::PdfA2b, ValidationProfile::PdfA2a, ValidationProfile::PdfA2u);
// Together with kPdfaPart2, this set is used as a .profiles narrowing in kEmbeddedFileRows, so
// that a row can apply to one part only. Each set holds the b, a and u profiles of its part.
constexpr ProfileSet kPdfaPart3 =
    profile_set(ValidationProfile::PdfA3b, ValidationProfile::PdfA3a, ValidationProfile::PdfA3u);

// Object locator for the Single rows: it returns the catalog id whatever the profile, and nothing
// when the summary holds none.
std::optional<PdfObjectId> catalog(const Features& features, ValidationProfile) {
  return features.catalog_id;
}

// Only the first two rows are Single, each limited to kPdfa1 with its own message and predicate.
// The rest wrap a findings list in pdfa_2_3_only.
const RuleRow<Features> kFeatureRows[] = {
    {.id = "PDFA1B-NAMES-EMBEDDED-FILES-001",
     .kind = RuleKind::Single,
     .message = "the catalog Names dictionary contains an EmbeddedFiles entry",
     .profiles = kPdfa1,
     .fails = [](const Features& f, ValidationProfile) { return f.contains_embedded_files_name; },
     .object = catalog},
    {.id = "PDFA1B-OPTIONAL-CONTENT-001",
     .kind = RuleKind::Single,
     .message = "the document catalog contains an OCProperties entry",
     .profiles = kPdfa1,
     .fails = [](const Features& f, ValidationProfile) { return f.contains_optional_content; },
     .object = catalog},
    {.id = "PDFA1B-PAGE-BOUNDARY-001",
     .findings = pdfa_2_3_only(&Features::invalid_page_boundaries)},
    {.id = "PDFA1B-PRES-STEPS-001", .findings = pdfa_2_3_only(&Features::pages_with_pres_steps)},
    {.id = "PDFA1B-CATALOG-REQUIREMENTS-001",
     .findings = pdfa_2_3_only(&Features::catalog_with_requirements)},
    {.id = "PDFA1B-ALTERNATE-PRESENTATIONS-001",
     .findings = pdfa_2_3_only(&Features::catalog_with_alternate_presentations)},
    {.id = "PDFA1B-CATALOG-NEEDS-RENDERING-001",
     .findings = pdfa_2_3_only(&Features::catalog_with_needs_rendering)},
    {.id = "PDFA1B-PERMS-ENTRIES-001",
     .findings = pdfa_2_3_only(&Features::permissions_with_invalid_keys)},
    {.id = "PDFA1B-ACROFORM-XFA-001", .findings = pdfa_2_3_only(&Features::acro_forms_with_xfa)},
    {.id = "PDFA1B-OPTIONAL-CONTENT-NAME-001",
     .findings = pdfa_2_3_only(&Features::optional_content_missing_names)},
    {.id = "PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001",
     .findings = pdfa_2_3_only(&Features::optional_content_duplicate_names)},
    {.id = "PDFA1B-OPTIONAL-CONTENT-ORDER-001",
     .findings = pdfa_2_3_only(&Features::optional_content_invalid_orders)},
    {.id = "PDFA1B-OPTIONAL-CONTENT-AS-001",
     .findings = pdfa_2_3_only(&Features::optional_content_as_entries)},
    {.id = "PDFA1B-SIGNATURE-REFERENCE-001",
     .findings = pdfa_2_3_only(&Features::signature_refs_with_digest_keys)},
    {.id = "PDFA1B-FILE-SPEC-F-AND-UF-001",
     .findings = pdfa_2_3_only(&Features::file_specs_missing_f_or_uf)},
};

// File specifications met in actions: a second aggregate under the same identifier.
const RuleRow<ActionSummary> kActionFileSpecRow = {
    .id = "PDFA1B-FILE-SPEC-F-AND-UF-001",
    .findings = pdfa_2_3_only(&ActionSummary::file_specs_missing_f_or_uf)};

// Each row sets .profiles on top of pdfa_2_3_only: the first three rows narrow to part 3, and the
// last to part 2.
const RuleRow<Features> kEmbeddedFileRows[] = {
    {.id = "PDFA1B-EMBEDDED-FILE-MIME-001",
     .profiles = kPdfaPart3,
     .findings = pdfa_2_3_only(&Features::embedded_files_with_invalid_mime)},
    {.id = "PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001",
     .profiles = kPdfaPart3,
     .findings = pdfa_2_3_only(&Features::file_specs_missing_af_relationship)},
    {.id = "PDFA1B-FILE-SPEC-ASSOCIATION-001",
     .profiles = kPdfaPart3,
     .findings = pdfa_2_3_only(&Features::file_specs_not_associated)},
    {.id = "PDFA1B-EMBEDDED-FILE-PDFA-001",
     .profiles = kPdfaPart2,
     .findings = pdfa_2_3_only(&Features::embedded_files_not_pdfa)},
};

}  // namespace

// The action row runs between the two feature tables, so its PDFA1B-FILE-SPEC-F-AND-UF-001
// aggregate comes right after the one from kFeatureRows, whose last row carries the same
// identifier.
void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& features,
                                const ActionSummary& actions, ValidationFailures& failures) {
  evaluate_rows<Features>(kFeatureRows, features, profile, failures);
  evaluate_row(kActionFileSpecRow, actions, profile, failures);
  evaluate_rows<Features>(kEmbeddedFileRows, features, profile, failures);
}

// Uses the same order as validate_document_features.
void list_document_feature_rules(RuleCatalogue& catalogue) {
  list_rows(kFeatureRows, catalogue);
  list_row(kActionFileSpecRow, catalogue);
  list_rows(kEmbeddedFileRows, catalogue);
}

}  // namespace vorn::validation
