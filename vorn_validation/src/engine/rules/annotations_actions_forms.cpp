/*
 * Turns the annotation, action and form summaries that were gathered earlier into PDF/A rule
 * failures. Each validate function passes a constant RuleRow table, the summary and the profile to
 * evaluate_rows or evaluate_row, which append to the caller's ValidationFailures.
 * list_annotation_action_form_rules passes the same tables to list_rows and list_row, so the
 * catalogue names the rules that these functions evaluate. The tables are the only state and are
 * never modified, so the functions can be called in any order.
 */
#include "engine/rules/annotations_actions_forms.hpp"

namespace vorn::validation {
namespace {

using Annotations = AnnotationSummary;
using Actions = ActionSummary;
using Forms = FormSummary;

// Rows built with by_pdfa_part name two lists of the summary, the second with the _pdfa2 suffix.
// The other rows name one list and differ only in the helper that wraps it.
const RuleRow<Annotations> kAnnotationRows[] = {
    {.id = "PDFA1B-ANNOTATION-SUBTYPE-001",
     .findings =
         by_pdfa_part(&Annotations::invalid_subtypes, &Annotations::invalid_subtypes_pdfa2)},
    {.id = "PDFA1B-ANNOTATION-OPACITY-001",
     .findings = pdfa_1_only(&Annotations::invalid_opacities)},
    {.id = "PDFA1B-ANNOTATION-FLAGS-001",
     .findings = by_pdfa_part(&Annotations::invalid_flags, &Annotations::invalid_flags_pdfa2)},
    {.id = "PDFA1B-ANNOTATION-FLAGS-PRESENT-001",
     .findings = pdfa_2_3_only(&Annotations::missing_flags_pdfa2)},
    {.id = "PDFA1B-ANNOTATION-AP-REQUIRED-001",
     .findings = pdfa_2_3_only(&Annotations::missing_appearances_pdfa2)},
    {.id = "PDFA1B-ANNOTATION-AP-ENTRIES-001",
     .findings = every_pdfa(&Annotations::invalid_appearance_entries)},
    {.id = "PDFA1B-WIDGET-BUTTON-APPEARANCE-001",
     .findings = every_pdfa(&Annotations::invalid_button_appearances)},
    {.id = "PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001",
     .findings = every_pdfa(&Annotations::invalid_other_appearances)},
};

// Evaluated unless the PDF/A output colour space is RGB.
const RuleRow<Annotations> kAnnotationColorRow = {
    .id = "PDFA1B-ANNOTATION-COLOR-001", .findings = pdfa_1_only(&Annotations::color_uses)};

// PDF/A-1 reports widget actions and widget additional actions apart; PDF/A-2/3 join them under
// the action identifier, in that order.
const RuleRow<Actions> kActionRows[] = {
    {.id = "PDFA1B-WIDGET-ACTION-001", .findings = pdfa_1_only(&Actions::widgets_with_actions)},
    {.id = "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001",
     .findings = pdfa_1_only(&Actions::widgets_with_additional_actions)},
    {.id = "PDFA1B-WIDGET-ACTION-001",
     .kind = RuleKind::Written,
     .profiles = kPdfa23,
     .written = [](std::string_view id, const Actions& actions, ValidationProfile,
                   ValidationFailures& failures) {
       // This row has the same identifier as the first row of the table, but it is Written with
       // its own lambda. That lets it join the two widget lists and aggregate them once, where the
       // first two rows read each list as a separate findings list.
       aggregate_failures(
           joined_findings(actions.widgets_with_actions, actions.widgets_with_additional_actions),
           id, failures);
     }},
    {.id = "PDFA1B-ACTION-TYPE-001",
     .findings =
         by_pdfa_part(&Actions::invalid_action_types, &Actions::invalid_action_types_pdfa2)},
    {.id = "PDFA1B-NAMED-ACTION-001", .findings = every_pdfa(&Actions::invalid_named_actions)},
    {.id = "PDFA1B-FIELD-ADDITIONAL-ACTIONS-001",
     .findings = every_pdfa(&Actions::fields_with_additional_actions)},
    {.id = "PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001",
     .findings = every_pdfa(&Actions::catalog_with_additional_actions)},
    {.id = "PDFA1B-PAGE-ADDITIONAL-ACTIONS-001",
     .findings = pdfa_2_3_only(&Actions::pages_with_additional_actions)},
};

// The form rules do not depend on the profile; their lists are read for every PDF/A profile.
const RuleRow<Forms> kFormRows[] = {
    {.id = "PDFA1B-ACROFORM-NEED-APPEARANCES-001",
     .findings = every_pdfa(&Forms::invalid_need_appearances)},
    {.id = "PDFA1B-WIDGET-APPEARANCE-001",
     .findings = every_pdfa(&Forms::widgets_without_appearances)},
};

}  // namespace

// The colour row is kept out of kAnnotationRows so that it can be gated on the colour space. It
// runs after the table, so its failures follow every other annotation failure.
void validate_annotations(std::optional<std::string_view> output_color_space,
                          ValidationProfile profile, const AnnotationSummary& annotations,
                          ValidationFailures& failures) {
  evaluate_rows<Annotations>(kAnnotationRows, annotations, profile, failures);
  // An empty optional compares unequal to the literal, so the colour row is also evaluated when no
  // output colour space is known. The match is exact, trailing space included.
  if (output_color_space != "RGB ")
    evaluate_row(kAnnotationColorRow, annotations, profile, failures);
}

void validate_actions(ValidationProfile profile, const ActionSummary& actions,
                      ValidationFailures& failures) {
  evaluate_rows<Actions>(kActionRows, actions, profile, failures);
}

void validate_forms(const FormSummary& forms, ValidationFailures& failures) {
  // validate_forms takes no profile, so every form row is evaluated with PdfA1b passed as the
  // profile.
  evaluate_rows<Forms>(kFormRows, forms, ValidationProfile::PdfA1b, failures);
}

// Lists the tables in the order the validate functions evaluate them. kActionRows holds
// PDFA1B-WIDGET-ACTION-001 in two rows, and both are handed to list_rows.
void list_annotation_action_form_rules(RuleCatalogue& catalogue) {
  list_rows(kAnnotationRows, catalogue);
  list_row(kAnnotationColorRow, catalogue);
  list_rows(kActionRows, catalogue);
  list_rows(kFormRows, catalogue);
}

}  // namespace vorn::validation
