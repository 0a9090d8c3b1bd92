#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// PDF/A colour, language and Unicode rules over the colour, structure, Unicode-name and font
// findings. Each operation appends its failures
// in a fixed order and never fails.
namespace vorn::validation {

// The two level-A language aggregates (structure, then content).
void validate_level_a_language(const RuleContext& context, ValidationFailures& failures);

// ICC-based, DeviceN and Separation rules.
void validate_color_spaces(const RuleContext& context, ValidationFailures& failures);

// Unicode name rule (PDF/A-2/3).
void validate_unicode_names(const RuleContext& context, ValidationFailures& failures);

// Unicode mapping rule (Type 3 exemptions filtered for PDF/A-2/3), then Unicode value rule.
void validate_unicode_mapping_and_values(const RuleContext& context, ValidationFailures& failures);

// Private-use ActualText rule, then .notdef glyph rule.
void validate_private_use_and_notdef(const RuleContext& context, ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_color_language_unicode_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
