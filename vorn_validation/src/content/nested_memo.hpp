#pragma once

// What a nested content run (a form XObject, a tiling pattern, a Type 3 glyph procedure) did,
// kept so that the same run met again from the same state is not executed again.
//
// A nested run's findings depend only on its stream, its context text, its resources, the
// graphics state it starts from, the open marked content around it, its nesting depth and the
// page. Met again with all of these equal, it would record the same findings (which the summary
// already holds) and add the same counts again; so it is answered by adding the counts it added
// (colour-space selections, text runs, XObject uses, form references and invocations), marking
// the forms that enclose it when it ran marked content with an MCID, and opening again the
// marked-content sequences it left open. Runs whose outcome depended on more are not kept: one
// that closed a sequence opened around it, or that met a form, pattern or glyph procedure
// already running around it (a cycle cut by the caller's state). A kept run is answered only
// while none of the forms, patterns and glyph procedures running around the new use is one that
// it reached.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "base/object_id.hpp"
#include "content/content_summary.hpp"
#include "content/marked_content.hpp"

namespace vorn {

struct NestedRunEffects {
  // Counts added, by what they were added to.
  std::map<std::size_t, std::uint64_t> color_space_selections;  // position in the summary
  std::map<std::pair<std::size_t, std::size_t>, std::uint64_t> text_runs;  // (font, run)
  std::map<XObjectUse*, std::uint64_t> xobject_uses;
  std::map<FormXObjectUse*, std::uint64_t> form_references;
  std::uint64_t form_invocations = 0;
  // Marked content with an MCID ran.
  bool ran_mcid = false;
  // The sequences it opened and left open, outermost first.
  OpenMarkedContent left_open;
  // The forms, patterns and glyph procedures it ran or met.
  std::set<PdfObjectId> reached;

  // While the run is recorded: the sequence number of the first id that it made active, the
  // earliest sequence number of an active id that it met, how many sequences were open when it
  // began, and the fewest open since.
  std::uint64_t first_sequence = 0;
  std::uint64_t earliest_met = std::numeric_limits<std::uint64_t>::max();
  std::size_t open_at_start = 0;
  std::size_t fewest_open = 0;
};

}  // namespace vorn
