#include "engine/rules/document_features.hpp"

namespace vorn::validation {

// Not yet evaluating: the rules of this group are not built yet.
void validate_document_features(ValidationProfile, const DocumentFeatureSummary&, const ActionSummary&, ValidationFailures&) {}

}  // namespace vorn::validation
