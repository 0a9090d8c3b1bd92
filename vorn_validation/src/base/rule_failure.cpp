#include "base/rule_failure.hpp"

#include <algorithm>
#include <tuple>

namespace vorn {

// std::optional orders an absent value first; std::string compares bytes as unsigned
// characters, a proper prefix first.
bool finding_order(const RuleFailure& a, const RuleFailure& b) {
  return std::tie(a.object_id, a.description) < std::tie(b.object_id, b.description);
}

void sort_and_deduplicate(std::vector<RuleFailure>& findings) {
  std::stable_sort(findings.begin(), findings.end(), finding_order);
  const auto same = [](const RuleFailure& a, const RuleFailure& b) {
    return a.object_id == b.object_id && a.description == b.description;
  };
  findings.erase(std::unique(findings.begin(), findings.end(), same), findings.end());
}

std::uint64_t occurrence_count(const std::vector<RuleFailure>& findings) {
  std::uint64_t count = 0;
  for (const RuleFailure& finding : findings) count = saturating_add(count, finding.occurrences);
  return count;
}

std::string_view display_text(FailureCategory category) {
  return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

std::string_view serialized_text(FailureCategory category) {
  return category == FailureCategory::Metadata ? "metadata" : "conformance";
}

}  // namespace vorn
