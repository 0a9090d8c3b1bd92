/*
 * Walks a page's /Annots array, records summary flags for annotations, widgets and actions, and
 * runs the /N, /R and /D appearances through the executor as appearance XObjects. The call chain
 * is execute_annotations, then walk_annotations, then annotation_appearance_states, then
 * run_appearances, then execute_appearance_entry. The last of these either runs a stream or
 * descends exactly one level into a dictionary of appearance states. Results for an indirect
 * /Annots array are kept in annotation_arrays_ as pairs of array index and appearance dictionary.
 * A later page sharing that array replays only the runs and skips the flag updates. Resolution
 * errors propagate, while entries that are missing or of the wrong type are skipped.
 */
#include <fmt/format.h>

#include "base/utf8.hpp"
#include "content/content_executor.hpp"
#include "document/object_resolution.hpp"

// The annotations of a page: their action flags and the streams of their appearances.

namespace vorn::content_support {

using platform::PdfDictionary;
using platform::PdfObject;

PdfResult<void> ContentExecutor::execute_annotations(const PdfDictionary& page,
                                                     const PdfDictionary* page_resources,
                                                     PageExecutionState& state,
                                                     std::uint32_t number) {
  const auto* annots_entry = page.find("Annots");
  if (annots_entry == nullptr) return {};
  // An /Annots array that several pages share is walked once: later pages only run the
  // appearances it holds (their findings name the page).
  const auto id = annots_entry->as_reference();
  // Only an indirect array has an id to key the cache by, so a direct array is walked again for
  // each page.
  if (id) {
    if (const auto found = annotation_arrays_.find(*id); found != annotation_arrays_.end()) {
      for (const auto& [index, states] : found->second) {
        if (auto run = run_appearances(states, page_resources, state, number, index); !run)
          return run;
      }
      return {};
    }
  }
  const auto appearances = walk_annotations(*annots_entry, page_resources, state, number);
  if (!appearances) return std::unexpected(appearances.error());
  // The walk has already run the appearances, so caching afterwards runs nothing twice. A failed
  // walk caches nothing.
  if (id) annotation_arrays_.emplace(*id, std::move(*appearances));
  return {};
}

PdfResult<std::vector<ContentExecutor::AnnotationAppearance>> ContentExecutor::walk_annotations(
    const PdfObject& annots_entry, const PdfDictionary* page_resources, PageExecutionState& state,
    std::uint32_t number) {
  const auto depth = limits_.max_reference_depth;
  std::vector<AnnotationAppearance> appearances;
  const auto annots = object_resolution::resolve_optional(document_, annots_entry, depth);
  if (!annots) return std::unexpected(annots.error());
  // A missing or non-array /Annots yields no appearances and no error.
  if (*annots == nullptr || (*annots)->as_array() == nullptr) return appearances;
  const auto& list = *(*annots)->as_array();
  // This flag is set even when no annotation has an appearance.
  if (!list.empty()) summary_.has_annotations = true;
  for (std::size_t index = 0; index < list.size(); ++index) {
    const auto annotation_value =
        object_resolution::resolve_optional(document_, list[index], depth);
    if (!annotation_value) return std::unexpected(annotation_value.error());
    // Skipped entries still advance `index`, so each context names the position in the array, and
    // a replay on another page uses the same positions.
    if (*annotation_value == nullptr) continue;
    const auto* annotation = (*annotation_value)->as_dictionary();
    if (annotation == nullptr) continue;
    const auto states = annotation_appearance_states(*annotation);
    if (!states) return std::unexpected(states.error());
    if (*states == nullptr) continue;
    appearances.push_back({index, **states});
    if (auto run = run_appearances(**states, page_resources, state, number, index); !run)
      return std::unexpected(run.error());
  }
  return appearances;
}

PdfResult<const PdfDictionary*> ContentExecutor::annotation_appearance_states(
    const PdfDictionary& annotation) {
  const auto depth = limits_.max_reference_depth;
  const auto subtype = object_resolution::resolved_name(document_, annotation, "Subtype", depth);
  if (!subtype) return std::unexpected(subtype.error());
  // The subtype is checked before /AP, so a widget without appearances is still counted.
  if (*subtype == "Widget") summary_.has_widget_annotations = true;
  // Only the presence of /A or /AA matters, not what the key holds.
  if (object_resolution::contains_key(annotation, "A") ||
      object_resolution::contains_key(annotation, "AA")) {
    summary_.has_page_or_annotation_actions = true;
  }
  const auto* appearance_entry = annotation.find("AP");
  if (appearance_entry == nullptr) return nullptr;
  const auto appearance = object_resolution::resolve_optional(document_, *appearance_entry, depth);
  if (!appearance) return std::unexpected(appearance.error());
  if (*appearance == nullptr) return nullptr;
  // A non-dictionary /AP is treated the same as an absent one.
  return (*appearance)->as_dictionary();
}

PdfResult<void> ContentExecutor::run_appearances(const PdfDictionary& states,
                                                 const PdfDictionary* page_resources,
                                                 PageExecutionState& state, std::uint32_t number,
                                                 std::size_t index) {
  // The /N, /R and /D entries run in that order, and the first failure stops the remaining ones.
  for (const auto* key : {"N", "R", "D"}) {
    const auto* value = states.find(key);
    if (value == nullptr) continue;
    // Example: "page 3/annotation 0/appearance /N".
    const auto context = fmt::format("page {}/annotation {}/appearance /{}", number, index, key);
    if (auto run = execute_appearance_entry(*value, page_resources, state, context, 0); !run)
      return run;
  }
  return {};
}

PdfResult<void> ContentExecutor::execute_appearance_entry(const PdfObject& entry,
                                                          const PdfDictionary* page_resources,
                                                          PageExecutionState& page_state,
                                                          std::string_view context,
                                                          std::uint64_t depth) {
  // Depth is 0 for the direct /N, /R and /D values and 1 for entries of a state dictionary.
  if (auto nesting = check_nesting(depth); !nesting) return nesting;
  const auto resolved =
      object_resolution::resolve_optional(document_, entry, limits_.max_reference_depth);
  if (!resolved) return std::unexpected(resolved.error());
  if (*resolved == nullptr) return {};
  if ((*resolved)->as_stream() != nullptr) {
    // An appearance starts from the initial graphics state with no open marked content.
    const ResourceContext resources{page_resources, page_resources, false, false, false};
    PageExecutionState appearance;
    // Only active_ids carries over between the page and the appearance, in both directions. They
    // are moved back even when the run fails, so the page keeps the IDs the appearance added.
    appearance.active_ids = std::move(page_state.active_ids);
    auto run = execute_xobject(entry, XObjectUseKind::Appearance, resources, appearance, context,
                               depth + 1);
    page_state.active_ids = std::move(appearance.active_ids);
    return run;
  }
  const auto* states = (*resolved)->as_dictionary();
  // A dictionary found at depth 1 is not descended, which keeps nesting at one level.
  if (states == nullptr || depth > 0) return {};
  // Appearance states form one level below /N, /R and /D.
  for (const auto& state : states->entries()) {
    // State names are converted lossily so the context is valid UTF-8, e.g. "page 3/annotation
    // 0/appearance /N/On".
    const auto state_context = fmt::format("{}/{}", context, utf8::lossy_utf8(state.key));
    if (auto run =
            execute_appearance_entry(state.value, page_resources, page_state, state_context, 1);
        !run) {
      return run;
    }
  }
  return {};
}

}  // namespace vorn::content_support
