/*
 * Holds the non-template helpers of the rule frame. One reports an id list as a single failure.
 * The others combine finding lists: joining them, sorting them into finding order, or removing
 * exempted findings.
 */
#include "engine/rule_frame.hpp"

#include <algorithm>
#include <set>

namespace vorn::validation {

void report_id_list(const std::vector<PdfObjectId>& ids, std::string_view rule_id,
                    std::string_view message, ValidationFailures& failures) {
  // An empty list adds neither a failure nor a check.
  if (ids.empty()) return;
  // The failure names an object only when exactly one id is given. With three ids, for example, it
  // names none but still adds 3 failed checks.
  const std::optional<PdfObjectId> object =
      ids.size() == 1 ? std::optional(ids.front()) : std::nullopt;
  failures.entries.push_back(failure(rule_id, message, object, FailureCategory::Conformance));
  failures.failed_checks = saturating_add(failures.failed_checks, ids.size());
}

std::vector<RuleFailure> joined_findings(const std::vector<RuleFailure>& first,
                                         const std::vector<RuleFailure>& second) {
  std::vector<RuleFailure> joined;
  joined.reserve(first.size() + second.size());
  joined.insert(joined.end(), first.begin(), first.end());
  joined.insert(joined.end(), second.begin(), second.end());
  return joined;
}

std::vector<RuleFailure> sorted_findings(const std::vector<RuleFailure>& first,
                                         const std::vector<RuleFailure>& second) {
  std::vector<RuleFailure> joined = joined_findings(first, second);
  // Stable, so findings that compare equal keep their joined order, first list before second.
  std::stable_sort(joined.begin(), joined.end(), finding_order);
  return joined;
}

std::vector<RuleFailure> without_exemptions(const std::vector<RuleFailure>& findings,
                                            const std::vector<RuleFailure>& exemptions) {
  // Without exemptions, the findings are returned as a copy.
  if (exemptions.empty()) return findings;
  using Key = std::pair<const std::optional<PdfObjectId>&, const std::string&>;
  // Pairs compare the object id first, with a missing id before any id, and then the description.
  // Every finding that matches an exemption is dropped, duplicates included, and the rest keep
  // their order.
  const auto less = [](const Key& a, const Key& b) { return a < b; };
  std::set<Key, decltype(less)> exempt(less);
  for (const RuleFailure& entry : exemptions) exempt.emplace(entry.object_id, entry.description);
  std::vector<RuleFailure> kept;
  for (const RuleFailure& finding : findings) {
    if (!exempt.contains(Key(finding.object_id, finding.description))) kept.push_back(finding);
  }
  return kept;
}

}  // namespace vorn::validation
