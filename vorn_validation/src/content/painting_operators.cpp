/*
 * Carries out the painting operators of a content stream run: path painting, sh, Do and BI. Each
 * operator first checks its operands and returns without effect when they are not as expected. Its
 * facts go to the summary, except Do, whose XObject runs as nested content through make_call so
 * that a recording run keeps the call for replay. Painting records the initial colour space when
 * the side it paints has none selected, the ICCBased CMYK overprint finding, and untagged content
 * when PDF/UA content is inspected.
 */
#include "content/content_executor.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"
#include "content/stream_run.hpp"
#include "document/object_resolution.hpp"

// The painting operators: paths (fill, stroke), shadings (sh), XObjects (Do) and inline images
// (BI), with the colour and tagging facts that painting records.

namespace vorn::content_support {

PdfResult<void> ContentExecutor::paint_path(const ContentOperation& operation, bool fills,
                                            bool strokes, StreamRun& run) {
  // Path painting operators take no operands; one given any operands is ignored rather than
  // painted.
  if (!operation.empty()) return {};
  return paint(fills, strokes, run);
}

// A fill that paints before any nonstroking colour space was selected paints in the initial one,
// so that space is recorded; the same holds for a stroke with no stroking space. A failure there
// ends the operation.
PdfResult<void> ContentExecutor::paint(bool fills, bool strokes, StreamRun& run) {
  const auto& graphics = run.state.graphics;
  if ((fills && !graphics.nonstroking_color_space_selected) ||
      (strokes && !graphics.stroking_color_space_selected)) {
    if (auto gray = record_initial_gray(run); !gray) return gray;
  }
  // Overprint mode 0 never gives the finding; otherwise either side that paints with ICCBased CMYK
  // and has overprinting enabled gives it, once for each paint.
  if (graphics.overprint_mode != 0 &&
      ((strokes && graphics.stroking_icc_cmyk && graphics.stroking_overprint) ||
       (fills && graphics.nonstroking_icc_cmyk && graphics.nonstroking_overprint))) {
    add_finding(
        summary_.icc_cmyk_overprint, std::nullopt,
        fmt::format("{} paints ICCBased CMYK with overprint mode {} and enabled overprinting",
                    run.context, graphics.overprint_mode));
  }
  if (run.resources.inspect_pdfua_content) {
    record_untagged_content(run, "path painting");
  }
  return {};
}

PdfResult<void> ContentExecutor::paint_xobject(const ContentOperation& operation,
                                               StreamRun& run) {
  // Do needs exactly one name operand; a resource the lookup does not find (null) paints nothing,
  // while a lookup error ends the run.
  if (operation.size() != 1 || !operation[0].as_name()) return {};
  const auto name = *operation[0].as_name();
  const auto found = lookup_resource(run, "XObject", name);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return {};
  // make_call marks a nested call, so a recorded run cuts a segment here; the XObject runs one
  // level deeper, worded with the context of its resource.
  return make_call(run, RecordedCall::Kind::XObject, name, {}, [&] {
    return execute_xobject(**found, XObjectUseKind::Painted, run.resources, run.state,
                           run.texts.of_resource("XObject", name), run.depth + 1);
  });
}

PdfResult<void> ContentExecutor::paint_shading(const ContentOperation& operation,
                                               StreamRun& run) {
  const auto& rc = run.resources;
  // Inside an uncoloured Type 3 glyph sh is skipped entirely, so neither untagged content nor a
  // colour space is recorded for it.
  if (operation.size() != 1 || !operation[0].as_name() || rc.uncolored_type3_glyph) return {};
  const auto name = *operation[0].as_name();
  const auto found = lookup_resource(run, "Shading", name);
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return {};
  const auto resolved =
      object_resolution::resolve_optional(document_, **found, limits_.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return {};
  const auto* shading = object_resolution::dictionary_based(**resolved);
  if (shading == nullptr) return {};
  if (rc.inspect_pdfua_content) record_untagged_content(run, "shading");
  if (const auto* space = shading->find("ColorSpace")) {
    auto recorded = record_color_space(*space, rc, run.texts.of_resource("Shading", name),
                                       run.inherited_names);
    if (!recorded) return std::unexpected(recorded.error());
  }
  return {};
}

PdfResult<void> ContentExecutor::begin_inline_image(const ContentOperation& operation,
                                                    StreamRun& run) {
  // The colour space and filters of an inline image are recorded from the stream's scan
  // (record_inline_images); only its tagging is recorded here.
  if (operation.empty() && run.resources.inspect_pdfua_content) {
    record_untagged_content(run, "inline image");
  }
  return {};
}

}  // namespace vorn::content_support
