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
// kept as what it added, in order, with the context cut off; the same stream on a later page
// adds the same findings and selections under that page's context, with the same occurrence
// counts, and leaves the same state behind. Its first-wins facts (undefined operators, rendering
// intents, inline-image contexts, flags) are already recorded. The stream is run (and recorded)
// again on its second page, so that content used once pays nothing for the memo.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "base/rule_failure.hpp"
#include "content/execution_state.hpp"
#include "platform/reader.hpp"

namespace vorn {

// The effects of one page content stream run, recorded while it runs.
struct PageStreamRecording {
  std::string context;
  // False once the run met something whose record depends on the page.
  bool replayable = true;
  // The findings and colour selections it touched, in the order of their first touch, with how
  // often each was added.
  struct Touch {
    std::vector<RuleFailure>* list;  // null for a colour selection
    std::size_t position;
    std::uint64_t count;
  };
  std::vector<Touch> touches;
  std::map<std::pair<const void*, std::size_t>, std::size_t> touched;
  // The value identity of each colour selection touched, by its position.
  std::map<std::size_t, std::size_t> selection_value_ids;
};

// A recorded run, kept for replay on other pages.
struct PageStreamEffects {
  struct Finding {
    std::vector<RuleFailure>* list;
    std::optional<PdfObjectId> object_id;
    std::string suffix;  // the description after the page's context
    std::uint64_t count;
  };
  struct Selection {
    platform::PdfObject value;
    std::size_t value_id;
    std::string suffix;  // the context after the page's context
    std::uint64_t count;
  };
  // In the order of their first touch (either kind).
  struct Effect {
    std::optional<Finding> finding;
    std::optional<Selection> selection;
  };
  std::vector<Effect> effects;
  // The state the run left.
  GraphicsState graphics;
  std::vector<GraphicsState> saved;
  std::vector<MarkedContent> marked_content;
};

}  // namespace vorn
