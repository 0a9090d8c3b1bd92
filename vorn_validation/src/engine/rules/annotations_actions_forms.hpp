#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// Annotation, action and form rules of the PDF/A profiles. Each operation appends its failures
// in a fixed order and never fails.
namespace vorn::validation {

// Annotation subtypes, flags, appearances and colours.
void validate_annotations(std::optional<std::string_view> output_color_space,
                          ValidationProfile profile, const AnnotationSummary& annotations,
                          ValidationFailures& failures);

// Action types and additional actions.
void validate_actions(ValidationProfile profile, const ActionSummary& actions,
                      ValidationFailures& failures);

// Interactive forms.
void validate_forms(const FormSummary& forms, ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_annotation_action_form_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
