#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/object_id.hpp"

namespace vorn {

// One finding of an inspector: the object it concerns (when indirect) and a complete phrase.
struct RuleFailure {
  std::optional<PdfObjectId> object_id;
  std::string description;

  friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

enum class FailureCategory : std::uint8_t { Metadata, Conformance };

// "Metadata" / "Conformance", as the text report shows it.
std::string_view display_text(FailureCategory category);
// "metadata" / "conformance", as JSON and the Python enumeration carry it.
std::string_view serialized_text(FailureCategory category);

// One rule failure.
struct ValidationFailure {
  std::string rule_id;
  std::string message;
  std::optional<PdfObjectId> object_id;
  FailureCategory category = FailureCategory::Conformance;

  friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

// Adds `b` to `a`, staying at the largest value instead of wrapping.
constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The accumulator of one rule evaluation.
struct ValidationFailures {
  std::vector<ValidationFailure> entries;
  std::uint64_t failed_checks = 0;

  void push(ValidationFailure failure) {
    failed_checks = saturating_add(failed_checks, 1);
    entries.push_back(std::move(failure));
  }
  bool is_empty() const { return entries.empty(); }
};

namespace validation {

ValidationFailure failure(std::string_view rule_id, std::string_view message, std::optional<PdfObjectId> object_id,
                          FailureCategory category);

// Message and object of the one failure that stands for a non-empty list of findings: the
// first finding's description, and its object only when every finding names the same
// object with the same description.
std::pair<std::string, std::optional<PdfObjectId>> joined_failure(const std::vector<RuleFailure>& findings);

// One conformance failure for the whole list (nothing for an empty list); every finding
// counts as a failed check.
void aggregate_failures(const std::vector<RuleFailure>& findings, std::string_view rule_id,
                        ValidationFailures& failures);

// As aggregate_failures; when `label` is given and the first finding has no object, the
// message is "<label>: <description>".
void aggregate_failures_with_location(const std::vector<RuleFailure>& findings, std::string_view rule_id,
                                      ValidationFailures& failures, std::optional<std::string_view> label);

}  // namespace validation
}  // namespace vorn
