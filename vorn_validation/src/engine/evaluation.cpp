#include "engine/evaluation.hpp"

namespace vorn::validation {

// Not yet evaluating: the rule sequences replace this.
ValidationFailures collect_validation_failures(const PdfDocument&, const InspectionSummary&, ValidationProfile,
                                               ValidationMode, std::optional<InspectionStage>) {
  return {};
}

}  // namespace vorn::validation
