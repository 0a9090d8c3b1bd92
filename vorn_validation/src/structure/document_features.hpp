#pragma once

// The document-features inspection: the catalog facts and the logical structure tree that the
// profile rules read. Every entry point reads the loaded document only and keeps its state per
// call. Errors: `ReferenceDepth` (a reference chain, /K nesting or a structure element that is its
// own ancestor), `BoundExceeded` (more structure kid visits than `max_object_count`); missing
// objects and values of the wrong kind never raise an error.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/embedded_files.hpp"
#include "structure/feature_summary.hpp"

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

// The document-level facts, gated by `demand`: the catalog id, /MarkInfo, /ViewerPreferences,
// the structure-tree facts, the catalog flags and /Lang, page boundaries and presentation steps,
// the forbidden catalog entries (structure/catalog_checks.hpp) and the embedded-file,
// associated-file and optional-content facts (structure/embedded_and_optional.hpp); the fields
// still unfilled are listed at the top of the .cpp. `embedded_files` validates embedded PDF files
// by nested runs.
PdfResult<DocumentFeatureSummary> inspect(const platform::ReaderDocument& document,
                                          const std::vector<PageEntry>& pages,
                                          const SafetyLimits& limits, FeatureDemand demand,
                                          EmbeddedFileValidator& embedded_files);

// Walks /StructTreeRoot of `catalog` depth-first with an explicit stack. Nesting deeper than
// `max_reference_depth` (each array and element level counts one), an element met again while it
// is its own ancestor (`ReferenceDepth`), or more than `max_object_count` kid visits
// (`BoundExceeded`) end the walk. The same element under two parents is walked twice.
PdfResult<StructureTreeSummary> inspect_structure_tree(const platform::ReaderDocument& document,
                                                       const platform::PdfDictionary& catalog,
                                                       const SafetyLimits& limits,
                                                       FeatureDemand demand);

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
