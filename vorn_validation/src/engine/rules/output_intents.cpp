#include "engine/rules/output_intents.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_output_intents(ValidationProfile, const PdfDocument&, ValidationFailures&) {}
std::optional<std::string_view> pdfa_output_color_space(const PdfDocument&) { return std::nullopt; }
void validate_device_color_spaces(std::optional<std::string_view>, const IccBasedSummary&, ValidationFailures&) {}

}  // namespace vorn::validation
