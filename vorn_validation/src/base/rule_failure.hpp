#pragma once

// The records of findings and rule failures, shared by every inspector and the engine.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/position_index.hpp"
#include "base/saturating.hpp"

namespace vorn {

// One finding of an inspector: the object it concerns (when indirect) and a complete phrase.
// An inspector that keeps equal findings once counts in `occurrences` how often it met this one,
// so that every occurrence still counts as a failed check.
struct RuleFailure {
  std::optional<PdfObjectId> object_id;
  std::string description;
  std::uint64_t occurrences = 1;

  friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

// The occurrences of all findings of a list (saturating).
std::uint64_t occurrence_count(const std::vector<RuleFailure>& findings);

// Keeps the equal findings (same object, same description) of finding lists once, in the order
// first met, and adds each further occurrence to the one kept. What the rules read of a list (its
// first finding, whether every finding names one object with one description, the occurrences)
// is what the list of every occurrence gives, while a list whose findings are met again and again
// (elements that many parents share) holds each distinct finding once. A list is known by its
// address: add to it only through one index while the index lives.
class DistinctFindings {
 public:
  // Adds `finding` to `list`, or its occurrences to the equal finding kept there; returns the
  // position of the finding kept and whether it was new.
  std::pair<std::size_t, bool> add(std::vector<RuleFailure>& list, RuleFailure finding);
  // Adds every finding of `findings`, in order.
  void add_all(std::vector<RuleFailure>& list, std::vector<RuleFailure>&& findings);

 private:
  // Per list, its findings by a hash of object and description.
  std::unordered_map<const std::vector<RuleFailure>*, PositionIndex> tables_;
};

// Keeps of a finding list only what the rules read of it (see DistinctFindings): the first
// finding, the first finding that differs from it in object or description, and every
// occurrence, counted on those two. For a list that no check reads otherwise and that can grow
// by a finding per object of the input (an item of a deep outline each), so that it holds two
// findings whatever the input. Returns whether `finding` was kept.
bool add_tallied(std::vector<RuleFailure>& list, const RuleFailure& finding);
// The same for a finding whose description is `head` followed by `tail`, written out only when
// the finding is kept (most findings of a long list are only counted).
bool add_tallied(std::vector<RuleFailure>& list, std::optional<PdfObjectId> object,
                 std::string_view head, std::string_view tail, std::uint64_t occurrences = 1);

// Finding order: findings without object first, then by object number and generation, then by
// description (bytes, a proper prefix first).
bool finding_order(const RuleFailure& a, const RuleFailure& b);

// Puts `findings` in finding order (stably) and drops each finding with the object and
// description of the one before it.
void sort_and_deduplicate(std::vector<RuleFailure>& findings);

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

}  // namespace vorn
