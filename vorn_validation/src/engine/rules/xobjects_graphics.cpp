#include "engine/rules/xobjects_graphics.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_xobjects(ValidationProfile, const XObjectSummary&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_graphics(ValidationProfile, const GraphicsSummary&, const ContentExecutionSummary&, std::optional<std::string_view>, ValidationFailures&) {}

}  // namespace vorn::validation
