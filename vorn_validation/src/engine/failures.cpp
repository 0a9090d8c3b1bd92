/*
 * Builds a report's failure entries: one entry from its parts, or one conformance entry standing
 * for a whole list of rule findings. The entry's message and object come from joined_failure, and
 * every finding goes into the failed-check count.
 */
#include "engine/failures.hpp"

namespace vorn::validation {

ValidationFailure failure(std::string_view rule_id, std::string_view message,
                          std::optional<PdfObjectId> object_id, FailureCategory category) {
  return ValidationFailure{std::string(rule_id), std::string(message), object_id, category};
}

std::pair<std::string, std::optional<PdfObjectId>> joined_failure(
    const std::vector<RuleFailure>& findings) {
  // The list must not be empty; aggregate_failures_with_location returns before calling here on an
  // empty list.
  const RuleFailure& first = findings.front();
  std::optional<PdfObjectId> object = first.object_id;
  if (object) {
    for (const RuleFailure& finding : findings) {
      // E.g. two findings on object 5 0 with the same text keep object 5 0; any other object or
      // description drops the object, but the message stays the first finding's.
      if (finding.object_id != object || finding.description != first.description) {
        object.reset();
        break;
      }
    }
  }
  return {first.description, object};
}

void aggregate_failures(const std::vector<RuleFailure>& findings, std::string_view rule_id,
                        ValidationFailures& failures) {
  aggregate_failures_with_location(findings, rule_id, failures, std::nullopt);
}

void aggregate_failures_with_location(const std::vector<RuleFailure>& findings,
                                      std::string_view rule_id, ValidationFailures& failures,
                                      std::optional<std::string_view> label) {
  if (findings.empty()) return;
  auto [message, object] = joined_failure(findings);
  // The label test looks at the first finding, not at the joined object: if the first finding has
  // an object but the others differ, no object is reported and no label is added.
  if (label && !findings.front().object_id) message = std::string(*label) + ": " + message;
  failures.failed_checks = saturating_add(failures.failed_checks, occurrence_count(findings));
  failures.entries.push_back(ValidationFailure{std::string(rule_id), std::move(message), object,
                                               FailureCategory::Conformance});
}

}  // namespace vorn::validation
