#pragma once

// The per-element tagging rules that the structure-tree walk applies to every element with a
// name /S: parent entry, the containers each type requires, the children each type allows,
// heading order, alternative text, note identifiers, form elements, the kinds of a table's
// children and the layout of its cells (structure/table_analysis.hpp). Types are the standard
// types that names reach through the role map (bounded by `max_object_count`); an element or kid
// whose name reaches none has no type. Only a name written directly in the dictionary counts as
// /S.
//
// Errors: `ReferenceDepth` from resolving entries and kids; `TableSpanLimit`, `TableGridLimit`
// and `BoundExceeded` (a grid past an internal ceiling) from the table analysis (among them a
// table listing more than `max_table_grid_rows` typed kids). Everything else (missing keys or
// objects, values of the wrong kind) reads as absent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"
#include "structure/feature_summary.hpp"
#include "structure/role_map.hpp"
#include "structure/table_analysis.hpp"

namespace vorn::document_features {

// What the element rules carry from one element to the next during one walk. It holds no view
// into the document: the walk lets go of an element's reads when its rules are done.
struct ElementRuleState {
  // The first Note element met with each /ID, and whether the identifier was reported as shared;
  // `note_id_strings` gives the identifier that each /ID string object (the reference written
  // in a Note) holds, so an /ID string object that many Notes share is compared once.
  struct NoteIdOwner {
    std::optional<PdfObjectId> object_id;
    bool reported = false;
  };
  std::map<std::string, NoteIdOwner, std::less<>> note_id_owners;
  std::map<PdfObjectId, NoteIdOwner*> note_id_strings;
  // The level of the last numbered heading met in walk order.
  std::optional<std::uint8_t> last_heading_level;
  // Some numbered heading H1-H6 was met.
  bool uses_hn = false;
  // The H findings, which count only when some numbered heading is met.
  std::vector<RuleFailure> h_heading_elements;
  // The table analyses of one walk share one cache, which holds the reads of one table at a
  // time.
  table_analysis::TableReadCache table_cache;
  // The walk's finding lists keep equal findings once (an element that many parents share is
  // met once per parent).
  DistinctFindings findings;
};

// Applies the element rules to `element` (raw /S `structure_type`, parent's standard type
// `parent_type`) and appends its findings to `summary`, updating `state`. Rules run in a fixed
// order; the first error ends the element.
PdfResult<void> inspect_element_rules(
    const platform::ReaderDocument& document, const platform::PdfDictionary& element,
    std::optional<PdfObjectId> object_id, std::string_view structure_type,
    const std::optional<std::string>& parent_type, const RoleMapSummary& role_map,
    const SafetyLimits& limits, StructureTreeSummary& summary, ElementRuleState& state);

// The level of a numbered heading type: "H1" to "H6" give 1 to 6.
std::optional<std::uint8_t> heading_level(std::string_view type);

// A test over the types of an element's kids, called per kid in order (none: a kid of no type);
// true ends the scan.
using KidTest = std::function<bool(const std::optional<std::string>& type)>;

// Whether `test` answers true for some direct structure kid of `element`: the kids are the
// elements of the resolved /K array (at most `max_object_count`) or the resolved /K itself; only
// dictionaries with a direct name /S reach the test. What is read for a kid is let go of once
// the test has seen it.
PdfResult<bool> any_direct_structure_kid(const platform::ReaderDocument& document,
                                         const platform::PdfDictionary& element,
                                         const RoleMapSummary& role_map, const SafetyLimits& limits,
                                         const KidTest& test);

// Whether a Form element states its role: a PrintField attribute object with a name /Role, given
// by /A or through /C and the structure tree root's /ClassMap.
PdfResult<bool> has_role_attribute(const platform::ReaderDocument& document,
                                   const platform::PdfDictionary& element,
                                   const SafetyLimits& limits);

// Whether the only kid of an element is an OBJR whose indirect /Obj is a Widget annotation.
PdfResult<bool> has_one_interactive_child(const platform::ReaderDocument& document,
                                          const platform::PdfDictionary& element,
                                          const SafetyLimits& limits);

}  // namespace vorn::document_features
