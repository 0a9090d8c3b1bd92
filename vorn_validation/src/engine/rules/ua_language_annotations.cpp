#include "engine/rules/ua_language_annotations.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_language_tags(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_text_languages(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_interactive(const RuleContext&, ValidationFailures&) {}

}  // namespace vorn::validation
