#pragma once

// The walk of the logical structure tree: the root and role-map facts, the element rules
// (structure/structure_elements.hpp), element languages and the tagged content they cover,
// gathered into a `StructureTreeSummary`. It reads the loaded document only and keeps its state
// per call. Over a table that lets go of its objects it holds, of what it reads, only the path
// from the root to the element it visits (each ancestor with its /K, and the kids of an ancestor
// of few kids) and what the rules of that element read; an element met again is read again.
// Nothing it read stays held once it returns. Errors: `ReferenceDepth` (a reference chain or /K nesting too deep),
// `ReferenceCycle` (a reference chain that leads back into itself), `BoundExceeded` (more
// structure kid visits than `max_object_count`) and the errors of the element rules; missing
// objects and values of the wrong kind never raise an error.

#include "document/error.hpp"
#include "document/limits.hpp"
#include "platform/reader.hpp"
#include "structure/feature_summary.hpp"

namespace vorn::document_features {

// Walks /StructTreeRoot of `catalog` depth-first with an explicit stack, computing what `demand`
// asks for. Nesting deeper than `max_reference_depth` (each array and element level counts one,
// `ReferenceDepth`) or more than `max_object_count` kid visits (`BoundExceeded`) end the walk.
// The same element under two parents is walked twice; an element or /K array met again among
// its own descendants is being walked already, and is passed over there.
PdfResult<StructureTreeSummary> inspect_structure_tree(const platform::ReaderDocument& document,
                                                       const platform::PdfDictionary& catalog,
                                                       const SafetyLimits& limits,
                                                       FeatureDemand demand);

}  // namespace vorn::document_features
