#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// Tagged document and structure tree rules, shared by the level-A and PDF/UA-1 sequences. Each
// operation appends its failures in a fixed order and never fails.
namespace vorn::validation {

// Mark information, under the rule identifier of the profile's sequence.
void validate_mark_info(const DocumentFeatureSummary& features, ValidationProfile profile,
                        ValidationFailures& failures);

// Suspects entry of the mark information.
void validate_suspects(const DocumentFeatureSummary& features, ValidationFailures& failures);

// Presence of the structure tree root.
void validate_struct_tree_root_presence(const DocumentFeatureSummary& features,
                                        ValidationFailures& failures);

// Structure tree checks, each independently.
void validate_structure_tree(const DocumentFeatureSummary& features, ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_tagging_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
