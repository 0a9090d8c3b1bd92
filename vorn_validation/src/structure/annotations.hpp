#pragma once

// The annotation inspection: every annotation of every page is judged once, at its first
// occurrence, and each finding lands in the list of `AnnotationSummary` it belongs to. The
// inspection never decides conformance; every list is filled for every profile.
//
// Limits: only `max_reference_depth` (every resolution and every /Parent climb) and
// `max_object_count` (role-map lookups) are used. Errors: `ReferenceDepth` from a resolution, a
// /Parent climb or a number-tree lookup that goes too deep or meets a kid of its own path again
// (a number tree is walked once per node). An error ends the run without a partial summary. A
// dangling reference, a value of the wrong kind, a page that does not resolve and an /Annots
// entry that is not a dictionary are passed over without a finding.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "document/error.hpp"
#include "document/inspection_need.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/feature_summary.hpp"

namespace vorn::annotations {

// Walks every page's annotations and fills the summary. With `NotApplicable` the empty summary
// comes back at once, without reading the document.
PdfResult<AnnotationSummary> inspect(const platform::ReaderDocument& document,
                                     const std::vector<PageEntry>& pages,
                                     bool catalog_contains_lang, const SafetyLimits& limits,
                                     InspectionNeed need);

// One finding: "{context} {detail}".
RuleFailure annotation_failure(std::optional<PdfObjectId> object_id, std::string_view context,
                               std::string_view detail);

// Every key of a number tree with its first value in search order, read in one walk: a lookup
// answers what `find_number_tree_entry` would (the value, none, or the error the search meets
// before it could reach the key) without walking the tree again. The values are copies (nearly
// always references), so the index outlives the reads of the tree.
class ParentTreeIndex {
 public:
  ParentTreeIndex(const platform::ReaderDocument& document, const platform::PdfDictionary& tree,
                  const SafetyLimits& limits);
  PdfResult<const platform::PdfObject*> find(std::int64_t key) const;

 private:
  std::unordered_map<std::int64_t, platform::PdfObject> entries_;
  std::optional<PdfError> end_error_;
};

// The structure elements of the annotations of one document: the catalog's parent tree is found
// and indexed once, at the first annotation that has a /StructParent. It keeps copies (the index,
// the role map), never a view of what it read, so it outlives the reads of any one annotation;
// what `find` answers points into values found by that call.
class StructureElementFinder {
 public:
  StructureElementFinder(const platform::ReaderDocument& document, const SafetyLimits& limits)
      : document_(document), limits_(limits) {}
  // The structure element that the annotation's /StructParent names in the parent tree: a
  // dictionary, or null when any step of the way is missing or of the wrong kind.
  PdfResult<const platform::PdfDictionary*> find(const platform::PdfDictionary& annotation);
  // The standard type Link, Form or Annot that the element's /S (a direct name) reaches through
  // the role map; none for any other type, a missing element, or a role-map cycle. The answer is
  // remembered for every name on the role-map chain it follows: many annotations whose
  // elements' types share a chain (or a cycle) follow it once.
  std::optional<std::string_view> standard_type(const platform::PdfDictionary* element);

 private:
  const platform::ReaderDocument& document_;
  const SafetyLimits& limits_;
  bool indexed_ = false;
  // The parent tree's index, none when the document has no parent tree, or the error met on the
  // way to it.
  PdfResult<std::optional<ParentTreeIndex>> index_ = std::optional<ParentTreeIndex>();
  bool role_map_found_ = false;
  std::optional<platform::PdfDictionary> role_map_;
  std::map<std::string, std::optional<std::string_view>, std::less<>> standard_types_;
};

// The value (as written) under the integer `key` in the number tree below `node`, searched depth
// first in /Kids order; /Limits is never consulted. Only kids given by reference are followed.
// Each node that is an object is visited once (a kid among its own descendants is passed over).
// Errors: `ReferenceDepth` for a node deeper than `max_reference_depth`, and the errors of
// resolution. The walk keeps its own stack.
PdfResult<const platform::PdfObject*> find_number_tree_entry(
    const platform::ReaderDocument& document, const platform::PdfDictionary& node, std::int64_t key,
    const SafetyLimits& limits);

// The annotation's /Rect is not contained in the page's crop box (or media box when no crop
// box resolves). An unreadable /Rect or box is never outside; the box edge counts as inside.
PdfResult<bool> annotation_is_outside_crop_box(const platform::ReaderDocument& document,
                                               const platform::PdfDictionary& page,
                                               const platform::PdfDictionary& annotation,
                                               const SafetyLimits& limits);

// /Rect is four direct numbers whose width and height are zero within 2^-23 (single precision).
PdfResult<bool> zero_annotation_rect(const platform::ReaderDocument& document,
                                     const platform::PdfDictionary& annotation,
                                     const SafetyLimits& limits);

// The /FT of the first level of the /Parent chain (the annotation first) that has one, when it
// resolves to a name.
PdfResult<std::optional<std::string>> inherited_field_type(
    const platform::ReaderDocument& document, const platform::PdfDictionary& dictionary,
    const SafetyLimits& limits);

// Some value of `subdictionary` resolves to a stream.
PdfResult<bool> contains_appearance_stream(const platform::ReaderDocument& document,
                                           const platform::PdfDictionary& subdictionary,
                                           const SafetyLimits& limits);

// The value under `key` resolves to an array.
PdfResult<bool> contains_array(const platform::ReaderDocument& document,
                               const platform::PdfDictionary& dictionary, std::string_view key,
                               const SafetyLimits& limits);

using Rectangle = std::array<double, 4>;

// An array of exactly four direct integers or reals (references are not followed).
std::optional<Rectangle> rectangle(const platform::PdfObject& value);
// `rectangle` of the value under `key`, resolved first.
PdfResult<std::optional<Rectangle>> resolved_rectangle(const platform::ReaderDocument& document,
                                                       const platform::PdfDictionary& dictionary,
                                                       std::string_view key,
                                                       const SafetyLimits& limits);
// (min x, min y, max x, max y).
Rectangle normalized_rectangle(const Rectangle& rectangle);

}  // namespace vorn::annotations
