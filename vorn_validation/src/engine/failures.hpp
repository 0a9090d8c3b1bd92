#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/rule_failure.hpp"

namespace vorn::validation {

ValidationFailure failure(std::string_view rule_id, std::string_view message,
                          std::optional<PdfObjectId> object_id, FailureCategory category);

// Message and object of the one failure that stands for a non-empty list of findings: the
// first finding's description, and its object only when every finding names the same
// object with the same description.
std::pair<std::string, std::optional<PdfObjectId>> joined_failure(
    const std::vector<RuleFailure>& findings);

// One conformance failure for the whole list (nothing for an empty list); every finding
// counts as a failed check.
void aggregate_failures(const std::vector<RuleFailure>& findings, std::string_view rule_id,
                        ValidationFailures& failures);

// As aggregate_failures; when `label` is given and the first finding has no object, the
// message is "<label>: <description>".
void aggregate_failures_with_location(const std::vector<RuleFailure>& findings,
                                      std::string_view rule_id, ValidationFailures& failures,
                                      std::optional<std::string_view> label);

}  // namespace vorn::validation
