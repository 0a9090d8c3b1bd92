#include "engine/rules/info_consistency.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_info_consistency(const PdfDocument&, ValidationFailures&) {}

}  // namespace vorn::validation
