/*
 * Reads a /RoleMap dictionary into name-to-name mappings and draws three facts from them: whether
 * a standard type is remapped to another name, whether some chain loops in fewer steps than the
 * object bound, and which standard type each non-standard key reaches and after how many lookups.
 * inspect_role_map builds the summary once. mapped_standard_type then answers for any name from
 * the precomputed standard_reach, and its answer matches a direct walk of the chain with
 * resolved_standard_type. Both chain walks remember names already settled, so each name is
 * followed only once however many keys lead to it.
 */
#include "structure/role_map.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "document/object_resolution.hpp"

namespace vorn::document_features {

namespace {

using platform::PdfDictionary;
using platform::PdfObject;
using platform::ReaderDocument;

// a cycle shorter than `bound`. Every name is followed once, so the test is linear in the number
// of entries (times the map lookups).
bool has_short_cycle(const std::map<std::string, std::string>& mappings, std::uint64_t bound) {
  // Names settled by earlier walks. Each name has a single successor, so a chain that reaches one
  // of them continues along a chain already checked and cannot close a new cycle.
  std::set<std::string_view> finished;
  for (const auto& entry : mappings) {
    std::map<std::string_view, std::uint64_t> on_path;
    std::vector<std::string_view> path;
    std::string_view current = entry.first;
    for (;;) {
      if (finished.contains(current)) break;
      if (const auto met = on_path.find(current); met != on_path.end()) {
        // The cycle length is the distance back to the repeated name. With A->B and B->A, the walk
        // from A meets A again at index 0 with a path of 2, which is a cycle of 2. A key mapped to
        // itself is a cycle of 1.
        if (path.size() - met->second < bound) return true;
        break;
      }
      on_path.emplace(current, path.size());
      path.push_back(current);
      // A name with no entry ends the chain. The std::string copy is needed because the map is
      // keyed by std::string.
      const auto next = mappings.find(std::string(current));
      if (next == mappings.end()) break;
      current = next->second;
    }
    finished.insert(path.begin(), path.end());
  }
  return false;
}

// The standard type each non-standard key reaches (standard names end a chain), with the number
// of lookups; keys that reach none are left out. Every name is followed once.
std::map<std::string, StandardTypeReach> standard_reach(
    const std::map<std::string, std::string>& mappings) {
  // Memo of every name settled so far: its reach, or none when its chain loops or leaves the map
  // before reaching a standard name.
  std::map<std::string_view, std::optional<StandardTypeReach>> known;
  for (const auto& entry : mappings) {
    std::set<std::string_view> on_path;
    std::vector<std::string_view> path;
    std::string_view current = entry.first;
    std::optional<StandardTypeReach> reach;
    for (;;) {
      // A standard name ends the chain even when the map remaps it. A standard key therefore
      // leaves an empty path and never enters the result.
      if (is_standard_structure_type(current)) {
        reach = StandardTypeReach{std::string(current), 0};
        break;
      }
      if (const auto done = known.find(current); done != known.end()) {
        reach = done->second;
        break;
      }
      const auto next = mappings.find(std::string(current));
      // A name repeated within this walk means a cycle, and the walk ends with no reach.
      if (next == mappings.end() || !on_path.insert(current).second) break;
      path.push_back(current);
      current = next->second;
    }
    // Path names are settled from the end backwards, each one lookup further away. With A->B and
    // B->P, B gets {P, 1} and A gets {P, 2}.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (reach) ++reach->lookups;
      known.emplace(*it, reach);
    }
  }
  std::map<std::string, StandardTypeReach> result;
  for (auto& [name, reach] : known) {
    if (reach) result.emplace(std::string(name), std::move(*reach));
  }
  return result;
}

}  // namespace

bool is_standard_structure_type(std::string_view value) {
  static constexpr std::array<std::string_view, 49> kTypes{
      "Document", "Part",    "Art",   "Sect",      "Div",     "BlockQuote", "Caption",
      "TOC",      "TOCI",    "Index", "NonStruct", "Private", "P",          "H",
      "H1",       "H2",      "H3",    "H4",        "H5",      "H6",         "L",
      "LI",       "Lbl",     "LBody", "Table",     "TR",      "TH",         "TD",
      "THead",    "TBody",   "TFoot", "Span",      "Quote",   "Note",       "Reference",
      "BibEntry", "Code",    "Link",  "Annot",     "Ruby",    "RB",         "RT",
      "RP",       "Warichu", "WT",    "WP",        "Figure",  "Formula",    "Form"};
  // A linear search over the 49 names.
  return std::find(kTypes.begin(), kTypes.end(), value) != kTypes.end();
}

std::optional<std::string> resolved_standard_type(
    std::string_view source, const std::map<std::string, std::string>& mappings,
    std::uint64_t max_steps) {
  std::string_view current = source;
  // Each step either recognises a standard name or makes one lookup. A->B->P needs 3 steps, so a
  // max_steps of 2 gives none.
  for (std::uint64_t step = 0; step < max_steps; ++step) {
    if (is_standard_structure_type(current)) return std::string(current);
    const auto found = mappings.find(std::string(current));
    if (found == mappings.end()) return std::nullopt;
    current = found->second;
  }
  return std::nullopt;
}

RoleMapSummary inspect_role_map(const ReaderDocument& document, const PdfObject& value,
                                const SafetyLimits& limits) {
  RoleMapSummary summary;
  auto resolved = object_resolution::resolve_optional(document, value, limits.max_reference_depth);
  // A resolution error reads like an absent value, so no error leaves this function.
  if (!resolved || *resolved == nullptr) return summary;
  const PdfDictionary* dictionary = object_resolution::dictionary_based(**resolved);
  if (dictionary == nullptr) return summary;
  std::uint64_t read = 0;
  for (const auto& entry : dictionary->entries()) {
    // At most max_object_count entries are read; a bound of 0 reads none.
    if (read == limits.max_object_count) break;
    ++read;
    auto mapped =
        object_resolution::resolve_optional(document, entry.value, limits.max_reference_depth);
    if (!mapped || *mapped == nullptr) continue;
    // Values that do not resolve to a name are dropped.
    if (const std::string* name = (*mapped)->as_name()) summary.mappings.emplace(entry.key, *name);
  }
  for (const auto& [key, target] : summary.mappings) {
    // A standard name mapped to itself does not count as a remap.
    if (is_standard_structure_type(key) && target != key) summary.has_standard_remap = true;
  }
  // With a bound of 0 no cycle can be shorter than it, so the walk is skipped.
  summary.has_cycle =
      limits.max_object_count != 0 && has_short_cycle(summary.mappings, limits.max_object_count);
  summary.standard_reach = standard_reach(summary.mappings);
  return summary;
}

std::optional<std::string> mapped_standard_type(std::string_view source,
                                                const RoleMapSummary& role_map,
                                                std::uint64_t max_steps) {
  // These cases stay in step with resolved_standard_type. Zero steps give none even for a standard
  // name, and a reach of n lookups needs max_steps above n: A with {P, 2} needs at least 3.
  if (max_steps == 0) return std::nullopt;
  if (is_standard_structure_type(source)) return std::string(source);
  const auto found = role_map.standard_reach.find(std::string(source));
  if (found == role_map.standard_reach.end() || found->second.lookups >= max_steps)
    return std::nullopt;
  return found->second.type;
}

}  // namespace vorn::document_features
