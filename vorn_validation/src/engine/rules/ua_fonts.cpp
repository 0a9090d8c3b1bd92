#include "engine/rules/ua_fonts.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_ua_fonts(const RuleContext&, ValidationFailures&) {}

}  // namespace vorn::validation
