/*
 * Keeps finding lists ordered and free of repeats, and counts how often each finding was met.
 * `sort_and_deduplicate` works on a finished list, while `DistinctFindings::add` and `add_tallied`
 * merge equal findings as they arrive, adding the newcomer's occurrences to the finding already
 * kept with saturating addition. `DistinctFindings` keeps one `PositionIndex` per list address,
 * hashed by `finding_hash`, so a lookup compares only the findings whose hash bits match.
 */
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
  // Stable, so of each run of equal findings `std::unique` keeps the one met first.
  std::stable_sort(findings.begin(), findings.end(), finding_order);
  const auto same = [](const RuleFailure& a, const RuleFailure& b) {
    return a.object_id == b.object_id && a.description == b.description;
  };
  findings.erase(std::unique(findings.begin(), findings.end(), same), findings.end());
}

namespace {

// A hash of object and description.
std::uint64_t finding_hash(const RuleFailure& finding) {
  std::uint64_t hash = std::hash<std::string_view>{}(finding.description);
  if (finding.object_id) {
    // Object number above generation, so 12 0 R and 0 12 R give different ids; the 1 added keeps
    // an id of 0 from leaving the description hash unchanged, since mixed_bits(0) is 0.
    const std::uint64_t id = (std::uint64_t{finding.object_id->object_number} << 16) |
                             finding.object_id->generation;
    hash ^= mixed_bits(id + 1);
  }
  return hash;
}

}  // namespace

std::pair<std::size_t, bool> DistinctFindings::add(std::vector<RuleFailure>& list,
                                                   RuleFailure finding) {
  // operator[] makes an empty index the first time this list's address is seen.
  PositionIndex& index = tables_[&list];
  const std::uint64_t hash = finding_hash(finding);
  const auto kept = index.find(hash, [&](std::size_t at) {
    return list[at].object_id == finding.object_id && list[at].description == finding.description;
  });
  if (kept) {
    list[*kept].occurrences = saturating_add(list[*kept].occurrences, finding.occurrences);
    return {*kept, false};
  }
  list.push_back(std::move(finding));
  // Past PositionIndex::kCapacity the insert refuses and this finding stays unindexed, so an equal
  // one met later is appended again rather than merged.
  index.insert(hash, list.size() - 1);
  return {list.size() - 1, true};
}

void DistinctFindings::add_all(std::vector<RuleFailure>& list,
                               std::vector<RuleFailure>&& findings) {
  for (RuleFailure& finding : findings) add(list, std::move(finding));
}

bool add_tallied(std::vector<RuleFailure>& list, const RuleFailure& finding) {
  return add_tallied(list, finding.object_id, finding.description, {}, finding.occurrences);
}

bool add_tallied(std::vector<RuleFailure>& list, std::optional<PdfObjectId> object,
                 std::string_view head, std::string_view tail, std::uint64_t occurrences) {
  // Compares the first description with head followed by tail without building that string: same
  // length, starting with head and ending with tail.
  const auto same_as_first = [&] {
    const std::string& first = list.front().description;
    return list.front().object_id == object && first.size() == head.size() + tail.size() &&
           first.starts_with(head) && first.ends_with(tail);
  };
  // A second entry is added only when the list holds one finding and this one differs from it;
  // with two entries, a finding equal to neither is counted on the second, e.g. on a list A, B a
  // finding C raises B's occurrences.
  if (list.empty() || (list.size() == 1 && !same_as_first())) {
    std::string description;
    description.reserve(head.size() + tail.size());
    description += head;
    description += tail;
    list.push_back(RuleFailure{object, std::move(description), occurrences});
    return true;
  }
  RuleFailure& kept = same_as_first() ? list.front() : list.back();
  kept.occurrences = saturating_add(kept.occurrences, occurrences);
  return false;
}

std::uint64_t occurrence_count(const std::vector<RuleFailure>& findings) {
  std::uint64_t count = 0;
  for (const RuleFailure& finding : findings) count = saturating_add(count, finding.occurrences);
  return count;
}

std::string_view display_text(FailureCategory category) {
  // Every category but Metadata reads as Conformance.
  return category == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

std::string_view serialized_text(FailureCategory category) {
  return category == FailureCategory::Metadata ? "metadata" : "conformance";
}

}  // namespace vorn
