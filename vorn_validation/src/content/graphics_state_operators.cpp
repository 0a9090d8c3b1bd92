/*
 * Executes the graphics-state operators of a content stream against the StreamRun's state. q
 * copies the current graphics state onto the run's save stack and Q moves it back. ri keeps each
 * nonstandard rendering intent, and gs resolves a named ExtGState resource, records its use and
 * applies its overprint settings. ExtGState facts are read once per dictionary and cached, and a
 * dictionary with transparency marks the current page. An operator with the wrong operand count or
 * types is ignored rather than reported.
 */
#include "content/content_executor.hpp"

#include <fmt/format.h>

#include <utility>

#include "base/utf8.hpp"
#include "content/content_resources.hpp"
#include "content/content_syntax.hpp"
#include "content/stream_run.hpp"
#include "document/object_resolution.hpp"

// The operators of the graphics state: q and Q, the rendering intent, and ExtGState selection
// with its overprint and transparency facts.

namespace vorn::content_support {

PdfResult<void> ContentExecutor::save_graphics_state(const ContentOperation& operation,
                                                     StreamRun& run) {
  // q takes no operands; with any, it is ignored and nothing is pushed.
  if (!operation.empty()) return {};
  auto& saved = run.state.saved;
  // No reference chain: the saves nest as deep as the operators open them.
  if (saved.size() >= limits_.max_reference_depth) {
    return std::unexpected(PdfError::bound_exceeded(
        "nested graphics-state saves", limits_.max_reference_depth, "max_reference_depth"));
  }
  // The whole graphics state is copied, so later changes in the run leave the saved entry
  // untouched until Q moves it back.
  saved.push_back(run.state.graphics);
  if (context_recording_ != nullptr) ++context_recording_->saves;
  // add_finding is called for every push that leaves 29 or more saved states, so the 29th and the
  // 30th nested q each report their depth.
  if (saved.size() >= 29) {
    add_finding(summary_.excessive_graphics_state_nesting, std::nullopt,
                fmt::format("{} reaches graphics-state nesting depth {}", run.context,
                            saved.size()));
  }
  return {};
}

PdfResult<void> ContentExecutor::restore_graphics_state(const ContentOperation& operation,
                                                        StreamRun& run) {
  auto& saved = run.state.saved;
  // A Q with operands, or an unbalanced Q with nothing saved, leaves the graphics state unchanged
  // and is not an error.
  if (operation.empty() && !saved.empty()) {
    // The saved state is moved out before pop_back destroys its slot.
    run.state.graphics = std::move(saved.back());
    saved.pop_back();
    if (context_recording_ != nullptr) ++context_recording_->saves;
  }
  return {};
}

PdfResult<void> ContentExecutor::set_rendering_intent(const ContentOperation& operation,
                                                      StreamRun& run) {
  // Only a single name operand is judged; any other form is ignored.
  if (operation.size() != 1 || !operation[0].as_name()) return {};
  auto intent = utf8::lossy_utf8(*operation[0].as_name());
  // Each nonstandard intent is kept once, with the context of its first use; later uses are not
  // added.
  if (!is_standard_rendering_intent(intent) &&
      !summary_.invalid_rendering_intents.contains(intent)) {
    summary_.invalid_rendering_intents.emplace(std::move(intent), std::string(run.context));
  }
  return {};
}

PdfResult<void> ContentExecutor::apply_extgstate(const ContentOperation& operation,
                                                 StreamRun& run) {
  if (operation.size() != 1 || !operation[0].as_name()) return {};
  const auto name = *operation[0].as_name();
  const auto found = lookup_resource(run, "ExtGState", name);
  // A failing lookup ends the operator with its error; a name absent from the resources is
  // ignored.
  if (!found) return std::unexpected(found.error());
  if (*found == nullptr) return {};
  const auto resolved =
      object_resolution::resolve_optional(document_, **found, limits_.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  // An ExtGState that resolves to nothing or to a non-dictionary is ignored.
  if (*resolved == nullptr || (*resolved)->as_dictionary() == nullptr) return {};
  const auto& dictionary = *(*resolved)->as_dictionary();
  // The use is recorded before the facts are read, so it stays recorded even when reading the
  // facts fails.
  record_extgstate_use(**found, dictionary, name, run.context);
  const auto facts = extgstate_facts(dictionary);
  if (!facts) return std::unexpected(facts.error());
  // Transparency marks the current page in the summary and, when a context is being recorded, that
  // context too.
  if (facts->transparency) {
    summary_.pages_with_transparency.insert(current_page_);
    if (context_recording_ != nullptr) context_recording_->marks_page_transparent = true;
  }
  auto& graphics = run.state.graphics;
  // Each overprint value replaces the state's only when the dictionary sets it; an absent key
  // keeps the value inherited from an earlier gs or q.
  if (facts->stroking_overprint) graphics.stroking_overprint = *facts->stroking_overprint;
  if (facts->nonstroking_overprint) graphics.nonstroking_overprint = *facts->nonstroking_overprint;
  if (facts->overprint_mode) graphics.overprint_mode = *facts->overprint_mode;
  return {};
}

void ContentExecutor::record_extgstate_use(const platform::PdfObject& entry,
                                           const platform::PdfDictionary& dictionary,
                                           std::string_view name, std::string_view context) {
  // A direct ExtGState is known by its stream and its resource name, so that two of them in
  // one stream are both judged.
  // (An ExtGState object is known by its id alone.)
  auto key = entry.is_reference() ? resource_key(entry, {})
                                  : resource_key(entry, fmt::format("{}/ExtGState /{}", context,
                                                                    utf8::lossy_utf8(name)));
  // Only the first use of each key enters the summary's ExtGState list, while the recording notes
  // every use by name.
  if (extgstate_keys_.insert(key).second)
    summary_.extgstates.push_back(ExtGStateUse{dictionary, std::move(key)});
  if (context_recording_ != nullptr) context_recording_->note_extgstate_use(name);
}

PdfResult<ExtGStateFacts> ContentExecutor::extgstate_facts(
    const platform::PdfDictionary& dictionary) {
  // The document does not change while it runs: what a dictionary says is read once.
  if (const auto found = extgstate_facts_.find(&dictionary); found != extgstate_facts_.end())
    return found->second;
  // Only successful reads are cached, keyed by the dictionary's address; a failing dictionary is
  // read again on each use.
  auto facts = read_extgstate_facts(dictionary);
  if (facts) extgstate_facts_.emplace(&dictionary, *facts);
  return facts;
}

PdfResult<ExtGStateFacts> ContentExecutor::read_extgstate_facts(
    const platform::PdfDictionary& dictionary) {
  const auto depth = limits_.max_reference_depth;
  ExtGStateFacts facts;
  // The facts are read in a fixed order, and the first failing read ends with its error, leaving
  // no partial facts.
  const auto transparency = extgstate_has_transparency(dictionary);
  if (!transparency) return std::unexpected(transparency.error());
  facts.transparency = *transparency;
  // OP, op and OPM are resolved through references up to the reference-depth limit; their optional
  // results go straight into the facts, so an absent key stays unset.
  const auto stroking = object_resolution::resolved_bool(document_, dictionary, "OP", depth);
  if (!stroking) return std::unexpected(stroking.error());
  facts.stroking_overprint = *stroking;
  const auto filling = object_resolution::resolved_bool(document_, dictionary, "op", depth);
  if (!filling) return std::unexpected(filling.error());
  facts.nonstroking_overprint = *filling;
  const auto mode = object_resolution::resolved_integer(document_, dictionary, "OPM", depth);
  if (!mode) return std::unexpected(mode.error());
  facts.overprint_mode = *mode;
  return facts;
}

}  // namespace vorn::content_support
