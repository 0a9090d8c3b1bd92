#include "base/rule_failure.hpp"

namespace vorn {

std::string_view display_text(FailureCategory category) {
  return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

std::string_view serialized_text(FailureCategory category) {
  return category == FailureCategory::Metadata ? "metadata" : "conformance";
}

}  // namespace vorn
