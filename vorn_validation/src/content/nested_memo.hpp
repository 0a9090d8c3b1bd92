#pragma once

// What a nested content run (a form XObject, a tiling pattern, a Type 3 glyph procedure) did,
// kept so that the same run met again from the same state is not executed again.
//
// A nested run's findings depend only on its stream, its context text, its resources, the
// graphics state it starts from, the open marked content around it, its nesting depth and the
// page. Met again with all of these equal, it would record the same findings (which the summary
// already holds) and add the same counts again; so it is answered by adding the counts it added
// (finding occurrences, colour-space selections, text runs, XObject uses, form references and
// invocations), marking
// the forms that enclose it when it ran marked content with an MCID, and opening again the
// marked-content sequences it left open. Runs whose outcome depended on more are not kept: one
// that closed a sequence opened around it, and one that met a form, pattern or glyph procedure
// already running (a cycle, cut where it closes, so that what runs depends on where the run
// began).

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "content/content_summary.hpp"
#include "content/marked_content.hpp"

namespace vorn::content_support {

struct NestedRunEffects {
  // Counts added, by what they were added to.
  std::map<std::size_t, std::uint64_t> color_space_selections;  // position in the summary
  std::map<std::pair<std::size_t, std::size_t>, std::uint64_t> text_runs;  // (font, run)
  std::map<XObjectUse*, std::uint64_t> xobject_uses;
  std::map<FormXObjectUse*, std::uint64_t> form_references;
  std::map<std::pair<std::vector<RuleFailure>*, std::size_t>, std::uint64_t> findings;
  std::uint64_t form_invocations = 0;
  // Marked content with an MCID ran.
  bool ran_mcid = false;
  // The sequences it opened and left open, outermost first.
  OpenMarkedContent left_open;

  // While the run is recorded: whether it met a form, pattern or glyph procedure that was
  // running, how many sequences were open when it began, and the fewest open since.
  bool met_running = false;
  std::size_t open_at_start = 0;
  std::size_t fewest_open = 0;
};

}  // namespace vorn::content_support
