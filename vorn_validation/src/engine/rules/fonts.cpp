#include "engine/rules/fonts.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_font_dictionaries(ValidationProfile, const FontEmbeddingSummary&, ValidationFailures&) {}

// Not yet evaluating: the rules of this group are not built yet.
void validate_font_embedding(const FontEmbeddingSummary&, ValidationFailures&) {}

}  // namespace vorn::validation
