#pragma once

// What a page content stream did, kept so that the same stream run as the content of another
// page is not executed again.
//
// A stream that many pages share as their content records the same findings on every page,
// worded with each page's context ("page 7/cs"). When it runs as page content from the same
// start (the graphics state, nothing saved, no marked content open, nothing running) with
// resources of the same value, its run on one page differs from its run on another only in that
// context, provided it met nothing whose record depends on the page otherwise: fonts (text runs
// name the page), XObjects, patterns and glyph procedures (nested runs), ExtGStates (transparent
// pages) and marked content with an MCID (the structure elements of the page). A run that met
// none of these, and whose findings and colour selections all begin with the page's context, is
// kept as what it added (context_recording.hpp); the same stream on a later page adds the same
// findings and selections under that page's context, with the same occurrence counts, and leaves
// the same state behind. Its first-wins facts (undefined operators, rendering intents,
// inline-image contexts, flags) are already recorded. The stream is run (and recorded) again on
// its second page, so that content used once pays nothing for the memo.

#include <vector>

#include "content/context_recording.hpp"
#include "content/execution_state.hpp"

namespace vorn {

// A recorded page content stream run, kept for replay on other pages.
struct PageStreamEffects {
  ContextAdditions added;
  // The state the run left.
  GraphicsState graphics;
  std::vector<GraphicsState> saved;
  std::vector<MarkedContent> marked_content;
};

}  // namespace vorn
