#include "engine/rules/ua_structure.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_structure_elements(const RuleContext&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_content_tagging(const RuleContext&, ValidationFailures&) {}

}  // namespace vorn::validation
