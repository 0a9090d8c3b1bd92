#include "engine/rules/color_language_unicode.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_level_a_language(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_color_spaces(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_unicode_names(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_unicode_mapping_and_values(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_private_use_and_notdef(const RuleContext&, ValidationFailures&) {}

}  // namespace vorn::validation
