#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// Font rules of the PDF/A profiles. Each operation appends its failures
// in a fixed order and never fails.
namespace vorn::validation {

// Font dictionaries, programs, CMaps, encodings, glyphs and widths.
void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& fonts,
                                ValidationFailures& failures);

// Fonts shown as visible text without an embedded program.
void validate_font_embedding(const FontEmbeddingSummary& font_embedding,
                             ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_font_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
