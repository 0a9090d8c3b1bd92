#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// PDF/UA-1 rules on natural-language tags and on interactive content. Each operation appends its
// failures in a fixed order and never fails.
namespace vorn::validation {

// Language tag rule.
void validate_ua_language_tags(const RuleContext& context, ValidationFailures& failures);

// The ten text language rules (only called when the catalog has no /Lang).
void validate_ua_text_languages(const RuleContext& context, ValidationFailures& failures);

// Dynamic XFA, annotation, link, page tab, form field, widget, form reference and media clip rules.
void validate_ua_interactive(const RuleContext& context, ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_ua_language_annotation_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
