#pragma once

#include <optional>
#include <string_view>

#include "engine/rule_frame.hpp"

// XObject, graphics state and transparency rules of the PDF/A profiles. Each operation appends its
// failures in a fixed order and never fails.
namespace vorn::validation {

// Images, JPEG 2000 data, masks, form and PostScript XObjects.
void validate_xobjects(ValidationProfile profile, const XObjectSummary& xobjects,
                       ValidationFailures& failures);

// Graphics states, rendering intents, transparency, blend modes and halftones.
void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       std::optional<std::string_view> output_color_space,
                       ValidationFailures& failures);

// Appends the rules of the operations above to the catalogue.
void list_xobject_graphics_rules(RuleCatalogue& catalogue);

}  // namespace vorn::validation
