#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// PDF/UA-1 rules on the logical structure and on the tagging of page content. Each operation
// appends its failures in a fixed order and never fails.
namespace vorn::validation {

// Structure element, table, list, heading, note, figure, formula, optional content and filespec
// rules (complete once the document features are inspected).
void validate_ua_structure_elements(const RuleContext& context, ValidationFailures& failures);

// Content tagging rules and the form XObject structure rule (complete after content execution).
void validate_ua_content_tagging(const RuleContext& context, ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_ua_structure_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
