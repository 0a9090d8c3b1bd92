/*
 * Checks which document-feature lists validate_document_features turns into failures under each
 * PDF/A part, along with the filespec findings it takes from ActionSummary. every_feature puts one
 * finding in every list named in kLists, with base 100, and raises both catalog flags. from
 * rebuilds the expected failure of one list with the same base. Part 1 reports only the two
 * catalog flags, against the catalog object, while parts 2 and 3 report the lists they read.
 */
#include "engine/rules/document_features.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/rules/expected_failures.hpp"

namespace vorn::validation {
namespace {

using Features = DocumentFeatureSummary;
using P = ValidationProfile;
using testing::ExpectedFailure;
using testing::finding;

// file_specs_missing_or_empty_f_or_uf and file_specs_with_embedded_files are filled but appear in
// no expectation, so none of the tested profiles reports them.
const testing::NamedList<Features> kLists[] = {
    {&Features::invalid_page_boundaries, "invalid_page_boundaries"},
    {&Features::pages_with_pres_steps, "pages_with_pres_steps"},
    {&Features::catalog_with_requirements, "catalog_with_requirements"},
    {&Features::catalog_with_alternate_presentations, "catalog_with_alternate_presentations"},
    {&Features::catalog_with_needs_rendering, "catalog_with_needs_rendering"},
    {&Features::permissions_with_invalid_keys, "permissions_with_invalid_keys"},
    {&Features::signature_refs_with_digest_keys, "signature_refs_with_digest_keys"},
    {&Features::acro_forms_with_xfa, "acro_forms_with_xfa"},
    {&Features::embedded_files_with_invalid_mime, "embedded_files_with_invalid_mime"},
    {&Features::embedded_files_not_pdfa, "embedded_files_not_pdfa"},
    {&Features::file_specs_missing_f_or_uf, "file_specs_missing_f_or_uf"},
    {&Features::file_specs_missing_or_empty_f_or_uf, "file_specs_missing_or_empty_f_or_uf"},
    {&Features::file_specs_missing_af_relationship, "file_specs_missing_af_relationship"},
    {&Features::file_specs_not_associated, "file_specs_not_associated"},
    {&Features::file_specs_with_embedded_files, "file_specs_with_embedded_files"},
    {&Features::optional_content_missing_names, "optional_content_missing_names"},
    {&Features::optional_content_duplicate_names, "optional_content_duplicate_names"},
    {&Features::optional_content_invalid_orders, "optional_content_invalid_orders"},
    {&Features::optional_content_as_entries, "optional_content_as_entries"},
};

// The object that the two part 1 catalog failures point at, set as catalog_id.
constexpr PdfObjectId kCatalog{1, 0};

// A catalog with /Names /EmbeddedFiles and /OCProperties, one finding in every list, and a
// filespec without /F and /UF met in an action.
Features every_feature() {
  Features features = testing::every_list_filled<Features>(kLists, 100);
  features.catalog_id = kCatalog;
  // These two flags drive only the part 1 rules; the part 2 and 3 expectations contain nothing
  // from them.
  features.contains_embedded_files_name = true;
  features.contains_optional_content = true;
  return features;
}

ExpectedFailure from(std::string rule_id, std::string_view list) {
  return testing::from_list<Features>(kLists, 100, std::move(rule_id), list);
}

TEST(DocumentFeatureRules, PerPart) {
  // Rules shared by parts 2 and 3. The filespec rule appears twice, once from the feature list and
  // once from the action finding, as separate failures.
  const std::vector<ExpectedFailure> common_2_3 = {
      from("PDFA1B-PAGE-BOUNDARY-001", "invalid_page_boundaries"),
      from("PDFA1B-PRES-STEPS-001", "pages_with_pres_steps"),
      from("PDFA1B-CATALOG-REQUIREMENTS-001", "catalog_with_requirements"),
      from("PDFA1B-ALTERNATE-PRESENTATIONS-001", "catalog_with_alternate_presentations"),
      from("PDFA1B-CATALOG-NEEDS-RENDERING-001", "catalog_with_needs_rendering"),
      from("PDFA1B-PERMS-ENTRIES-001", "permissions_with_invalid_keys"),
      from("PDFA1B-ACROFORM-XFA-001", "acro_forms_with_xfa"),
      from("PDFA1B-OPTIONAL-CONTENT-NAME-001", "optional_content_missing_names"),
      from("PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", "optional_content_duplicate_names"),
      from("PDFA1B-OPTIONAL-CONTENT-ORDER-001", "optional_content_invalid_orders"),
      from("PDFA1B-OPTIONAL-CONTENT-AS-001", "optional_content_as_entries"),
      from("PDFA1B-SIGNATURE-REFERENCE-001", "signature_refs_with_digest_keys"),
      from("PDFA1B-FILE-SPEC-F-AND-UF-001", "file_specs_missing_f_or_uf"),
      {"PDFA1B-FILE-SPEC-F-AND-UF-001", "GoToR action filespec 50 0 lacks /F and /UF",
       PdfObjectId{50, 0}},
  };
  // Part 2 adds the rule that embedded files be PDF/A. Part 3 drops it and adds the MIME type,
  // relationship and association rules instead.
  std::vector<ExpectedFailure> part_2 = common_2_3;
  part_2.push_back(from("PDFA1B-EMBEDDED-FILE-PDFA-001", "embedded_files_not_pdfa"));
  std::vector<ExpectedFailure> part_3 = common_2_3;
  part_3.push_back(from("PDFA1B-EMBEDDED-FILE-MIME-001", "embedded_files_with_invalid_mime"));
  part_3.push_back(
      from("PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001", "file_specs_missing_af_relationship"));
  part_3.push_back(from("PDFA1B-FILE-SPEC-ASSOCIATION-001", "file_specs_not_associated"));
  // Part 1 reads none of the lists, only the two flags, and reports them with fixed messages
  // against the catalog object.
  const std::vector<ExpectedFailure> part_1 = {
      {"PDFA1B-NAMES-EMBEDDED-FILES-001",
       "the catalog Names dictionary contains an EmbeddedFiles entry", kCatalog},
      {"PDFA1B-OPTIONAL-CONTENT-001", "the document catalog contains an OCProperties entry",
       kCatalog},
  };
  struct Case {
    ValidationProfile profile;
    const std::vector<ExpectedFailure>& expected;
  };
  const Case cases[] = {{P::PdfA1b, part_1}, {P::PdfA1a, part_1}, {P::PdfA2b, part_2},
                        {P::PdfA2u, part_2}, {P::PdfA3b, part_3}, {P::PdfA3a, part_3}};
  // The action finding on object 50 0 is shared by every case; under part 1 it adds no failure.
  ActionSummary actions;
  actions.file_specs_missing_f_or_uf = {finding("GoToR action filespec 50 0 lacks /F and /UF", 50)};
  for (const Case& c : cases) {
    ValidationFailures failures;
    validate_document_features(c.profile, every_feature(), actions, failures);
    // Every list holds one finding, so each expected failure is one check.
    testing::expect_failures(failures, c.expected, c.expected.size(), as_str(c.profile));
  }
}

// Without a catalog_id the optional-content failure carries no object. With no other flag or list
// set, it is the only failure and the only check.
TEST(DocumentFeatureRules, CatalogRulesWithoutCatalogObject) {
  Features features;
  features.contains_optional_content = true;
  ValidationFailures failures;
  validate_document_features(P::PdfA1b, features, {}, failures);
  testing::expect_failures(
      failures,
      {{"PDFA1B-OPTIONAL-CONTENT-001", "the document catalog contains an OCProperties entry"}}, 1,
      "no catalog id");
}

}  // namespace
}  // namespace vorn::validation
