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

constexpr std::uint64_t kPositionBits = 0xFFFF'FFFFU;

// Spreads every bit of `x` over all bits of the result (the probe starts at its low bits).
std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9U;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebU;
  return x ^ (x >> 31);
}

// 32 bits of a hash of object and description.
std::uint64_t finding_hash(const RuleFailure& finding) {
  std::uint64_t hash = std::hash<std::string_view>{}(finding.description);
  if (finding.object_id) {
    const std::uint64_t id = (std::uint64_t{finding.object_id->object_number} << 16) |
                             finding.object_id->generation;
    hash ^= mixed(id + 1);
  }
  return mixed(hash) >> 32;
}

}  // namespace

void DistinctFindings::grow(Slots& table) {
  std::vector<std::uint64_t> old = std::move(table.slots);
  table.slots.assign(std::max<std::size_t>(16, old.size() * 2), 0);
  const std::size_t mask = table.slots.size() - 1;
  for (const std::uint64_t slot : old) {
    if (slot == 0) continue;
    std::size_t at = (slot >> 32) & mask;
    while (table.slots[at] != 0) at = (at + 1) & mask;
    table.slots[at] = slot;
  }
}

std::pair<std::size_t, bool> DistinctFindings::add(std::vector<RuleFailure>& list,
                                                   RuleFailure finding) {
  Slots& table = tables_[&list];
  // Positions fit 32 bits: findings past 4G distinct ones (more than memory holds) are kept
  // without an index.
  if (list.size() >= kPositionBits) {
    list.push_back(std::move(finding));
    return {list.size() - 1, true};
  }
  if ((table.taken + 1) * 2 > table.slots.size()) grow(table);
  const std::uint64_t hash = finding_hash(finding);
  const std::size_t mask = table.slots.size() - 1;
  std::size_t at = hash & mask;
  for (; table.slots[at] != 0; at = (at + 1) & mask) {
    if (table.slots[at] >> 32 != hash) continue;
    RuleFailure& kept = list[(table.slots[at] & kPositionBits) - 1];
    if (kept.object_id == finding.object_id && kept.description == finding.description) {
      kept.occurrences = saturating_add(kept.occurrences, finding.occurrences);
      return {(table.slots[at] & kPositionBits) - 1, false};
    }
  }
  list.push_back(std::move(finding));
  table.slots[at] = (hash << 32) | list.size();
  ++table.taken;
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
