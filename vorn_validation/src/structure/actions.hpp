#pragma once

// The action inspection: every action a document can trigger (the catalog's /OpenAction and /AA,
// the values of the JavaScript name tree of its name dictionary, outline items, page /AA,
// annotation /A and /AA, form-field /AA, and the /Next chains that continue them) judged for its
// type, named action, filespec and media clip, and the owners that may not carry actions at all.
// Lists keep the order in which the walk met them.
//
// An action, annotation, outline item or media clip reached through a reference is judged once
// per document in its role, at its first occurrence; direct objects are never skipped.
//
// Limits: `max_reference_depth` bounds every resolution and the depth of the walk: each step
// along an outline's /First or /Next, a /Next of an action and a level of the field tree adds one,
// and a depth beyond the limit is `ReferenceDepth`. The walk keeps its own stack. The JavaScript
// name tree is walked within the name-tree bounds (`name_tree::for_each_value`), each of its
// values an action at depth 0. Other errors: those of the name-tree walk and of the filespec
// check. An error ends the run without a partial summary.

#include <vector>

#include "document/error.hpp"
#include "document/inspection_need.hpp"
#include "document/limits.hpp"
#include "document/page_tree.hpp"
#include "platform/reader.hpp"
#include "structure/feature_summary.hpp"

namespace vorn::actions {

// With `NotApplicable`, or without a catalog, the empty summary.
PdfResult<ActionSummary> inspect(const platform::ReaderDocument& document,
                                 const std::vector<PageEntry>& pages, const SafetyLimits& limits,
                                 InspectionNeed need);

// A media clip's /Alt is an array of even length whose texts (odd positions) are strings of at
// least one byte; missing, unresolvable or any other kind is not correct.
PdfResult<bool> has_correct_media_clip_alt(const platform::ReaderDocument& document,
                                           const platform::PdfDictionary& media_clip,
                                           const SafetyLimits& limits);

}  // namespace vorn::actions
