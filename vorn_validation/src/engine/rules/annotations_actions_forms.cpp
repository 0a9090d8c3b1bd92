#include "engine/rules/annotations_actions_forms.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_annotations(std::optional<std::string_view>, ValidationProfile, const AnnotationSummary&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_actions(ValidationProfile, const ActionSummary&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_forms(const FormSummary&, ValidationFailures&) {}

}  // namespace vorn::validation
