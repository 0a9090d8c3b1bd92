/*
 * Checks that the annotation, action and form rule groups choose, per PDF/A profile, which summary
 * lists become failures. Each table names a summary's lists so that every_list_filled can put a
 * finding in all of them and from_list can rebuild the expected failure of one list. Both take the
 * same base number: 100 for annotations, 200 for actions. A rule that reads several lists yields
 * one failure, carrying the first finding's message and an object ID only when all its findings
 * share one. The check count given to expect_failures is the number of findings the profile's
 * rules read.
 */
#include "engine/rules/annotations_actions_forms.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/rules/expected_failures.hpp"

namespace vorn::validation {
namespace {

using Annotations = AnnotationSummary;
using Actions = ActionSummary;
using P = ValidationProfile;
using testing::ExpectedFailure;
using testing::finding;

// Every list is filled, yet pages_missing_tabs and trapnet_annotations appear in no expectation
// below, so none of the profiles tested here reports them.
const testing::NamedList<Annotations> kAnnotationLists[] = {
    {&Annotations::invalid_subtypes, "invalid_subtypes"},
    {&Annotations::invalid_subtypes_pdfa2, "invalid_subtypes_pdfa2"},
    {&Annotations::invalid_opacities, "invalid_opacities"},
    {&Annotations::invalid_flags, "invalid_flags"},
    {&Annotations::invalid_flags_pdfa2, "invalid_flags_pdfa2"},
    {&Annotations::missing_flags_pdfa2, "missing_flags_pdfa2"},
    {&Annotations::missing_appearances_pdfa2, "missing_appearances_pdfa2"},
    {&Annotations::color_uses, "color_uses"},
    {&Annotations::invalid_appearance_entries, "invalid_appearance_entries"},
    {&Annotations::invalid_button_appearances, "invalid_button_appearances"},
    {&Annotations::invalid_other_appearances, "invalid_other_appearances"},
    {&Annotations::pages_missing_tabs, "pages_missing_tabs"},
    {&Annotations::trapnet_annotations, "trapnet_annotations"},
};

// file_specs_missing_f_or_uf is filled but expected under no profile: validate_actions leaves it
// to validate_document_features, which reads it from ActionSummary.
const testing::NamedList<Actions> kActionLists[] = {
    {&Actions::invalid_action_types, "invalid_action_types"},
    {&Actions::invalid_action_types_pdfa2, "invalid_action_types_pdfa2"},
    {&Actions::invalid_named_actions, "invalid_named_actions"},
    {&Actions::widgets_with_actions, "widgets_with_actions"},
    {&Actions::widgets_with_additional_actions, "widgets_with_additional_actions"},
    {&Actions::fields_with_additional_actions, "fields_with_additional_actions"},
    {&Actions::catalog_with_additional_actions, "catalog_with_additional_actions"},
    {&Actions::pages_with_additional_actions, "pages_with_additional_actions"},
    {&Actions::file_specs_missing_f_or_uf, "file_specs_missing_f_or_uf"},
};

// Builds the expected failure for rule_id from the finding placed in the named annotation list;
// the base 100 must stay equal to the one passed to every_list_filled.
ExpectedFailure annotation(std::string rule_id, std::string_view list) {
  return testing::from_list<Annotations>(kAnnotationLists, 100, std::move(rule_id), list);
}
// The same for action lists, with the base 200 that ActionRules.PerProfile also passes to
// every_list_filled.
ExpectedFailure action(std::string rule_id, std::string_view list) {
  return testing::from_list<Actions>(kActionLists, 200, std::move(rule_id), list);
}

TEST(AnnotationRules, PerProfileAndOutputColorSpace) {
  const std::vector<ExpectedFailure> pdfa1 = {
      annotation("PDFA1B-ANNOTATION-SUBTYPE-001", "invalid_subtypes"),
      annotation("PDFA1B-ANNOTATION-OPACITY-001", "invalid_opacities"),
      annotation("PDFA1B-ANNOTATION-FLAGS-001", "invalid_flags"),
      annotation("PDFA1B-ANNOTATION-AP-ENTRIES-001", "invalid_appearance_entries"),
      annotation("PDFA1B-WIDGET-BUTTON-APPEARANCE-001", "invalid_button_appearances"),
      annotation("PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", "invalid_other_appearances"),
  };
  // PDF/A-1 adds the colour rule unless the output colour space is "RGB "; as the cases show, both
  // nullopt and "CMYK" make it fail.
  std::vector<ExpectedFailure> pdfa1_colored = pdfa1;
  pdfa1_colored.push_back(annotation("PDFA1B-ANNOTATION-COLOR-001", "color_uses"));
  // Parts 2 and 3 read the _pdfa2 lists instead of the PDF/A-1 ones, add the missing-flags and
  // missing-appearance rules, and drop the opacity and colour rules; the rule IDs keep the PDFA1B
  // prefix.
  const std::vector<ExpectedFailure> pdfa23 = {
      annotation("PDFA1B-ANNOTATION-SUBTYPE-001", "invalid_subtypes_pdfa2"),
      annotation("PDFA1B-ANNOTATION-FLAGS-001", "invalid_flags_pdfa2"),
      annotation("PDFA1B-ANNOTATION-FLAGS-PRESENT-001", "missing_flags_pdfa2"),
      annotation("PDFA1B-ANNOTATION-AP-REQUIRED-001", "missing_appearances_pdfa2"),
      annotation("PDFA1B-ANNOTATION-AP-ENTRIES-001", "invalid_appearance_entries"),
      annotation("PDFA1B-WIDGET-BUTTON-APPEARANCE-001", "invalid_button_appearances"),
      annotation("PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", "invalid_other_appearances"),
  };
  struct Case {
    ValidationProfile profile;
    // A four-character colour space signature; nullopt is labelled "none" in the failure trace.
    std::optional<std::string_view> output_color_space;
    // A reference into one of the vectors above, all of which outlive the loop.
    const std::vector<ExpectedFailure>& expected;
  };
  const Case cases[] = {
      {P::PdfA1b, std::nullopt, pdfa1_colored},
      {P::PdfA1b, "RGB ", pdfa1},
      {P::PdfA1a, "CMYK", pdfa1_colored},
      {P::PdfA2b, std::nullopt, pdfa23},
      {P::PdfA3u, "CMYK", pdfa23},
  };
  for (const Case& c : cases) {
    ValidationFailures failures;
    // Every list holds exactly one finding, so each expected rule fires once and the check count
    // equals the number of expected failures.
    validate_annotations(c.output_color_space, c.profile,
                         testing::every_list_filled<Annotations>(kAnnotationLists, 100), failures);
    testing::expect_failures(
        failures, c.expected, c.expected.size(),
        std::string(as_str(c.profile)) + " " + std::string(c.output_color_space.value_or("none")));
  }
}

TEST(ActionRules, PerProfile) {
  const std::vector<ExpectedFailure> pdfa1 = {
      action("PDFA1B-WIDGET-ACTION-001", "widgets_with_actions"),
      action("PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", "widgets_with_additional_actions"),
      action("PDFA1B-ACTION-TYPE-001", "invalid_action_types"),
      action("PDFA1B-NAMED-ACTION-001", "invalid_named_actions"),
      action("PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", "fields_with_additional_actions"),
      action("PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", "catalog_with_additional_actions"),
  };
  // The two widget lists are joined: the first finding's message, no common object, two checks.
  const std::vector<ExpectedFailure> pdfa23 = {
      {"PDFA1B-WIDGET-ACTION-001", "widgets_with_actions"},
      action("PDFA1B-ACTION-TYPE-001", "invalid_action_types_pdfa2"),
      action("PDFA1B-NAMED-ACTION-001", "invalid_named_actions"),
      action("PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", "fields_with_additional_actions"),
      action("PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", "catalog_with_additional_actions"),
      action("PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", "pages_with_additional_actions"),
  };
  struct Case {
    ValidationProfile profile;
    const std::vector<ExpectedFailure>& expected;
    std::uint64_t checks;
  };
  // PDF/A-1 reads six lists, one check each. Parts 2 and 3 read seven, because both widget lists
  // feed one failure whose message is the list name, as the brace form above shows.
  const Case cases[] = {
      {P::PdfA1b, pdfa1, 6}, {P::PdfA1a, pdfa1, 6}, {P::PdfA2b, pdfa23, 7}, {P::PdfA3a, pdfa23, 7}};
  for (const Case& c : cases) {
    ValidationFailures failures;
    validate_actions(c.profile, testing::every_list_filled<Actions>(kActionLists, 200), failures);
    testing::expect_failures(failures, c.expected, c.checks, as_str(c.profile));
  }
}

// Under part 2 the /AA list alone still fails the widget action rule. With a single finding, the
// failure keeps that finding's object, 9 0.
TEST(ActionRules, WidgetAdditionalActionsAloneUnderPdfa2) {
  Actions actions;
  actions.widgets_with_additional_actions = {finding("widget 9 0 has /AA", 9)};
  ValidationFailures failures;
  validate_actions(P::PdfA2u, actions, failures);
  testing::expect_failures(failures,
                           {{"PDFA1B-WIDGET-ACTION-001", "widget 9 0 has /AA", PdfObjectId{9, 0}}},
                           1, "additional actions only");
}

// validate_forms takes no profile. The two missing-/AP widgets join into one failure with the
// first message and no object, since 9 0 and 10 0 differ; together with the /NeedAppearances
// finding that makes three checks.
TEST(FormRules, NeedAppearancesThenWidgets) {
  FormSummary forms;
  forms.invalid_need_appearances = {finding("AcroForm 4 0 has /NeedAppearances true", 4)};
  forms.widgets_without_appearances = {finding("widget 9 0 has no /AP", 9),
                                       finding("widget 10 0 has no /AP", 10)};
  // This /TU finding adds neither a failure nor a check.
  forms.widgets_missing_tu_or_alt = {finding("widget 9 0 has no /TU", 9)};
  ValidationFailures failures;
  validate_forms(forms, failures);
  testing::expect_failures(failures,
                           {{"PDFA1B-ACROFORM-NEED-APPEARANCES-001",
                             "AcroForm 4 0 has /NeedAppearances true", PdfObjectId{4, 0}},
                            {"PDFA1B-WIDGET-APPEARANCE-001", "widget 9 0 has no /AP"}},
                           3, "forms");
}

}  // namespace
}  // namespace vorn::validation
