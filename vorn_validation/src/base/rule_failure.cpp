#include "base/rule_failure.hpp"

#include <algorithm>
#include <functional>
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

namespace {

std::size_t finding_hash(const RuleFailure& finding) {
  std::size_t hash = std::hash<std::string_view>{}(finding.description);
  if (finding.object_id) {
    const std::uint64_t id = (std::uint64_t{finding.object_id->object_number} << 16) |
                             finding.object_id->generation;
    hash ^= std::hash<std::uint64_t>{}(id) + 0x9e3779b97f4a7c15U + (hash << 6) + (hash >> 2);
  }
  return hash;
}

}  // namespace

std::pair<std::size_t, bool> DistinctFindings::add(std::vector<RuleFailure>& list,
                                                   RuleFailure finding) {
  auto& positions = positions_[&list];
  const std::size_t hash = finding_hash(finding);
  const auto [first, last] = positions.equal_range(hash);
  for (auto at = first; at != last; ++at) {
    RuleFailure& kept = list[at->second];
    if (kept.object_id == finding.object_id && kept.description == finding.description) {
      kept.occurrences = saturating_add(kept.occurrences, finding.occurrences);
      return {at->second, false};
    }
  }
  positions.emplace(hash, list.size());
  list.push_back(std::move(finding));
  return {list.size() - 1, true};
}

void DistinctFindings::add_all(std::vector<RuleFailure>& list,
                               std::vector<RuleFailure>&& findings) {
  for (RuleFailure& finding : findings) add(list, std::move(finding));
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
