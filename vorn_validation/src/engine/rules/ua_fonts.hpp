#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// PDF/UA-1 font rules. Each operation appends its failures
// in a fixed order and never fails.
namespace vorn::validation {

// Every font rule, in order.
void validate_ua_fonts(const RuleContext& context, ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_ua_font_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
