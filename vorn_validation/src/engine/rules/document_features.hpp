#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// Document-level feature rules of the PDF/A profiles. Each operation appends its failures
// in a fixed order and never fails.
namespace vorn::validation {

// Page boundaries, catalog entries, permissions, embedded files and optional content.
void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& features,
                                const ActionSummary& actions, ValidationFailures& failures);

// Appends the rules of the operation above to the catalogue.
void list_document_feature_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
