#pragma once

// The role map of the structure tree: which standard structure type each name reaches. Reading
// a role map never raises an error (anything unreadable reads as absent) and keeps no state
// beyond its summary.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "document/limits.hpp"
#include "platform/reader.hpp"

namespace vorn::document_features {

// A standard type that a name reaches through the role map, and how many lookups that takes.
struct StandardTypeReach {
  std::string type;
  std::uint64_t lookups = 0;

  friend bool operator==(const StandardTypeReach&, const StandardTypeReach&) = default;
};

// What the role map says: type name -> mapped name, and the two facts drawn from it.
struct RoleMapSummary {
  std::map<std::string, std::string> mappings;
  bool has_cycle = false;
  bool has_standard_remap = false;
  // For every non-standard key whose chain reaches a standard type: that type, computed once so
  // that asking for many names stays linear in the role map's size.
  std::map<std::string, StandardTypeReach> standard_reach;

  friend bool operator==(const RoleMapSummary&, const RoleMapSummary&) = default;
};

// Reads a /RoleMap value: at most `max_object_count` entries in key order, each whose value
// resolves to a name. Anything unreadable gives the empty summary; never an error.
RoleMapSummary inspect_role_map(const platform::ReaderDocument& document,
                                const platform::PdfObject& value, const SafetyLimits& limits);

// The standard type that `source` reaches through `mappings` in at most `max_steps` lookups; a
// standard name is its own answer even when remapped. None when the chain leaves the map or is
// too long (`max_steps` 0 always gives none).
std::optional<std::string> resolved_standard_type(
    std::string_view source, const std::map<std::string, std::string>& mappings,
    std::uint64_t max_steps);

// `resolved_standard_type` through the precomputed `standard_reach` of `role_map`: the same
// answer in logarithmic time.
std::optional<std::string> mapped_standard_type(std::string_view source,
                                                const RoleMapSummary& role_map,
                                                std::uint64_t max_steps);

// One of the 49 standard structure types (exact, case-sensitive).
bool is_standard_structure_type(std::string_view value);

}  // namespace vorn::document_features
