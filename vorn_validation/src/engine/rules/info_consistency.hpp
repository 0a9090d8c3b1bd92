#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// Agreement of the document information dictionary with its XMP counterparts (PDF/A-1). Each
// operation appends its failures in a fixed order and never fails.
namespace vorn::validation {

// The eight Info entries against XMP, one failure per disagreeing entry.
void validate_info_consistency(const PdfDocument& document, ValidationFailures& failures);

// Appends the rules of the operation above to the catalogue.
void list_info_consistency_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
