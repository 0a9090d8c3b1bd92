#pragma once

// The document-features inspection: the catalog facts and the logical structure tree that the
// profile rules read. Every entry point reads the loaded document only and keeps its state per
// call. Errors: `ReferenceDepth` (a reference chain, /K nesting or a structure element that is its
// own ancestor), `BoundExceeded` (more structure kid visits than `max_object_count`); missing
// objects and values of the wrong kind never raise an error.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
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

// What the structure tree walk gathers; the empty value means no /StructTreeRoot.
struct StructureTreeSummary {
  std::optional<PdfObjectId> root_object_id;
  bool present = false;
  bool valid = false;
  bool role_map_has_cycle = false;
  bool has_unmapped_type = false;
  bool role_map_has_standard_remap = false;
  // The element and table rules' findings, in walk order.
  std::vector<RuleFailure> structure_elements_missing_parent;
  std::vector<RuleFailure> form_elements_without_role_with_invalid_children;
  std::vector<RuleFailure> toci_elements_not_contained_in_toc;
  std::vector<RuleFailure> tr_elements_not_contained_in_table_section;
  std::vector<RuleFailure> li_elements_not_contained_in_list;
  std::vector<RuleFailure> lbody_elements_not_contained_in_li;
  std::vector<RuleFailure> thead_elements_not_contained_in_table;
  std::vector<RuleFailure> tbody_elements_not_contained_in_table;
  std::vector<RuleFailure> tfoot_elements_not_contained_in_table;
  std::vector<RuleFailure> th_elements_not_contained_in_tr;
  std::vector<RuleFailure> td_elements_not_contained_in_tr;
  std::vector<RuleFailure> tr_elements_with_invalid_children;
  std::vector<RuleFailure> toc_elements_with_invalid_children;
  std::vector<RuleFailure> toc_elements_with_caption_not_first;
  std::vector<RuleFailure> list_elements_with_caption_not_first;
  std::vector<RuleFailure> list_elements_with_invalid_children;
  std::vector<RuleFailure> list_items_with_invalid_children;
  std::vector<RuleFailure> table_elements_with_invalid_children;
  std::vector<RuleFailure> thead_elements_with_invalid_children;
  std::vector<RuleFailure> tbody_elements_with_invalid_children;
  std::vector<RuleFailure> tfoot_elements_with_invalid_children;
  std::vector<RuleFailure> table_elements_with_multiple_captions;
  std::vector<RuleFailure> table_elements_with_caption_not_first_or_last;
  std::vector<RuleFailure> table_elements_with_multiple_theads;
  std::vector<RuleFailure> table_elements_with_multiple_tfoots;
  std::vector<RuleFailure> table_elements_with_tfoot_without_tbody;
  std::vector<RuleFailure> table_elements_with_thead_without_tbody;
  std::vector<RuleFailure> table_elements_with_unequal_column_row_spans;
  std::vector<RuleFailure> table_elements_with_unequal_row_column_spans;
  std::vector<RuleFailure> table_cells_with_intersections;
  std::vector<RuleFailure> table_cells_with_undetermined_headers;
  std::vector<RuleFailure> table_cells_with_undefined_headers;
  std::vector<RuleFailure> figure_elements_missing_alternative_text;
  std::vector<RuleFailure> formula_elements_missing_alternative_text;
  std::vector<RuleFailure> note_elements_missing_id;
  std::vector<RuleFailure> note_elements_with_duplicate_id;
  // The first Note element met with each /ID, and the identifiers already reported as shared,
  // by the first string met with that content; `note_id_strings` gives that first string for
  // each string object met, so an /ID that many Notes share is compared once, never copied.
  // Views into the loaded document, read only while the walk runs.
  struct NoteIdOwner {
    const char* first_string = nullptr;
    std::optional<PdfObjectId> object_id;

    friend bool operator==(const NoteIdOwner&, const NoteIdOwner&) = default;
  };
  std::map<std::string_view, NoteIdOwner> note_id_owners;
  std::set<const char*> duplicate_note_ids;
  std::map<std::pair<const char*, std::size_t>, NoteIdOwner> note_id_strings;
  std::vector<RuleFailure> heading_elements_with_invalid_nesting;
  std::vector<RuleFailure> structure_elements_with_multiple_h_children;
  // The H findings, kept only when some numbered heading H1-H6 is met (`uses_hn`).
  std::vector<RuleFailure> heading_elements_with_h_in_presence_of_hn;
  // The level of the last numbered heading met in walk order.
  std::optional<std::uint8_t> last_heading_level;
  std::vector<RuleFailure> h_heading_elements;
  bool uses_hn = false;
  std::vector<RuleFailure> actual_text_language_failures;
  std::vector<RuleFailure> alt_text_language_failures;
  std::vector<RuleFailure> expansion_text_language_failures;
  std::set<TaggedContentId> tagged_text_language;
  // Every /S name met.
  std::set<std::string> structure_types;
  // Element /Lang findings by the PDF/A-1, PDF/A-2/3 and PDF/UA-1 grammars, in walk order.
  std::vector<RuleFailure> language_failures;
  std::vector<RuleFailure> language_failures_pdfa23;
  std::vector<RuleFailure> language_failures_pdfua1;
  // /S names that are not valid UTF-8.
  std::vector<RuleFailure> invalid_unicode_structure_types;

  friend bool operator==(const StructureTreeSummary&, const StructureTreeSummary&) = default;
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
